// A small class tree and the value types its methods pass, shared by the runtime tests.
#pragma once

#include <memory>

#include "objc/runtime.h"

struct TestPoint {
  double x = 0, y = 0;
  bool operator==(const TestPoint&) const = default;
};
struct TestSize {
  double width = 0, height = 0;
  bool operator==(const TestSize&) const = default;
};
struct TestRect {
  TestPoint origin;
  TestSize size;
  bool operator==(const TestRect&) const = default;
};
struct TestTransform {
  double a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;
  bool operator==(const TestTransform&) const = default;
};
// Spells the struct for method signatures as the runtime does: its name, then one d for each
// double. It must follow the fields in number and order, or the signature would not match what is
// passed.
template <>
struct objc_struct_encoding<TestPoint> {
  static constexpr const char* value = "{CGPoint=dd}";
};
template <>
struct objc_struct_encoding<TestSize> {
  static constexpr const char* value = "{CGSize=dd}";
};
template <>
struct objc_struct_encoding<TestRect> {
  static constexpr const char* value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};
template <>
struct objc_struct_encoding<TestTransform> {
  static constexpr const char* value = "{CGAffineTransform=dddddd}";
};

// Neither value is zero, so a zeroed result matches no mood.
enum class TestMood : NSUInteger { calm = 1, cross = 7 };

// Animal ← Dog ← Puppy, and Stone beside them.
class Animal : public NSObject {
  OBJC_INTERFACE(Animal)
 public:
  Animal* initWithWeight(double weight) {
    weight_ = weight;
    return this;
  }
  double weight() const { return weight_; }
  double weightPlus(double extra) const { return weight_ + extra; }
  NSUInteger legs() const { return legs_; }
  void setLegs(NSUInteger legs) { legs_ = legs; }
  const char* sound() const { return "..."; }
  // A struct in and out, passed by const reference as real code does.
  TestRect frameAtWithCount(const TestPoint& origin, NSUInteger count) const {
    // The width shows that both arguments and the receiver arrived: a weight of 2.5 and a count of
    // 4 give 10 by 1.
    return {origin, {weight_ * static_cast<double>(count), 1}};
  }
  TestTransform scaled(double factor) const { return {factor, 0, 0, factor, 0, 0}; }
  BOOL isHeavierThan(Animal* other) const { return other && weight_ > other->weight_; }
  // Without another animal the answer is this one; on equal weights it is the other, since the
  // comparison is strict.
  Animal* heavier(Animal* other) { return isHeavierThan(other) || !other ? this : other; }
  TestMood mood() const { return mood_; }
  void setMood(TestMood mood) { mood_ = mood; }
  NSObject* owner() const { return owner_.get(); }
  static NSUInteger population() { return 7; }
  static Animal* animalWithWeight(double weight) {
    // The object is handed to the pool before it is initialised, which works because
    // initWithWeight returns the same pointer.
    return autorelease(Animal::alloc())->initWithWeight(weight);
  }

  std::shared_ptr<NSObject> owner_;
  // Does not keep the friend alive, unlike the owner above.
  std::weak_ptr<Animal> friend_;
  double weight_ = 1;
  NSUInteger legs_ = 4;
  TestMood mood_ = TestMood::calm;
};

class Dog : public Animal {
  OBJC_INTERFACE(Dog)
 public:
  const char* sound() const { return "woof"; }
  // A plain pointer: it neither keeps the rival alive nor turns null when the rival goes.
  Animal* rival_ = nullptr;
};

class Puppy : public Dog {
  OBJC_INTERFACE(Puppy)
};

class Stone : public NSObject {
  OBJC_INTERFACE(Stone)
 public:
  double weight() const { return 100; }
};
