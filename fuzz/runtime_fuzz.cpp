// Random sequences of method adds, implementation swaps, hooks and messages on a small
// class tree. Whatever the sequence, the runtime either does what was asked or throws
// objc_exception with a message; anything else (a crash, a sanitizer report, another
// exception) is a fault. The classes keep their changes from one input to the next, so
// later inputs run against ever more hooked classes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "objc/runtime.h"
#include "substrate/CydiaSubstrate.h"

namespace {

class FuzzRoot : public NSObject {
  OBJC_INTERFACE(FuzzRoot)
 public:
  double value() const { return 1; }
  NSUInteger count() const { return 2; }
  void setCount(NSUInteger c) { count_ = c; }
  id echo(id other) { return other; }
  // Written by setCount: and setCountHook and read only by countHook; count itself answers a
  // constant 2, so a stored value shows only once countHook is installed.
  NSUInteger count_ = 0;
};
class FuzzMid : public FuzzRoot {
  OBJC_INTERFACE(FuzzMid)
 public:
  double value() const { return 3; }
  FuzzMid* me() { return this; }
};
class FuzzLeaf : public FuzzMid {
  OBJC_INTERFACE(FuzzLeaf)
};
class FuzzOther : public NSObject {
  OBJC_INTERFACE(FuzzOther)
 public:
  NSUInteger count() const { return 9; }
};

}  // namespace

OBJC_IMPLEMENTATION(FuzzRoot, NSObject) {
  cls.method<&FuzzRoot::value>("value");
  cls.method<&FuzzRoot::count>("count");
  cls.method<&FuzzRoot::setCount>("setCount:");
  cls.method<&FuzzRoot::echo>("echo:");
}
OBJC_IMPLEMENTATION(FuzzMid, FuzzRoot) {
  cls.method<&FuzzMid::value>("value");
  cls.method<&FuzzMid::me>("me");
}
// Registers nothing of its own, so a message to a FuzzLeaf is first answered by what FuzzMid,
// FuzzRoot or NSObject registered, until an operation adds or hooks a method here.
OBJC_IMPLEMENTATION(FuzzLeaf, FuzzMid) {}
OBJC_IMPLEMENTATION(FuzzOther, NSObject) { cls.method<&FuzzOther::count>("count"); }

namespace {

// Replacements call what they replaced, as hooks do, up to a depth: the fuzzer can make
// a hook its own previous implementation, which would recurse for ever on the device too.
constexpr int kSlots = 4;
// Filled by the hook operation in step, which picks the slot from its own byte and not from the
// hook installed. A hook can therefore find its slot still empty, or holding an implementation of
// another signature.
IMP slots[kSlots];
int depth = 0;

template <int Slot>
double valueHook(id self, SEL sel) {
  // Calls entered at depths 0 to 6 go on and one entered at 7 answers 0. A valueHook<0> that is
  // its own predecessor, entered at depth 0, thus nests seven times and returns 7.
  if (depth > 6) return 0;
  ++depth;
  double v = callIMP<double>(slots[Slot], self, sel) + 1;
  --depth;
  return v;
}
// Takes a FuzzRoot, not a bare id as valueHook does, because it reads count_ from the receiver.
template <int Slot>
NSUInteger countHook(FuzzRoot* self, SEL sel) {
  if (depth > 6) return 0;
  ++depth;
  NSUInteger v = callIMP<NSUInteger>(slots[Slot], self, sel) + self->count_;
  --depth;
  return v;
}
NSUInteger otherCount(FuzzOther*, SEL) { return 5; }
void setCountHook(FuzzMid* self, SEL, NSUInteger c) { self->count_ = c + 1; }
id echoHook(id, SEL, id other) { return other; }
Class classHook(Class self, SEL) { return self; }

IMP implementation(std::uint8_t pick) {
  switch (pick % 9) {
    case 0:
      return imp_implementationWithFunction<&valueHook<0>>();
    case 1:
      return imp_implementationWithFunction<&valueHook<1>>();
    case 2:
      return imp_implementationWithFunction<&countHook<2>>();
    case 3:
      return imp_implementationWithFunction<&countHook<3>>();
    case 4:
      return imp_implementationWithFunction<&otherCount>();
    case 5:
      return imp_implementationWithFunction<&setCountHook>();
    case 6:
      return imp_implementationWithFunction<&echoHook>();
    case 7:
      return imp_implementationWithFunction<&classHook>();
    default:
      return nullptr;
  }
}

Class pickClass(std::uint8_t pick) {
  switch (pick % 7) {
    case 0:
      return FuzzRoot::class_();
    case 1:
      return FuzzMid::class_();
    case 2:
      return FuzzLeaf::class_();
    case 3:
      return FuzzOther::class_();
    case 4:
      // The class of a class is its metaclass, so operations on this pick change what FuzzMid
      // answers as a class, not what its instances do.
      return object_getClass(FuzzMid::class_());
    case 5:
      return NSObject::class_();
    default:
      return nullptr;
  }
}

SEL pickSelector(std::uint8_t pick) {
  // None of the four classes registers "fresh", so it stays unknown to them until an operation
  // adds it; the null entry tests a missing selector.
  static const SEL selectors[] = {"value"_sel, "count"_sel, "setCount:"_sel, "echo:"_sel,
                                  "me"_sel,    "class"_sel, "fresh"_sel,     nullptr};
  return selectors[pick % 8];
}

// An even pick with an implementation gives that function's true encoding. Otherwise the low bit
// is dropped and the rest indexes the table, whatever the implementation's real signature: 7 gives
// 7 / 2 = 3, "@@:@".
const char* pickTypes(std::uint8_t pick, IMP imp) {
  static const char* const types[] = {"d@:", "Q@:", "v@:Q", "@@:@", "#@:", "v@:"};
  if (pick % 2 == 0 && imp) return imp_getTypeEncoding(imp);
  return types[(pick / 2) % 6];
}

struct Objects {
  std::shared_ptr<FuzzRoot> root = FuzzRoot::alloc();
  std::shared_ptr<FuzzMid> mid = FuzzMid::alloc();
  std::shared_ptr<FuzzLeaf> leaf = FuzzLeaf::alloc();
  std::shared_ptr<FuzzOther> other = FuzzOther::alloc();
  // The pointer is borrowed from the shared_ptr members, so it is good only while this Objects
  // lives. Besides instances it can be a class, which makes a class message, or null.
  id pick(std::uint8_t p) const {
    switch (p % 6) {
      case 0:
        return root.get();
      case 1:
        return mid.get();
      case 2:
        return leaf.get();
      case 3:
        return other.get();
      case 4:
        return FuzzLeaf::class_();
      default:
        return nullptr;
    }
  }
};

// The signature is chosen apart from the selector, so the types sent often disagree with the
// method's own, such as "value" sent as returning NSUInteger.
void sendSome(id receiver, SEL sel, std::uint8_t signature, id argument) {
  switch (signature % 6) {
    case 0:
      send<double>(receiver, sel);
      break;
    case 1:
      send<NSUInteger>(receiver, sel);
      break;
    case 2:
      send(receiver, sel, NSUInteger{signature});
      break;
    case 3:
      send<id>(receiver, sel, argument);
      break;
    case 4:
      send<FuzzMid*>(receiver, sel);
      break;
    default:
      send<Class>(receiver, sel);
      break;
  }
}

// One operation is five bytes: action, class or receiver, selector, then two whose meaning depends
// on the action. For example 1, 1, 0, 0, 2 hooks "value" on FuzzMid with valueHook<0> and keeps
// the old implementation in slots[2].
void step(const Objects& objects, const std::uint8_t* op) {
  SEL sel = pickSelector(op[2]);
  IMP imp = implementation(op[3]);
  switch (op[0] % 5) {
    case 0:
      class_addMethod(pickClass(op[1]), sel, imp, pickTypes(op[4], imp));
      break;
    case 1:
      MSHookMessageEx(pickClass(op[1]), sel, imp, &slots[op[4] % kSlots]);
      break;
    case 2:
      // The lookup also searches superclasses, so a swap asked of FuzzLeaf can change a method
      // FuzzMid owns, and with it every FuzzMid.
      method_setImplementation(class_getInstanceMethod(pickClass(op[1]), sel), imp);
      break;
    case 3:
      sendSome(objects.pick(op[1]), sel, op[4], objects.pick(op[3]));
      break;
    default:
      send<BOOL>(objects.pick(op[1]), "respondsToSelector:"_sel, sel);
      send<BOOL>(objects.pick(op[1]), "isKindOfClass:"_sel, pickClass(op[3]));
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once, on the first input, so count_ values carry over to later inputs just as the class
  // changes do.
  static const Objects objects;
  AutoreleasePool pool;
  constexpr std::size_t kOp = 5;
  for (std::size_t at = 0; at + kOp <= size; at += kOp) {
    // The try sits inside the loop so that a refused operation does not end the sequence. A tail
    // shorter than five bytes is ignored: 12 bytes make two steps.
    try {
      step(objects, data + at);
    } catch (const objc_exception& e) {
      // A clear error has words; an empty one is a fault.
      if (std::strlen(e.what()) < 10) std::abort();
    }
  }
  return 0;
}
