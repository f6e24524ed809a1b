// MSHookMessageEx on own, inherited and missing methods, and its argument checks.
#include <gtest/gtest.h>

#include <string>

#include "substrate/CydiaSubstrate.h"

namespace {

// Base ← Middle ← Leaf. Each test hooks selectors of its own, so none sees another's.
class Base : public NSObject {
  OBJC_INTERFACE(Base)
 public:
  // Each of these bodies answers 1, and each hook appends one decimal digit, so an answer spells
  // out which implementations ran and in what order: 17 is this body, then firstHook.
  NSUInteger own() const { return 1; }
  NSUInteger inherited() const { return 1; }
  NSUInteger swappedLater() const { return 1; }
  NSUInteger twice() const { return 1; }
  NSUInteger mismatched() const { return 1; }
  NSUInteger unwanted() const { return 1; }
  NSUInteger quiet() const { return 1; }
  static NSUInteger count() { return 1; }
};
class Middle : public Base {
  OBJC_INTERFACE(Middle)
 public:
  // Answers 2 where Base answers 1, so a hooked result of 27 shows that the hook went over
  // Middle's body; 17 would mean it had reached Base's.
  NSUInteger own() const { return 2; }
};
class Leaf : public Middle {
  OBJC_INTERFACE(Leaf)
};
OBJC_IMPLEMENTATION(Base, NSObject) {
  cls.method<&Base::own>("own");
  cls.method<&Base::inherited>("inherited");
  cls.method<&Base::swappedLater>("swappedLater");
  cls.method<&Base::twice>("twice");
  cls.method<&Base::mismatched>("mismatched");
  cls.method<&Base::unwanted>("unwanted");
  cls.method<&Base::quiet>("quiet");
  cls.classMethod<&Base::count>("count");
}
OBJC_IMPLEMENTATION(Middle, Base) { cls.method<&Middle::own>("own"); }
// Leaf registers nothing, so until a test hooks it, a lookup on it ends in Middle or Base.
OBJC_IMPLEMENTATION(Leaf, Middle) {}

// Hooks that add their digit to what the previous implementation answers.
IMP previousOfFirst = nullptr;
// A slot apart from the first, because a chain needs both at once. With one shared slot, the
// second install would store firstHook in it, and firstHook would then call itself without end.
IMP previousOfSecond = nullptr;
IMP previousOfBase = nullptr;
NSUInteger firstHook(id self, SEL sel) {
  return callIMP<NSUInteger>(previousOfFirst, self, sel) * 10 + 7;
}
NSUInteger secondHook(id self, SEL sel) {
  return callIMP<NSUInteger>(previousOfSecond, self, sel) * 10 + 8;
}
NSUInteger baseHook(id self, SEL sel) {
  return callIMP<NSUInteger>(previousOfBase, self, sel) * 10 + 5;
}
// The receiver is a Class, as for the static method it replaces. It borrows previousOfFirst, which
// works because no test installs it together with firstHook.
NSUInteger classHook(Class self, SEL sel) {
  return callIMP<NSUInteger>(previousOfFirst, self, sel) * 10 + 3;
}
// Returning double gives it the encoding d@: against the Q@: of the methods above, which is what
// the signature test needs. Its address also serves as a marker in the warnings test.
double doubleHook(id, SEL) { return 0; }

class Hook : public ::testing::Test {
 protected:
  // Clears the shared slots so that a value left by an earlier test cannot pass for one this test
  // stored. The hooks themselves stay in the classes, so a selector already hooked elsewhere would
  // now run without its previous implementation.
  void SetUp() override { previousOfFirst = previousOfSecond = previousOfBase = nullptr; }
  static NSUInteger answer(id obj, SEL sel) { return send<NSUInteger>(obj, sel); }
  std::shared_ptr<Base> base = Base::alloc();
  std::shared_ptr<Middle> middle = Middle::alloc();
  std::shared_ptr<Leaf> leaf = Leaf::alloc();
};

TEST_F(Hook, OwnMethodIsSwappedAndPreviousIsTheOldImplementation) {
  SEL sel = "own"_sel;
  // Must be read before the hook goes in; afterwards the same lookup would answer the hook.
  IMP old = class_getMethodImplementation(Middle::class_(), sel);
  ASSERT_EQ(answer(leaf.get(), sel), 2u);  // cached before the hook
  MSHookMessageEx(Middle::class_(), sel, imp_implementationWithFunction<&firstHook>(),
                  &previousOfFirst);
  EXPECT_EQ(previousOfFirst, old);
  EXPECT_EQ(answer(middle.get(), sel), 27u);
  EXPECT_EQ(answer(leaf.get(), sel), 27u);
  EXPECT_EQ(answer(base.get(), sel), 1u);  // the superclass keeps its own
  // The method is still Middle's own; no new one was added below or above.
  EXPECT_EQ(class_getInstanceMethod(Leaf::class_(), sel),
            class_getInstanceMethod(Middle::class_(), sel));
}

TEST_F(Hook, InheritedMethodIsAddedAndPreviousCallsTheSuperclass) {
  SEL sel = "inherited"_sel;
  // Middle has no such method of its own, so this is Base's Method, kept to compare with what the
  // lookup finds after the hook.
  Method inherited = class_getInstanceMethod(Middle::class_(), sel);
  MSHookMessageEx(Middle::class_(), sel, imp_implementationWithFunction<&firstHook>(),
                  &previousOfFirst);
  ASSERT_NE(previousOfFirst, nullptr);
  Method added = class_getInstanceMethod(Middle::class_(), sel);
  EXPECT_NE(added, inherited);                                         // Middle's own now
  EXPECT_EQ(class_getInstanceMethod(Base::class_(), sel), inherited);  // Base untouched
  EXPECT_STREQ(method_getTypeEncoding(added), method_getTypeEncoding(inherited));
  // Base's 1 comes back through the stored previous, and the hook makes it 1 × 10 + 7 = 17. Leaf
  // gets the same by inheriting Middle's new method.
  EXPECT_EQ(answer(middle.get(), sel), 17u);
  EXPECT_EQ(answer(leaf.get(), sel), 17u);
  EXPECT_EQ(answer(base.get(), sel), 1u);
}

TEST_F(Hook, InheritedPreviousSeesALaterHookOnTheSuperclass) {
  SEL sel = "swappedLater"_sel;
  MSHookMessageEx(Leaf::class_(), sel, imp_implementationWithFunction<&firstHook>(),
                  &previousOfFirst);
  EXPECT_EQ(answer(leaf.get(), sel), 17u);
  // Hooked in Base afterwards: Leaf's previous calls what Base answers now, not what it
  // answered when Leaf was hooked.
  MSHookMessageEx(Base::class_(), sel, imp_implementationWithFunction<&baseHook>(),
                  &previousOfBase);
  EXPECT_EQ(answer(base.get(), sel), 15u);
  EXPECT_EQ(answer(middle.get(), sel), 15u);
  // Leaf's firstHook calls its previous, which now reaches baseHook: 1 × 10 + 5 = 15, then 15 × 10
  // + 7 = 157. A previous fixed at install time would give 17.
  EXPECT_EQ(answer(leaf.get(), sel), 157u);
}

TEST_F(Hook, HooksOnOneMethodChain) {
  SEL sel = "twice"_sel;
  MSHookMessageEx(Leaf::class_(), sel, imp_implementationWithFunction<&firstHook>(),
                  &previousOfFirst);
  MSHookMessageEx(Leaf::class_(), sel, imp_implementationWithFunction<&secondHook>(),
                  &previousOfSecond);
  EXPECT_EQ(previousOfSecond, imp_implementationWithFunction<&firstHook>());
  // The newest hook is outermost: secondHook calls firstHook, which calls the original, so 1
  // becomes 17 and then 178. The reverse order would give 187.
  EXPECT_EQ(answer(leaf.get(), sel), 178u);
}

TEST_F(Hook, ClassMethodsAreHookedOnTheMetaclass) {
  SEL sel = "count"_sel;
  // Class methods live on the metaclass, which is what object_getClass answers for a class. Middle
  // inherits count, so the hook lands on Middle's metaclass and Base still answers 1.
  MSHookMessageEx(object_getClass(Middle::class_()), sel,
                  imp_implementationWithFunction<&classHook>(), &previousOfFirst);
  EXPECT_EQ(send<NSUInteger>(Middle::class_(), sel), 13u);
  EXPECT_EQ(send<NSUInteger>(Leaf::class_(), sel), 13u);
  EXPECT_EQ(send<NSUInteger>(Base::class_(), sel), 1u);
}

TEST_F(Hook, ResultMayBeNull) {
  SEL sel = "unwanted"_sel;
  // With nowhere to store the previous implementation, previousOfSecond keeps the null from SetUp,
  // so the answer is 0 × 10 + 8 = 8.
  MSHookMessageEx(Base::class_(), sel, imp_implementationWithFunction<&secondHook>(), nullptr);
  // Without its previous implementation the hook's call answers zero.
  EXPECT_EQ(answer(base.get(), sel), 8u);
}

// One bad call for each row, with the exact text expected on standard error, line break included.
struct WarningCase {
  const char* what;
  Class cls;
  const char* selector;  // nil: a nil selector
  bool nilImp;
  const char* line;
};

TEST_F(Hook, NilArgumentsAndMissingMethodsWarnAndChangeNothing) {
  const WarningCase cases[] = {
      {"nil class", nullptr, "quiet", false, "MS:Warning: nil class argument\n"},
      {"nil selector", Middle::class_(), nullptr, false, "MS:Warning: nil sel argument\n"},
      {"nil implementation", Middle::class_(), "quiet", true, "MS:Warning: nil imp argument\n"},
      {"missing method", Middle::class_(), "fly:", false,
       "MS:Warning: message not found [Middle fly:]\n"},
      {"class method looked for on the class", Middle::class_(), "count", false,
       "MS:Warning: message not found [Middle count]\n"},
  };
  // A recognisable value that is not null, so that storing either null or a real implementation in
  // the result would show.
  IMP untouched = imp_implementationWithFunction<&doubleHook>();
  for (const auto& c : cases) {
    IMP previous = untouched;
    SEL sel = c.selector ? sel_registerName(c.selector) : nullptr;
    testing::internal::CaptureStderr();
    MSHookMessageEx(c.cls, sel, c.nilImp ? nullptr : imp_implementationWithFunction<&firstHook>(),
                    &previous);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.what;
    EXPECT_EQ(previous, untouched) << c.what;
  }
  // Checked after all the rows: the refused calls on this selector left neither a hook nor a copy
  // of the method in Middle.
  EXPECT_EQ(answer(middle.get(), "quiet"_sel), 1u);
  EXPECT_EQ(class_getInstanceMethod(Middle::class_(), "quiet"_sel),
            class_getInstanceMethod(Base::class_(), "quiet"_sel));
  EXPECT_EQ(class_getInstanceMethod(Middle::class_(), "fly:"_sel), nullptr);
}

TEST_F(Hook, AHookOfAnotherSignatureIsRefused) {
  SEL sel = "mismatched"_sel;
  IMP previous = nullptr;
  // Caught by hand rather than with a throw assertion so that the message can be compared too;
  // reaching the next statement after the call means the mismatch was accepted.
  try {
    MSHookMessageEx(Leaf::class_(), sel, imp_implementationWithFunction<&doubleHook>(), &previous);
    ADD_FAILURE() << "accepted";
  } catch (const objc_exception& e) {
    EXPECT_STREQ(e.what(),
                 "MSHookMessageEx [Leaf mismatched]: the hook's type encoding \"d@:\" is not "
                 "the method's \"Q@:\"");
  }
  // The refusal comes before any change: no previous is stored, and Leaf still resolves to Base's
  // own Method.
  EXPECT_EQ(previous, nullptr);
  EXPECT_EQ(class_getInstanceMethod(Leaf::class_(), sel),
            class_getInstanceMethod(Base::class_(), sel));
  EXPECT_EQ(answer(leaf.get(), sel), 1u);
}

}  // namespace
