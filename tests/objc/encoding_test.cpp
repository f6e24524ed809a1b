// Type encodings: each C++ type travels under the device's code, and a method's
// encoding comes from its real signature.
#include <gtest/gtest.h>

#include <string>

#include "test_classes.h"

using objc_detail::signatureEncoding;

namespace {

// Checks the strings that describe a signature, first as computed from C++ types alone and then as
// stored with the methods of a class. Each string holds the result's code, then "@" for the
// receiver and ":" for the selector, then the arguments in order. The two table tests compare
// text, while the last test compares pointers, since equal encodings have to share one string.
struct EncodingCase {
  const char* what;
  std::string actual;
  const char* expected;
};

TEST(Encoding, EveryTypeHasTheDeviceCode) {
  // A row with a single type puts it in the result's place, so int gives "i" followed by "@:".
  // Argument codes come after that: void with id, NSUInteger, double and BOOL becomes "v@:@QdB".
  const EncodingCase cases[] = {
      {"void", signatureEncoding<void>(), "v@:"},
      {"bool", signatureEncoding<BOOL>(), "B@:"},
      {"char", signatureEncoding<char>(), "c@:"},
      {"signed char", signatureEncoding<signed char>(), "c@:"},
      {"int", signatureEncoding<int>(), "i@:"},
      {"NSInteger", signatureEncoding<NSInteger>(), "q@:"},
      {"long long", signatureEncoding<long long>(), "q@:"},
      {"NSUInteger", signatureEncoding<NSUInteger>(), "Q@:"},
      {"unsigned long long", signatureEncoding<unsigned long long>(), "Q@:"},
      {"float", signatureEncoding<float>(), "f@:"},
      {"double", signatureEncoding<double>(), "d@:"},
      {"object", signatureEncoding<id>(), "@@:"},
      {"object of a class", signatureEncoding<Dog*>(), "@@:"},
      {"const object", signatureEncoding<const Animal*>(), "@@:"},
      {"Class", signatureEncoding<Class>(), "#@:"},
      {"SEL", signatureEncoding<SEL>(), ":@:"},
      {"C string", signatureEncoding<const char*>(), "*@:"},
      {"enum", signatureEncoding<TestMood>(), "Q@:"},
      {"point", signatureEncoding<TestPoint>(), "{CGPoint=dd}@:"},
      {"size", signatureEncoding<TestSize>(), "{CGSize=dd}@:"},
      {"rect", signatureEncoding<TestRect>(), "{CGRect={CGPoint=dd}{CGSize=dd}}@:"},
      {"transform", signatureEncoding<TestTransform>(), "{CGAffineTransform=dddddd}@:"},
      {"arguments in order", signatureEncoding<void, id, NSUInteger, double, BOOL>(), "v@:@QdB"},
      {"by reference", signatureEncoding<void, const TestRect&>(),
       "v@:{CGRect={CGPoint=dd}{CGSize=dd}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

struct MethodEncodingCase {
  const char* selector;
  const char* expected;
};

TEST(Encoding, MethodsCarryTheEncodingOfTheirSignature) {
  const MethodEncodingCase cases[] = {
      {"weight", "d@:"},
      {"weightPlus:", "d@:d"},
      {"setLegs:", "v@:Q"},
      {"sound", "*@:"},
      {"frameAt:withCount:", "{CGRect={CGPoint=dd}{CGSize=dd}}@:{CGPoint=dd}Q"},
      {"scaled:", "{CGAffineTransform=dddddd}@:d"},
      {"isHeavierThan:", "B@:@"},
      {"heavier:", "@@:@"},
      {"setMood:", "v@:Q"},
      {"initWithWeight:", "@@:d"},
      {"respondsToSelector:", "B@::"},
      {"isKindOfClass:", "B@:#"},
  };
  for (const auto& c : cases) {
    // The lookup climbs from Dog, so inherited methods such as respondsToSelector: are covered
    // too.
    Method m = class_getInstanceMethod(Dog::class_(), sel_registerName(c.selector));
    // Fatal, since the next check would otherwise read the encoding of a method that was not
    // found.
    ASSERT_NE(m, nullptr) << c.selector;
    EXPECT_STREQ(method_getTypeEncoding(m), c.expected) << c.selector;
  }
  EXPECT_STREQ(method_getTypeEncoding(class_getClassMethod(Dog::class_(), "population"_sel)),
               "Q@:");
}

TEST(Encoding, EqualEncodingsAreOneInternedString) {
  // Messages compare encodings by pointer; two spellings of one signature must meet.
  IMP a = class_getMethodImplementation(Animal::class_(), "setLegs:"_sel);
  // TestMood travels as "Q" just as NSUInteger does, so both setters come to "v@:Q".
  IMP b = class_getMethodImplementation(Animal::class_(), "setMood:"_sel);
  // For C strings EXPECT_EQ compares addresses; EXPECT_STREQ would pass on two separate copies.
  EXPECT_EQ(imp_getTypeEncoding(a), imp_getTypeEncoding(b));
  EXPECT_EQ(objc_detail::internEncoding("v@:Q"), imp_getTypeEncoding(a));
}

}  // namespace
