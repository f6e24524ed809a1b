// Classes by name, the class tree and its metaclasses.
#include <gtest/gtest.h>

#include "test_classes.h"

namespace {

TEST(Classes, FoundByNameOrNil) {
  EXPECT_EQ(objc_getClass("Dog"), Dog::class_());
  EXPECT_EQ(objc_getClass("NSObject"), NSObject::class_());
  EXPECT_EQ(objc_getClass("Cat"), nullptr);
  EXPECT_EQ(objc_getClass(""), nullptr);
  EXPECT_EQ(objc_getClass(nullptr), nullptr);
  EXPECT_STREQ(class_getName(objc_getClass("Puppy")), "Puppy");
  EXPECT_STREQ(class_getName(nullptr), "nil");
}

TEST(Classes, SuperclassChainEndsAtTheRoot) {
  EXPECT_EQ(class_getSuperclass(Puppy::class_()), Dog::class_());
  EXPECT_EQ(class_getSuperclass(Dog::class_()), Animal::class_());
  EXPECT_EQ(class_getSuperclass(Animal::class_()), NSObject::class_());
  EXPECT_EQ(class_getSuperclass(NSObject::class_()), nullptr);
  EXPECT_EQ(class_getSuperclass(nullptr), nullptr);
}

TEST(Classes, ClassObjectsHaveMetaclasses) {
  Class dog = Dog::class_();
  Class meta = object_getClass(dog);
  Class rootMeta = object_getClass(NSObject::class_());
  EXPECT_NE(meta, dog);
  EXPECT_TRUE(class_isMetaClass(meta));
  EXPECT_FALSE(class_isMetaClass(dog));
  EXPECT_STREQ(class_getName(meta), "Dog");
  // The metaclass chain runs beside the class chain and ends in the root class.
  EXPECT_EQ(class_getSuperclass(meta), object_getClass(Animal::class_()));
  EXPECT_EQ(class_getSuperclass(rootMeta), NSObject::class_());
  // Every metaclass is an instance of the root metaclass, the root metaclass too.
  EXPECT_EQ(object_getClass(meta), rootMeta);
  EXPECT_EQ(object_getClass(rootMeta), rootMeta);
  EXPECT_EQ(object_getClass(nullptr), nullptr);
}

TEST(Classes, InstancesKnowTheirMostDerivedClass) {
  auto puppy = Puppy::alloc();
  id asObject = puppy.get();
  EXPECT_EQ(object_getClass(asObject), Puppy::class_());
  EXPECT_STREQ(object_getClassName(asObject), "Puppy");
  EXPECT_STREQ(object_getClassName(nullptr), "nil");
}

// A base whose constructor sends a message to the object being built, when the
// object's C++ type is still the base's.
class Builder : public NSObject {
  OBJC_INTERFACE(Builder)
 public:
  Builder() { send<BOOL>(this, "respondsToSelector:"_sel, "init"_sel); }
};
class HouseBuilder : public Builder {
  OBJC_INTERFACE(HouseBuilder)
};
OBJC_IMPLEMENTATION(Builder, NSObject) {}
OBJC_IMPLEMENTATION(HouseBuilder, Builder) {}

TEST(Classes, MessageFromABaseConstructorLeavesTheRightClass) {
  auto house = HouseBuilder::alloc();
  EXPECT_EQ(object_getClass(house.get()), HouseBuilder::class_());
}

}  // namespace
