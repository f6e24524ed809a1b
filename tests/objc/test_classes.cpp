/*
 * Binds selectors and ivar names to the C++ members of the test classes, each block followed by
 * its registration, superclasses ahead of subclasses.
 */
#include "test_classes.h"

OBJC_IMPLEMENTATION(Animal, NSObject) {
  cls.method<&Animal::initWithWeight>("initWithWeight:");
  cls.method<&Animal::weight>("weight");
  cls.method<&Animal::weightPlus>("weightPlus:");
  cls.method<&Animal::legs>("legs");
  cls.method<&Animal::setLegs>("setLegs:");
  cls.method<&Animal::sound>("sound");
  // One colon for each argument, so the selector of this two-argument method has two parts.
  cls.method<&Animal::frameAtWithCount>("frameAt:withCount:");
  cls.method<&Animal::scaled>("scaled:");
  cls.method<&Animal::isHeavierThan>("isHeavierThan:");
  cls.method<&Animal::heavier>("heavier:");
  cls.method<&Animal::mood>("mood");
  cls.method<&Animal::setMood>("setMood:");
  cls.method<&Animal::owner>("owner");
  cls.classMethod<&Animal::population>("population");
  cls.classMethod<&Animal::animalWithWeight>("animalWithWeight:");
  cls.ivar<&Animal::owner_>("_owner");
  cls.ivar<&Animal::friend_>("_friend");
  cls.ivar<&Animal::weight_>("_weight");
}
OBJC_REGISTER(Animal);

OBJC_IMPLEMENTATION(Dog, Animal) {
  // Takes over Animal's selector for dogs. The C++ functions are not virtual, so just a send picks
  // by the object's class.
  cls.method<&Dog::sound>("sound");
  cls.ivar<&Dog::rival_>("_rival");
}
OBJC_REGISTER(Dog);

OBJC_IMPLEMENTATION(Puppy, Dog) {}
OBJC_REGISTER(Puppy);

OBJC_IMPLEMENTATION(Stone, NSObject) { cls.method<&Stone::weight>("weight"); }
OBJC_REGISTER(Stone);
