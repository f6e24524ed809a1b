// Finding, adding and swapping methods, and what messages see afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_classes.h"

namespace {

// Shape ← Square ← TinySquare: the tests here change these classes' methods.
class Shape : public NSObject {
  OBJC_INTERFACE(Shape)
 public:
  double area() const { return 1; }
  NSUInteger sides() const { return 0; }
  NSUInteger corners() const { return 0; }
};
class Square : public Shape {
  OBJC_INTERFACE(Square)
 public:
  NSUInteger sides() const { return 4; }
};
class TinySquare : public Square {
  OBJC_INTERFACE(TinySquare)
};
OBJC_IMPLEMENTATION(Shape, NSObject) {
  cls.method<&Shape::area>("area");
  cls.method<&Shape::sides>("sides");
  cls.method<&Shape::corners>("corners");
}
OBJC_IMPLEMENTATION(Square, Shape) { cls.method<&Square::sides>("sides"); }
OBJC_IMPLEMENTATION(TinySquare, Square) {}

double areaOfAnything(id, SEL) { return 42; }
double areaOfASquare(Square*, SEL) { return 16; }
double areaOfAStone(Stone*, SEL) { return -1; }
NSUInteger fiveSides(id, SEL) { return 5; }
NSUInteger sixSides(id, SEL) { return 6; }
BOOL alwaysYes(id, SEL) { return YES; }
NSUInteger cornersOfAStone(Stone*, SEL) { return 8; }

struct LookupCase {
  Class cls;
  const char* selector;
  Class owner;  // whose method is found; nil: none
};

TEST(Methods, InstanceMethodsAreFoundUpTheChain) {
  const LookupCase cases[] = {
      {Square::class_(), "sides", Square::class_()},       // own, overriding
      {TinySquare::class_(), "sides", Square::class_()},   // inherited override
      {TinySquare::class_(), "corners", Shape::class_()},  // inherited two levels up
      {Square::class_(), "init", NSObject::class_()},      // from the root
      {Square::class_(), "volume", nullptr},               // nowhere
      {nullptr, "area", nullptr},                          // nil class
  };
  for (const auto& c : cases) {
    SEL sel = sel_registerName(c.selector);
    Method found = class_getInstanceMethod(c.cls, sel);
    Method expected = c.owner ? class_getInstanceMethod(c.owner, sel) : nullptr;
    EXPECT_EQ(found, expected) << class_getName(c.cls) << " " << c.selector;
    if (c.owner) {
      EXPECT_EQ(method_getName(found), sel);
    }
  }
  // Found on the owner itself means the owner defines it: its superclass finds another.
  EXPECT_NE(class_getInstanceMethod(Square::class_(), "sides"_sel),
            class_getInstanceMethod(Shape::class_(), "sides"_sel));
  EXPECT_EQ(class_getInstanceMethod(Square::class_(), nullptr), nullptr);
}

TEST(Methods, ClassMethodsLiveOnTheMetaclass) {
  Method population = class_getClassMethod(Dog::class_(), "population"_sel);
  ASSERT_NE(population, nullptr);
  EXPECT_EQ(population,
            class_getInstanceMethod(object_getClass(Animal::class_()), "population"_sel));
  EXPECT_EQ(class_getInstanceMethod(Dog::class_(), "population"_sel), nullptr);
  EXPECT_EQ(class_getClassMethod(Dog::class_(), "weight"_sel), nullptr);
  EXPECT_NE(class_getClassMethod(Dog::class_(), "alloc"_sel), nullptr);
  EXPECT_EQ(class_getClassMethod(nullptr, "alloc"_sel), nullptr);
}

// Every class's cache has a slot for every selector, and grows when the selectors do:
// answers cached before the growth stay right, a class that cached nothing yet and one
// that did both find selectors made after it, and a method added after it is seen.
TEST(Methods, CachesFollowTheSelectorsAsTheyGrow) {
  IMP anything = imp_implementationWithFunction<&areaOfAnything>();
  auto tiny = TinySquare::alloc();
  ASSERT_EQ(send<double>(tiny, "area"_sel), 1);  // TinySquare's cache is its own now
  std::vector<SEL> made;
  made.reserve(5000);
  for (int i = 0; i < 5000; ++i) {
    made.push_back(sel_registerName(("areaOfRoom" + std::to_string(i)).c_str()));
  }
  EXPECT_EQ(send<double>(tiny, "area"_sel), 1);
  for (SEL sel : {made.back(), made[2500], made.front()}) {
    SCOPED_TRACE(sel_getName(sel));
    EXPECT_THROW(send<double>(tiny, sel), objc_exception);
    EXPECT_THROW(send<double>(Stone::alloc(), sel), objc_exception);
    ASSERT_TRUE(class_addMethod(Square::class_(), sel, anything, "d@:"));
    EXPECT_EQ(send<double>(tiny, sel), 42);
    EXPECT_EQ(send<double>(Square::alloc(), sel), 42);
    EXPECT_THROW(send<double>(Stone::alloc(), sel), objc_exception);
  }
  EXPECT_EQ(send<double>(tiny, "area"_sel), 1);
}

TEST(Methods, AddMethodAddsOnlyWhereTheClassItselfLacksIt) {
  IMP anything = imp_implementationWithFunction<&areaOfAnything>();
  SEL area = "area"_sel;
  auto tiny = TinySquare::alloc();
  ASSERT_EQ(send<double>(tiny, area), 1);  // cached before the adds below

  // Shape has "area" itself: nothing changes.
  EXPECT_FALSE(class_addMethod(Shape::class_(), area, anything, "d@:"));
  EXPECT_EQ(send<double>(tiny, area), 1);
  // Square only inherits it: an override that subclasses see at once.
  EXPECT_TRUE(class_addMethod(Square::class_(), area, anything, "d@:"));
  EXPECT_EQ(send<double>(tiny, area), 42);
  EXPECT_EQ(send<double>(Shape::alloc(), area), 1);
  // Now Square has it itself.
  EXPECT_FALSE(class_addMethod(Square::class_(), area,
                               imp_implementationWithFunction<&areaOfASquare>(), "d@:"));
  EXPECT_EQ(send<double>(tiny, area), 42);
  // A selector nobody had.
  EXPECT_TRUE(class_addMethod(TinySquare::class_(), "isTiny"_sel,
                              imp_implementationWithFunction<&alwaysYes>(), "B@:"));
  EXPECT_TRUE(send<BOOL>(tiny, "isTiny"_sel));
  EXPECT_FALSE(Square::alloc()->respondsToSelector("isTiny"_sel));
  // A nil class: nothing happens, and a mismatched encoding is not even looked at.
  EXPECT_FALSE(class_addMethod(nullptr, "isTiny"_sel, anything, "d@:"));
  EXPECT_FALSE(class_addMethod(nullptr, "isTiny"_sel, anything, "v@:"));
}

struct RefusedAddCase {
  const char* what;
  Class cls;
  IMP imp;
  const char* types;
  const char* message;
};

TEST(Methods, AddMethodRefusesAnImplementationThatDoesNotFit) {
  const RefusedAddCase cases[] = {
      {"encoding differs from the real signature", TinySquare::class_(),
       imp_implementationWithFunction<&areaOfAnything>(), "v@:",
       "objc: class_addMethod -[TinySquare refusedArea]: the implementation's type encoding "
       "\"d@:\" is not the given \"v@:\""},
      {"no encoding", TinySquare::class_(), imp_implementationWithFunction<&areaOfAnything>(),
       nullptr,
       "objc: class_addMethod -[TinySquare refusedArea]: the implementation's type encoding "
       "\"d@:\" is not the given \"(null)\""},
      {"receiver of another class", Shape::class_(),
       imp_implementationWithFunction<&areaOfAStone>(), "d@:",
       "objc: class_addMethod -[Shape refusedArea]: the implementation takes instances of "
       "Stone, which instances of Shape are not"},
      {"instance method on a metaclass", object_getClass(Square::class_()),
       imp_implementationWithFunction<&areaOfASquare>(), "d@:",
       "objc: class_addMethod +[Square refusedArea]: the implementation takes instances of "
       "Square, which class objects of Square are not"},
  };
  SEL sel = "refusedArea"_sel;
  for (const auto& c : cases) {
    try {
      class_addMethod(c.cls, sel, c.imp, c.types);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const objc_exception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    EXPECT_EQ(class_getInstanceMethod(c.cls, sel), nullptr) << c.what;
  }
}

TEST(Methods, SetImplementationSwapsAndEverySubclassSeesIt) {
  Method sides = class_getInstanceMethod(Square::class_(), "sides"_sel);
  auto tiny = TinySquare::alloc();
  ASSERT_EQ(send<NSUInteger>(tiny, "sides"_sel), 4u);  // cached in TinySquare

  IMP original = method_setImplementation(sides, imp_implementationWithFunction<&fiveSides>());
  EXPECT_EQ(send<NSUInteger>(tiny, "sides"_sel), 5u);
  EXPECT_EQ(method_setImplementation(sides, imp_implementationWithFunction<&sixSides>()),
            imp_implementationWithFunction<&fiveSides>());
  EXPECT_EQ(send<NSUInteger>(tiny, "sides"_sel), 6u);
  EXPECT_EQ(send<NSUInteger>(Shape::alloc(), "sides"_sel), 0u);  // the superclass is untouched

  method_setImplementation(sides, original);
  EXPECT_EQ(send<NSUInteger>(tiny, "sides"_sel), 4u);
  EXPECT_EQ(method_setImplementation(nullptr, original), nullptr);
  EXPECT_EQ(method_setImplementation(sides, nullptr), nullptr);
  EXPECT_EQ(method_getImplementation(sides), original);
}

TEST(Methods, SetImplementationRefusesAnotherSignature) {
  Method corners = class_getInstanceMethod(Shape::class_(), "corners"_sel);
  IMP before = method_getImplementation(corners);
  try {
    method_setImplementation(corners, imp_implementationWithFunction<&areaOfAnything>());
    ADD_FAILURE() << "accepted";
  } catch (const objc_exception& e) {
    EXPECT_STREQ(e.what(),
                 "objc: method_setImplementation -[Shape corners]: the implementation's type "
                 "encoding \"d@:\" is not the method's \"Q@:\"");
  }
  try {
    method_setImplementation(corners, imp_implementationWithFunction<&cornersOfAStone>());
    ADD_FAILURE() << "accepted a Stone's implementation for Shape";
  } catch (const objc_exception& e) {
    EXPECT_STREQ(e.what(),
                 "objc: method_setImplementation -[Shape corners]: the implementation takes "
                 "instances of Stone, which instances of Shape are not");
  }
  EXPECT_EQ(method_getImplementation(corners), before);
  EXPECT_EQ(send<NSUInteger>(Square::alloc(), "corners"_sel), 0u);
}

TEST(Methods, RespondsToSelectorCoversOwnAndInheritedMethods) {
  struct Case {
    id object;
    const char* selector;
    BOOL responds;
  };
  auto dog = Dog::alloc();
  const Case cases[] = {
      {dog.get(), "sound", YES},        // own
      {dog.get(), "weightPlus:", YES},  // inherited
      {dog.get(), "init", YES},         // from the root
      {dog.get(), "fly", NO},
      {dog.get(), "population", NO},           // a class method, not an instance's
      {Dog::class_(), "population", YES},      // the class object answers class methods
      {Dog::class_(), "isKindOfClass:", YES},  // and the root's instance methods
      {Dog::class_(), "sound", NO},
  };
  for (const auto& c : cases) {
    SEL sel = sel_registerName(c.selector);
    EXPECT_EQ(send<BOOL>(c.object, "respondsToSelector:"_sel, sel), c.responds) << c.selector;
    EXPECT_EQ(c.object->respondsToSelector(sel), c.responds) << c.selector;
  }
  EXPECT_FALSE(send<BOOL>(dog, "respondsToSelector:"_sel, SEL{nullptr}));
  EXPECT_FALSE(class_respondsToSelector(nullptr, "init"_sel));
}

TEST(Methods, IsKindOfClassCoversTheClassAndItsSuperclasses) {
  struct Case {
    Class cls;
    BOOL kind;
    BOOL member;
  };
  auto dog = Dog::alloc();
  const Case cases[] = {
      {Dog::class_(), YES, YES}, {Animal::class_(), YES, NO}, {NSObject::class_(), YES, NO},
      {Puppy::class_(), NO, NO}, {Stone::class_(), NO, NO},   {nullptr, NO, NO},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send<BOOL>(dog, "isKindOfClass:"_sel, c.cls), c.kind) << class_getName(c.cls);
    EXPECT_EQ(send<BOOL>(dog, "isMemberOfClass:"_sel, c.cls), c.member) << class_getName(c.cls);
    EXPECT_EQ(dog->isKindOfClass(c.cls), c.kind) << class_getName(c.cls);
  }
  // A class object is a kind of its metaclass chain, which ends in the root class.
  EXPECT_TRUE(send<BOOL>(Dog::class_(), "isKindOfClass:"_sel, NSObject::class_()));
  EXPECT_FALSE(send<BOOL>(Dog::class_(), "isKindOfClass:"_sel, Animal::class_()));
}

// objc_cast keeps the last class it found to be a kind of T: each row runs twice, the
// second time after every other row, so a class remembered for one object must not
// let a superclass or an unrelated object through.
TEST(Methods, ObjcCastIsTheKindTestWithTheCast) {
  struct Case {
    const char* name;
    id object;
    bool animal, dog, puppy;
  };
  auto animal = Animal::alloc();
  auto dog = Dog::alloc();
  auto puppy = Puppy::alloc();
  auto stone = Stone::alloc();
  const Case cases[] = {
      {"puppy", puppy.get(), true, true, true},     {"dog", dog.get(), true, true, false},
      {"animal", animal.get(), true, false, false}, {"stone", stone.get(), false, false, false},
      {"nil", nullptr, false, false, false},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (pass ? ", again" : ""));
      EXPECT_EQ(objc_cast<Animal>(c.object), c.animal ? c.object : nullptr);
      EXPECT_EQ(objc_cast<Dog>(c.object), c.dog ? c.object : nullptr);
      EXPECT_EQ(objc_cast<Puppy>(c.object), c.puppy ? c.object : nullptr);
      const NSObject* constant = c.object;
      EXPECT_EQ(objc_cast<const Dog>(constant), c.dog ? c.object : nullptr);
    }
  }
}

}  // namespace
