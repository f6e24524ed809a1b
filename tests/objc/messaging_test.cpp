// Messages: what they answer, what nil answers, and the errors for misuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "test_classes.h"

namespace {

// Sends messages to objects, class objects and nil, and checks both the answers and the errors. A
// call's encoding is derived from the types used at the call, so it has to match the method's
// exactly; the classes of objects are checked separately, since object pointers share one code.
// callIMP is held to the same rules with the implementation given directly. The address helper
// supplies the part of an expected error that names the receiver.
std::string addressOf(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

TEST(Messaging, CallsTheMethodWithItsArguments) {
  auto dog = Dog::alloc();
  dog->initWithWeight(3);
  auto light = Animal::alloc();
  EXPECT_EQ(send<double>(dog, "weightPlus:"_sel, 0.5), 3.5);
  // The braces give the argument the type NSUInteger; a plain 3 is an int, whose code "i" does not
  // match the method's "Q", and the send would throw.
  send(dog, "setLegs:"_sel, NSUInteger{3});
  EXPECT_EQ(send<NSUInteger>(dog, "legs"_sel), 3u);
  EXPECT_STREQ(send<const char*>(dog, "sound"_sel), "woof");  // the override
  EXPECT_STREQ(send<const char*>(light, "sound"_sel), "...");
  EXPECT_EQ(send<TestRect>(dog, "frameAt:withCount:"_sel, TestPoint{1, 2}, NSUInteger{2}),
            (TestRect{{1, 2}, {6, 1}}));
  EXPECT_EQ(send<TestTransform>(dog, "scaled:"_sel, 2.0), (TestTransform{2, 0, 0, 2, 0, 0}));
  EXPECT_TRUE(send<BOOL>(dog, "isHeavierThan:"_sel, light));
  EXPECT_FALSE(send<BOOL>(dog, "isHeavierThan:"_sel, nil));
  EXPECT_EQ(send<Animal*>(light, "heavier:"_sel, dog.get()), dog.get());
  send(dog, "setMood:"_sel, TestMood::cross);
  EXPECT_EQ(send<TestMood>(dog, "mood"_sel), TestMood::cross);
}

TEST(Messaging, ClassMethodsAreSentToTheClassObject) {
  // population is defined on Animal and reaches Dog through the metaclass chain.
  EXPECT_EQ(send<NSUInteger>(Dog::class_(), "population"_sel), 7u);
  AutoreleasePool pool;
  Animal* made = send<Animal*>(Animal::class_(), "animalWithWeight:"_sel, 2.0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->weight(), 2);
  // alloc through the runtime makes an instance of the class it is sent to.
  id puppy = send<id>(Puppy::class_(), "alloc"_sel);
  EXPECT_EQ(object_getClass(puppy), Puppy::class_());
  EXPECT_EQ(send<id>(puppy, "init"_sel), puppy);
  EXPECT_EQ(send<Class>(puppy, "class"_sel), Puppy::class_());
  // Sent to a class, "class" answers that class itself and not its metaclass.
  EXPECT_EQ(send<Class>(Puppy::class_(), "class"_sel), Puppy::class_());
}

TEST(Messaging, NilAnswersZeroOfEveryType) {
  id nothing = nil;
  // An empty shared_ptr is a receiver too and must answer as nil does.
  std::shared_ptr<Dog> none;
  EXPECT_EQ(send<double>(nothing, "weight"_sel), 0.0);
  EXPECT_EQ(send<NSUInteger>(none, "legs"_sel), 0u);
  EXPECT_FALSE(send<BOOL>(nothing, "isHeavierThan:"_sel, nil));
  EXPECT_EQ(send<Animal*>(nothing, "heavier:"_sel, nil), nullptr);
  EXPECT_EQ(send<TestRect>(nothing, "frameAt:withCount:"_sel, TestPoint{1, 2}, NSUInteger{2}),
            TestRect{});
  EXPECT_EQ(send<TestTransform>(nothing, "scaled:"_sel, 2.0), TestTransform{});
  EXPECT_EQ(send<const char*>(nothing, "sound"_sel), nullptr);
  // Even a selector nobody knows, with any signature: nothing is looked up.
  EXPECT_EQ(send<double>(nothing, "noSuchSelector:"_sel, 1), 0.0);
  send(nothing, "setLegs:"_sel, NSUInteger{1});
}

// The send is wrapped in a function so that it runs inside the try block of the loop and not while
// the table is being built.
struct ErrorCase {
  const char* what;
  std::function<void()> send;
  std::string message;
};

TEST(Messaging, MisuseIsAClearError) {
  auto dog = Dog::alloc();
  auto stone = Stone::alloc();
  id dogId = dog.get();
  Class dogClass = Dog::class_();
  // Built at run time, since the address can differ from run to run; dog stays alive, so it holds
  // for the whole table.
  std::string dogAt = addressOf(dog.get());
  // Dog, Animal and Stone objects all travel as "@", so the rows with a wrong class pass the
  // comparison of encodings and are caught by the object's own class. The wrong result is noticed
  // only after heavier: has run.
  const ErrorCase cases[] = {
      {"unknown selector", [&] { send(dogId, "fly"_sel); },
       "-[Dog fly]: unrecognized selector sent to instance " + dogAt},
      {"unknown class method", [&] { send<id>(dogClass, "fly:"_sel, nil); },
       "+[Dog fly:]: unrecognized selector sent to class " + addressOf(dogClass)},
      {"instance method sent to the class", [&] { send<double>(dogClass, "weight"_sel); },
       "+[Dog weight]: unrecognized selector sent to class " + addressOf(dogClass)},
      {"int where the method takes NSUInteger", [&] { send(dogId, "setLegs:"_sel, 3); },
       "-[Dog setLegs:]: called with type encoding \"v@:i\" but the method's type encoding "
       "is \"v@:Q\""},
      {"wrong result type", [&] { send<float>(dogId, "weight"_sel); },
       "-[Dog weight]: called with type encoding \"f@:\" but the method's type encoding is "
       "\"d@:\""},
      {"missing argument", [&] { send<double>(dogId, "weightPlus:"_sel); },
       "-[Dog weightPlus:]: called with type encoding \"d@:\" but the method's type encoding "
       "is \"d@:d\""},
      {"extra argument", [&] { send<double>(dogId, "weight"_sel, 1.0); },
       "-[Dog weight]: called with type encoding \"d@:d\" but the method's type encoding is "
       "\"d@:\""},
      {"argument of the wrong class", [&] { send<BOOL>(dogId, "isHeavierThan:"_sel, stone); },
       "objc: the argument is an instance of Stone where Animal was expected"},
      {"result of the wrong class", [&] { send<Dog*>(Animal::alloc(), "heavier:"_sel, nil); },
       "objc: the result is an instance of Animal where Dog was expected"},
      {"nil selector", [&] { send(dogId, nullptr); },
       "-[Dog (null)]: a message needs a selector, not nil"},
  };
  for (const auto& c : cases) {
    try {
      c.send();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const objc_exception& e) {
      EXPECT_EQ(e.what(), c.message) << c.what;
    }
  }
  // None of it left anything behind: the right call still works.
  send(dogId, "setLegs:"_sel, NSUInteger{2});
  EXPECT_EQ(dog->legs(), 2u);
}

TEST(Messaging, ArgumentChecksFollowTheClassOfEachCall) {
  // The argument check remembers the last class it passed; a different class must be
  // checked again, whichever came first.
  auto dog = Dog::alloc();
  auto stone = Stone::alloc();
  auto puppy = Puppy::alloc();
  // stone comes right after puppy has passed, and in the second round puppy comes after dog, so a
  // remembered class is followed by a different one at every step.
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(send<BOOL>(dog, "isHeavierThan:"_sel, puppy));
    EXPECT_THROW(send<BOOL>(dog, "isHeavierThan:"_sel, stone), objc_exception);
    EXPECT_FALSE(send<BOOL>(dog, "isHeavierThan:"_sel, dog));
  }
}

double doubleTheWeight(Animal* self, SEL) { return 2 * self->weight(); }

TEST(Messaging, CallIMPChecksLikeAMessage) {
  auto dog = Dog::alloc();
  auto stone = Stone::alloc();
  IMP weight = class_getMethodImplementation(Dog::class_(), "weight"_sel);
  IMP twice = imp_implementationWithFunction<&doubleTheWeight>();
  // A fresh Dog weighs 1, so the method answers 1 and the replacement function 2.
  EXPECT_EQ(callIMP<double>(weight, dog, "weight"_sel), 1);
  EXPECT_EQ(callIMP<double>(twice, dog, "weight"_sel), 2);
  // A null implementation and a nil receiver each answer zero, as a message to nil does.
  EXPECT_EQ(callIMP<double>(nullptr, dog, "weight"_sel), 0);
  EXPECT_EQ(callIMP<double>(weight, nil, "weight"_sel), 0);
  EXPECT_THROW(callIMP<NSUInteger>(weight, dog, "weight"_sel), objc_exception);
  try {
    // The call asks for a double and passes no arguments, which is what the method has, so the
    // encodings agree and only the receiver's class can stop it.
    callIMP<double>(weight, stone, "weight"_sel);
    ADD_FAILURE() << "a Stone was passed to Animal's method";
  } catch (const objc_exception& e) {
    EXPECT_STREQ(e.what(), "objc: the receiver is an instance of Stone where Animal was expected");
  }
}

}  // namespace
