/*
 * Checks the value and container classes: arrays, dictionaries, numbers, data and null. Containers
 * keep their elements alive, immutable copies are snapshots, and misuse such as storing nil raises
 * objc_exception. Most calls go straight to the C++ methods, with a few sent through the runtime
 * to show that both routes behave alike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/NSArray.h"
#include "foundation/NSData.h"
#include "foundation/NSDate.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSNull.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"

namespace {

// The returned pointer may be a temporary: in addObject(s("a").get()) it lives until the call
// ends, by which time the array holds its own reference.
std::shared_ptr<NSObject> s(const char* text) { return NSString::string(text); }

TEST(ArrayCopy, IsASnapshotOfAMutableArray) {
  auto m = NSMutableArray::make();
  m->addObject(s("a").get());
  auto a = s("b");
  m->addObject(a.get());
  auto snapshot = m->copy();
  m->removeObjectAtIndex(0);
  m->addObject(s("c").get());
  ASSERT_EQ(snapshot->count(), 2u);
  // The snapshot is shallow: it holds the same element objects, so pointer comparison works.
  EXPECT_EQ(snapshot->objectAtIndex(1), a.get());
  EXPECT_FALSE(snapshot->isKindOfClass(NSMutableArray::class_()));
  // An immutable array cannot change, so its copy is itself.
  EXPECT_EQ(snapshot->copy().get(), snapshot.get());
  EXPECT_NE(m->mutableCopy().get(), m.get());
}

TEST(ArrayIteration, GivesObjectsInOrder) {
  auto a = NSArray::withObjects({s("x"), s("y"), s("z")});
  std::string joined;
  for (id o : *a) joined += o->description();
  EXPECT_EQ(joined, "xyz");
}

TEST(ArrayIteration, MutationWhileIteratingIsAnError) {
  auto m = NSMutableArray::make();
  m->addObject(s("x").get());
  m->addObject(s("y").get());
  EXPECT_THROW(
      {
        for (id o : *m) m->removeObjectIdenticalTo(o);
      },
      objc_exception);
}

TEST(ArrayErrors, NilAndOutOfRange) {
  auto m = NSMutableArray::make();
  EXPECT_THROW(m->addObject(nullptr), objc_exception);
  EXPECT_THROW(m->objectAtIndex(0), objc_exception);
  m->addObject(s("a").get());
  // With one element, inserting at index 2 would leave a gap at 1.
  EXPECT_THROW(m->insertObjectAtIndex(s("b").get(), 2), objc_exception);
  EXPECT_THROW(m->removeObjectAtIndex(1), objc_exception);
  EXPECT_THROW(NSArray::withObjects({s("a"), nullptr}), objc_exception);
  // Unlike an index out of range, asking an empty array for its first object is allowed and gives
  // nil.
  EXPECT_EQ(NSArray::withObjects({})->firstObject(), nullptr);
  // Through the runtime as well: a bad index is a clear error, never a wild read.
  EXPECT_THROW(send<id>(m, "objectAtIndex:"_sel, NSUInteger{5}), objc_exception);
}

TEST(ArrayOwnership, HoldsItsElementsStrongly) {
  std::weak_ptr<NSObject> watched;
  auto m = NSMutableArray::make();
  {
    auto element = s("kept");
    watched = element;
    m->addObject(element.get());
  }
  // The local reference ended with the block, so the array alone keeps the element alive until it
  // is emptied.
  EXPECT_FALSE(watched.expired());
  m->removeAllObjects();
  EXPECT_TRUE(watched.expired());
}

TEST(Dictionary, LooksUpByKeyText) {
  AutoreleasePool pool;
  auto value = s("v");
  auto d = NSDictionary::withEntries({{"key", value}, {"n", NSNumber::withInteger(3)}});
  auto otherKey = NSString::string("key");  // a different object with the same text
  EXPECT_EQ(d->objectForKey(otherKey.get()), value.get());
  EXPECT_EQ(send<id>(d, "objectForKey:"_sel, otherKey), value.get());
  EXPECT_EQ(d->objectForKey(nullptr), nullptr);
  // Looking up a key that is not a string simply finds nothing, whereas storing under one throws.
  EXPECT_EQ(d->objectForKey(NSNumber::numberWithInt(1)), nullptr);
  EXPECT_EQ((*d)["missing"], nullptr);
  ASSERT_EQ(d->allKeys()->count(), 2u);
  EXPECT_EQ(d->allKeys()->objectAtIndex(0)->description(), "key");
}

TEST(Dictionary, CopyIsASnapshotAndErrorsAreClear) {
  auto m = NSMutableDictionary::make();
  m->set("a", s("1"));
  auto snapshot = m->copy();
  m->set("a", s("2"));
  m->set("b", s("3"));
  EXPECT_EQ(snapshot->count(), 1u);
  EXPECT_EQ(snapshot->operator[]("a")->description(), "1");
  EXPECT_EQ(snapshot->copy().get(), snapshot.get());
  // A nil value, a nil key and a key that is not a string are each refused.
  EXPECT_THROW(m->setObjectForKey(nullptr, NSString::string("k").get()), objc_exception);
  EXPECT_THROW(m->setObjectForKey(s("v").get(), nullptr), objc_exception);
  EXPECT_THROW(m->setObjectForKey(s("v").get(), NSNumber::withInteger(1).get()), objc_exception);
}

TEST(Dictionary, EnumerationSurvivesChangesAndStops) {
  auto m = NSMutableDictionary::make();
  m->set("a", s("1"));
  m->set("b", s("2"));
  m->set("c", s("3"));
  std::string seen;
  m->enumerateKeysAndObjectsUsingBlock([&](NSString* key, id, BOOL* stop) {
    seen += key->str();
    // The dictionary is emptied during the visit to "a", yet "b" is still visited. Setting stop
    // there is what keeps "c" out.
    m->removeAllObjects();  // the values being walked stay alive
    if (key->str() == "b") *stop = YES;
  });
  EXPECT_EQ(seen, "ab");
}

struct NumberOrder {
  std::shared_ptr<NSNumber> a, b;
  // The result of a->compare(b). The reverse comparison must give its negation, which works
  // because the three results are -1, 0 and 1.
  NSComparisonResult expected;
};

TEST(Number, ComparesByValueAcrossKinds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // As unsigned, -1 would equal UINT64_MAX; as signed, 2^63 would turn negative. INT64_MAX and
  // INT64_MAX - 1 both round to 2^63 as doubles, so integers must be compared as integers. NaN
  // sorts below even -1e300 and equals itself, which keeps the order usable for sorting.
  NumberOrder cases[] = {
      // A signed/unsigned mix compared by converting to one type gets these wrong.
      {NSNumber::withInteger(-1), NSNumber::withUnsignedInteger(UINT64_MAX), NSOrderedAscending},
      {NSNumber::withUnsignedInteger(1ull << 63), NSNumber::withInteger(INT64_MAX),
       NSOrderedDescending},
      {NSNumber::withInteger(INT64_MAX), NSNumber::withInteger(INT64_MAX - 1), NSOrderedDescending},
      {NSNumber::withInteger(1), NSNumber::withDouble(1.5), NSOrderedAscending},
      {NSNumber::withBool(YES), NSNumber::withInteger(1), NSOrderedSame},
      {NSNumber::withDouble(nan), NSNumber::withDouble(-1e300), NSOrderedAscending},
      {NSNumber::withDouble(nan), NSNumber::withDouble(nan), NSOrderedSame},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a->compare(c.b.get()), c.expected)
        << c.a->description() << " vs " << c.b->description();
    EXPECT_EQ(c.b->compare(c.a.get()), -c.expected)
        << c.b->description() << " vs " << c.a->description();
  }
  EXPECT_FALSE(NSNumber::withInteger(1)->isEqualToNumber(nullptr));
}

// Casting an out-of-range double to an integer is undefined in C++, so such values stop at the
// nearest limit and NaN becomes 0. In-range values are cut towards zero, -2.7 to -2, but 0.5 is
// still true because the test for zero comes before any cut.
TEST(Number, ConvertsWithoutUndefinedBehaviour) {
  EXPECT_EQ(NSNumber::withDouble(1e300)->integerValue(), INT64_MAX);
  EXPECT_EQ(NSNumber::withDouble(-1e300)->intValue(), INT32_MIN);
  EXPECT_EQ(NSNumber::withDouble(std::nan(""))->integerValue(), 0);
  EXPECT_EQ(NSNumber::withDouble(-2.7)->integerValue(), -2);
  EXPECT_TRUE(NSNumber::withDouble(0.5)->boolValue());
  EXPECT_STREQ(NSNumber::withBool(NO)->objCType(), "c");
}

// Doubles print with the fewest digits that identify them, so 0.1 does not show its binary error
// and 3.0 has no decimal point. A bool prints as a number.
TEST(Number, DescriptionIsShortestText) {
  struct {
    std::shared_ptr<NSNumber> n;
    const char* text;
  } cases[] = {{NSNumber::withDouble(0.1), "0.1"},
               {NSNumber::withDouble(3), "3"},
               {NSNumber::withDouble(-2.5e-8), "-2.5e-08"},
               {NSNumber::withInteger(-42), "-42"},
               {NSNumber::withUnsignedInteger(UINT64_MAX), "18446744073709551615"},
               {NSNumber::withBool(YES), "1"}};
  for (const auto& c : cases) EXPECT_EQ(c.n->description(), c.text);
}

TEST(Data, DescriptionAndEquality) {
  auto d = NSData::withBytes({1, 2, 3, 4, 0xab});
  // Bytes are printed in hex with a space after four, so the fifth stands apart.
  EXPECT_EQ(d->description(), "<01020304 ab>");
  EXPECT_TRUE(d->isEqualToData(NSData::withBytes({1, 2, 3, 4, 0xab}).get()));
  EXPECT_FALSE(d->isEqualToData(NSData::withBytes({1, 2, 3, 4}).get()));
  EXPECT_FALSE(d->isEqualToData(nullptr));
  EXPECT_EQ(NSData::withBytes({})->description(), "<>");
}

TEST(Null, IsOneInstance) {
  // Since there is one instance, comparing pointers is enough to recognise it.
  EXPECT_EQ(NSNull::null(), NSNull::null());
  EXPECT_EQ(NSNull::null()->description(), "<null>");
}

}  // namespace
