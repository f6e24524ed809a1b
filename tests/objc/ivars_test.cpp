// Instance variables found by name and read through their member.
#include <gtest/gtest.h>

#include <cstddef>

#include "test_classes.h"

namespace {

template <class T, class M>
std::ptrdiff_t offsetIn(T* obj, M* member) {
  return reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(obj);
}

TEST(Ivars, FoundByNameUpTheChainWithTheirOffsets) {
  auto puppy = Puppy::alloc();
  struct Case {
    const char* name;
    const char* types;
    std::ptrdiff_t offset;
  };
  const Case cases[] = {
      {"_rival", "@", offsetIn(puppy.get(), &puppy->rival_)},  // Dog's, from a subclass
      {"_owner", "@", offsetIn(puppy.get(), &puppy->owner_)},  // Animal's: two levels up
      {"_friend", "@", offsetIn(puppy.get(), &puppy->friend_)},
      {"_weight", "d", offsetIn(puppy.get(), &puppy->weight_)},
  };
  for (const auto& c : cases) {
    Ivar ivar = class_getInstanceVariable(Puppy::class_(), c.name);
    ASSERT_NE(ivar, nullptr) << c.name;
    EXPECT_STREQ(ivar_getName(ivar), c.name);
    EXPECT_STREQ(ivar_getTypeEncoding(ivar), c.types) << c.name;
    EXPECT_EQ(ivar_getOffset(ivar), c.offset) << c.name;
  }
  EXPECT_EQ(class_getInstanceVariable(Animal::class_(), "_rival"), nullptr);  // not upward
  EXPECT_EQ(class_getInstanceVariable(Puppy::class_(), "_missing"), nullptr);
  EXPECT_EQ(class_getInstanceVariable(Puppy::class_(), nullptr), nullptr);
  EXPECT_EQ(class_getInstanceVariable(nullptr, "_owner"), nullptr);
}

TEST(Ivars, ObjectIvarsReadTheMemberNotAnAccessor) {
  auto dog = Dog::alloc();
  auto owner = Stone::alloc();
  auto friendly = Animal::alloc();
  auto rival = Puppy::alloc();
  dog->owner_ = owner;
  dog->friend_ = friendly;
  dog->rival_ = rival.get();
  // An override of the accessor must not be what the ivar read answers.
  EXPECT_EQ(object_getIvar(dog.get(), class_getInstanceVariable(Dog::class_(), "_owner")),
            owner.get());
  EXPECT_EQ(object_getIvar(dog.get(), class_getInstanceVariable(Dog::class_(), "_rival")),
            rival.get());
  Ivar friendIvar = class_getInstanceVariable(Dog::class_(), "_friend");
  {
    AutoreleasePool pool;
    EXPECT_EQ(object_getIvar(dog.get(), friendIvar), friendly.get());
  }
  friendly.reset();  // a weak ivar reads nil once its object is gone
  EXPECT_EQ(object_getIvar(dog.get(), friendIvar), nullptr);
  // No object in it, no object, no ivar: nil.
  EXPECT_EQ(object_getIvar(dog.get(), class_getInstanceVariable(Dog::class_(), "_weight")),
            nullptr);
  EXPECT_EQ(object_getIvar(nullptr, friendIvar), nullptr);
  EXPECT_EQ(object_getIvar(dog.get(), nullptr), nullptr);
}

TEST(Ivars, ReadingAnotherClassesIvarIsAnError) {
  auto stone = Stone::alloc();
  EXPECT_THROW(object_getIvar(stone.get(), class_getInstanceVariable(Dog::class_(), "_rival")),
               objc_exception);
}

}  // namespace
