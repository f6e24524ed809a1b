// Installation into host classes that are present, missing, or lack a method.
//
// Each scenario registers its own set of host classes in a child process (see
// Scenario.h); the classes below are only registered when a scenario names them. Each
// namespace is one shape of the host, its classes under the host's own names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Scenario.h"
#include "foundation/CFLog.h"
#include "foundation/NSArray.h"
#include "graphics/CGGeometry.h"
#include "lockscreen/RVKoravel.h"
#include "lockscreen/RVKoravel_p.h"
#include "objc/runtime.h"
#include "uikit/UIView.h"

namespace {
// Every host method counts its calls: installing must call none of them.
int hostCalls = 0;
// The ring's host method adds one line per call, in the order of the calls. It is filled within a
// scenario's child process, so no scenario sees another's lines.
std::vector<std::string> ringArguments;
}  // namespace

namespace complete {

// A pad that has both methods the module replaces. It shares its name with the pads in the
// namespaces below, which is why a scenario registers just one of them: the runtime knows classes
// by name.
class SBNumberPadWithDelegate : public NSObject {
  OBJC_INTERFACE(SBNumberPadWithDelegate)
 public:
  NSObject* initWithButtons(NSArray*) {
    ++hostCalls;
    return this;
  }
  NSObject* buttonForPointForEvent(CGPoint, NSObject*) {
    ++hostCalls;
    return nullptr;
  }
};
OBJC_IMPLEMENTATION(SBNumberPadWithDelegate, NSObject) {
  // The selector is the name the module looks up; the C++ name plays no part. The host's type
  // encoding comes from the function's signature, so a changed parameter type here also changes
  // whether the replacement fits.
  cls.method<&SBNumberPadWithDelegate::initWithButtons>("initWithButtons:");
  cls.method<&SBNumberPadWithDelegate::buttonForPointForEvent>("buttonForPoint:forEvent:");
}

// Derived from UIView, unlike the keys in the other namespaces, because a later test puts a ring
// inside this key with addSubview.
class SBPasscodeNumberPadButton : public UIView {
  OBJC_INTERFACE(SBPasscodeNumberPadButton)
 public:
  void setGlyphLayer(NSObject*) { ++hostCalls; }
  void setHighlightedGlyphLayer(NSObject*) { ++hostCalls; }
};
OBJC_IMPLEMENTATION(SBPasscodeNumberPadButton, UIView) {
  cls.method<&SBPasscodeNumberPadButton::setHighlightedGlyphLayer>("setHighlightedGlyphLayer:");
  cls.method<&SBPasscodeNumberPadButton::setGlyphLayer>("setGlyphLayer:");
}

class TPRevealingRingView : public UIView {
  OBJC_INTERFACE(TPRevealingRingView)
 public:
  // Notes down the arguments that arrive here, after whatever change the replacement made, and so
  // shows what it passed on. std::to_string writes six decimals: 37.5 becomes 37.500000.
  NSObject* bezierPathForRectCornerRadius(CGRect rect, double radius) {
    ++hostCalls;
    ringArguments.push_back(std::to_string(rect.origin.x) + " " + std::to_string(rect.origin.y) +
                            " " + std::to_string(rect.size.width) + " " +
                            std::to_string(rect.size.height) + " " + std::to_string(radius));
    return nullptr;
  }
};
OBJC_IMPLEMENTATION(TPRevealingRingView, UIView) {
  cls.method<&TPRevealingRingView::bezierPathForRectCornerRadius>(
      "_bezierPathForRect:cornerRadius:");
}

}  // namespace complete

namespace withoutHighlight {
class SBPasscodeNumberPadButton : public NSObject {
  OBJC_INTERFACE(SBPasscodeNumberPadButton)
 public:
  void setGlyphLayer(NSObject*) { ++hostCalls; }
};
OBJC_IMPLEMENTATION(SBPasscodeNumberPadButton, NSObject) {
  cls.method<&SBPasscodeNumberPadButton::setGlyphLayer>("setGlyphLayer:");
}
}  // namespace withoutHighlight

namespace bare {
// A number pad with neither replaced method.
class SBNumberPadWithDelegate : public NSObject {
  OBJC_INTERFACE(SBNumberPadWithDelegate)
};
// The empty body still registers the class: it is found by name, but lookups of the two methods
// fail.
OBJC_IMPLEMENTATION(SBNumberPadWithDelegate, NSObject) {}
}  // namespace bare

namespace ownWallpaper {
class SBNumberPadWithDelegate : public NSObject {
  OBJC_INTERFACE(SBNumberPadWithDelegate)
 public:
  NSObject* initWithButtons(NSArray*) { return this; }
  NSObject* buttonForPointForEvent(CGPoint, NSObject*) { return nullptr; }
  // The host has its own method under a name the module would add. Installing must leave it alone,
  // which the report shows as "method kept".
  NSObject* sbWallpaperView() { return nullptr; }
};
OBJC_IMPLEMENTATION(SBNumberPadWithDelegate, NSObject) {
  cls.method<&SBNumberPadWithDelegate::initWithButtons>("initWithButtons:");
  cls.method<&SBNumberPadWithDelegate::buttonForPointForEvent>("buttonForPoint:forEvent:");
  cls.method<&SBNumberPadWithDelegate::sbWallpaperView>("sbWallpaperView");
}
}  // namespace ownWallpaper

namespace inherited {
// The key's glyph setters live on a superclass of the key.
class SBUIControlKeyBase : public NSObject {
  OBJC_INTERFACE(SBUIControlKeyBase)
 public:
  void setGlyphLayer(NSObject*) { ++hostCalls; }
  void setHighlightedGlyphLayer(NSObject*) { ++hostCalls; }
};
OBJC_IMPLEMENTATION(SBUIControlKeyBase, NSObject) {
  cls.method<&SBUIControlKeyBase::setHighlightedGlyphLayer>("setHighlightedGlyphLayer:");
  cls.method<&SBUIControlKeyBase::setGlyphLayer>("setGlyphLayer:");
}
class SBPasscodeNumberPadButton : public SBUIControlKeyBase {
  OBJC_INTERFACE(SBPasscodeNumberPadButton)
};
// Registers no methods itself, so a lookup on the key finds the setters by walking up to the
// superclass.
OBJC_IMPLEMENTATION(SBPasscodeNumberPadButton, SBUIControlKeyBase) {}
}  // namespace inherited

namespace otherSignature {
// setGlyphLayer: takes a number here, so no replacement of an object setter fits it.
class SBPasscodeNumberPadButton : public NSObject {
  OBJC_INTERFACE(SBPasscodeNumberPadButton)
 public:
  // Encoded as v@:d, where the object setter is v@:@. A replacement expecting an object pointer
  // would misread the double that callers of this method pass.
  void setGlyphLayer(double) { ++hostCalls; }
  void setHighlightedGlyphLayer(NSObject*) { ++hostCalls; }
};
OBJC_IMPLEMENTATION(SBPasscodeNumberPadButton, NSObject) {
  cls.method<&SBPasscodeNumberPadButton::setHighlightedGlyphLayer>("setHighlightedGlyphLayer:");
  cls.method<&SBPasscodeNumberPadButton::setGlyphLayer>("setGlyphLayer:");
}
}  // namespace otherSignature

namespace wallpaper {
class SBWallpaperController : public NSObject {
  OBJC_INTERFACE(SBWallpaperController)
 public:
  static NSObject* sharedInstance() {
    // Made once, on the first call, and kept by the static, so the module's lookup and the test's
    // own comparison get the same controller and view.
    static auto shared = [] {
      auto c = SBWallpaperController::alloc();
      c->_sharedWallpaperView = UIView::alloc();
      c->_sharedWallpaperView->init();
      return c;
    }();
    return shared.get();
  }
  std::shared_ptr<UIView> _sharedWallpaperView;
};
OBJC_IMPLEMENTATION(SBWallpaperController, NSObject) {
  cls.classMethod<&SBWallpaperController::sharedInstance>("sharedInstance");
  // The view is published as an instance variable by name, with no getter, so it has to be reached
  // through the runtime.
  cls.ivar<&SBWallpaperController::_sharedWallpaperView>("_sharedWallpaperView");
}
}  // namespace wallpaper

namespace {

using namespace RVKoravel;

struct Hook {
  const char* className;
  const char* selector;
  IMP replacement;
};
// The five replacements, in the order of kAllHooked below: the report walks this table, so its
// lines come out in this order and the cases pick them by index.
const std::vector<Hook>& hooks() {
  static const std::vector<Hook> all = {
      {"SBNumberPadWithDelegate",
       "initWithButtons:", imp_implementationWithFunction<&replacedInitWithButtons>()},
      {"SBNumberPadWithDelegate", "buttonForPoint:forEvent:",
       imp_implementationWithFunction<&replacedButtonForPointForEvent>()},
      {"SBPasscodeNumberPadButton", "setHighlightedGlyphLayer:",
       imp_implementationWithFunction<&replacedSetHighlightedGlyphLayer>()},
      {"SBPasscodeNumberPadButton",
       "setGlyphLayer:", imp_implementationWithFunction<&replacedSetGlyphLayer>()},
      {"TPRevealingRingView", "_bezierPathForRect:cornerRadius:",
       imp_implementationWithFunction<&replacedBezierPathForRectCornerRadius>()},
  };
  return all;
}

struct Added {
  const char* selector;
  IMP ours;
};
// Its order must match kAllAdded in the same way. A row inserted before sbWallpaperView would move
// it from index 6, where one case rewrites it by position.
const std::vector<Added>& additions() {
  static const std::vector<Added> all = {
      {"diamaterForCombinationWheel:",
       imp_implementationWithFunction<&diamaterForCombinationWheel>()},
      {"diamaterForCombinationWheelInnerMask:",
       imp_implementationWithFunction<&diamaterForCombinationWheelInnerMask>()},
      {"sizeForCombinationNeedleView:",
       imp_implementationWithFunction<&sizeForCombinationNeedleView>()},
      {"numberOfCombinationItemsInCircumferenceWheel:",
       imp_implementationWithFunction<&numberOfCombinationItemsInCircumferenceWheel>()},
      {"rvCombinationWheel:combinationItemForIndex:",
       imp_implementationWithFunction<&rvCombinationWheelCombinationItemForIndex>()},
      {"backgroundViewForCombinationWheel:",
       imp_implementationWithFunction<&backgroundViewForCombinationWheel>()},
      {"sbWallpaperView", imp_implementationWithFunction<&sbWallpaperView>()},
      {"rvCombinationWheel:didSelectCombinationItem:",
       imp_implementationWithFunction<&rvCombinationWheelDidSelectCombinationItem>()},
      {"rvCombinationWheel:didEnterCombination:",
       imp_implementationWithFunction<&rvCombinationWheelDidEnterCombination>()},
      {"didClearCombinationForRVCombinationWheel:",
       imp_implementationWithFunction<&didClearCombinationForRVCombinationWheel>()},
      {"buttonForStringCharacter:", imp_implementationWithFunction<&buttonForStringCharacter>()},
  };
  return all;
}

// Installs into whatever `registerHost` registered and reports, in this order: the log
// entries, each replacement found in place, each added method with its encoding, and
// how many host methods the installation called.
void installAndReport(void (*registerHost)(), std::vector<std::string>& out) {
  registerHost();
  // The log and the counter are reset after the registration, so that the report covers the
  // installation alone.
  CFLogSink::clear();
  hostCalls = 0;
  RVKoravelInstall();
  for (const auto& entry : CFLogSink::entries())
    out.push_back("log " + std::to_string(entry.level) + " " + entry.text);
  for (const Hook& h : hooks()) {
    Class cls = objc_getClass(h.className);
    // The lookup includes superclasses, so an inherited setter counts as hooked once a call on the
    // key would reach the replacement. A missing class skips the comparison and gives no line.
    if (cls && class_getMethodImplementation(cls, sel_registerName(h.selector)) == h.replacement)
      out.push_back(std::string("hooked ") + h.className + " " + h.selector);
  }
  if (Class pad = objc_getClass("SBNumberPadWithDelegate")) {
    for (const Added& a : additions()) {
      Method m = class_getInstanceMethod(pad, sel_registerName(a.selector));
      // Three outcomes: our function under the name is reported with its encoding, another
      // function as kept, and no method at all leaves no line, so a failed addition shows up as a
      // missing entry.
      if (m && method_getImplementation(m) == a.ours)
        out.push_back(std::string("method added ") + a.selector + " " + method_getTypeEncoding(m));
      else if (m)
        out.push_back(std::string("method kept ") + a.selector);
    }
  }
  out.push_back("host calls " + std::to_string(hostCalls));
}

std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> picked;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(picked),
               [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  return picked;
}

std::string nilClass(const std::string& name) {
  return "log 3 [Koravel: RVKoravel:367] ERROR: logos: nil class " + name;
}
std::string notFound(const std::string& name, const std::string& selector) {
  return "log 3 [Koravel: RVKoravel:367] ERROR: logos: message not found [" + name + " " +
         selector + "]";
}

// Cases refer to these by index: 0 and 1 belong to the number pad, 2 and 3 to the key, 4 to the
// ring.
const std::vector<std::string> kAllHooked = {
    "hooked SBNumberPadWithDelegate initWithButtons:",
    "hooked SBNumberPadWithDelegate buttonForPoint:forEvent:",
    "hooked SBPasscodeNumberPadButton setHighlightedGlyphLayer:",
    "hooked SBPasscodeNumberPadButton setGlyphLayer:",
    "hooked TPRevealingRingView _bezierPathForRect:cornerRadius:",
};
// Each encoding gives the return type, then self (@) and the selector (:), then the arguments.
// "@@:@Q" thus returns an object and takes an object and an unsigned 64-bit index; v is void, d a
// double, and sbWallpaperView's "@@:" takes no argument.
const std::vector<std::string> kAllAdded = {
    "method added diamaterForCombinationWheel: d@:@",
    "method added diamaterForCombinationWheelInnerMask: d@:@",
    "method added sizeForCombinationNeedleView: {CGSize=dd}@:@",
    "method added numberOfCombinationItemsInCircumferenceWheel: Q@:@",
    "method added rvCombinationWheel:combinationItemForIndex: @@:@Q",
    "method added backgroundViewForCombinationWheel: @@:@",
    "method added sbWallpaperView @@:",
    "method added rvCombinationWheel:didSelectCombinationItem: v@:@@",
    "method added rvCombinationWheel:didEnterCombination: v@:@@",
    "method added didClearCombinationForRVCombinationWheel: v@:@",
    "method added buttonForStringCharacter: @@:@",
};

// Works on a copy, so the shared list stays whole for the other cases. std::remove moves the kept
// lines forward and erase cuts off the tail.
std::vector<std::string> without(std::vector<std::string> lines, const std::string& line) {
  lines.erase(std::remove(lines.begin(), lines.end(), line), lines.end());
  return lines;
}

struct InstallCase {
  const char* name;
  // A plain function pointer, which the lambdas in the table convert to because they capture
  // nothing. It is called in the child process, so building the table registers no class.
  void (*registerHost)();
  std::vector<std::string> log;
  std::vector<std::string> hooked;
  std::vector<std::string> added;  // "method added …" and "kept …" lines, in table order
};

void registerComplete() {
  complete::SBNumberPadWithDelegate::class_();
  complete::SBPasscodeNumberPadButton::class_();
  complete::TPRevealingRingView::class_();
}

// The rows copy from kAllHooked and kAllAdded, which must stand above this table: globals of one
// file are initialised from top to bottom, and a list defined further down would not be built yet.
const InstallCase kInstallCases[] = {
    {"AllPresent", registerComplete, {}, kAllHooked, kAllAdded},
    {"NumberPadMissing",
     [] {
       // The pad is the target of two replacements, hence two identical lines. Methods are added
       // to the pad alone, so none is added here; the key and the ring are hooked all the same.
       complete::SBPasscodeNumberPadButton::class_();
       complete::TPRevealingRingView::class_();
     },
     {nilClass("SBNumberPadWithDelegate"), nilClass("SBNumberPadWithDelegate")},
     {kAllHooked[2], kAllHooked[3], kAllHooked[4]},
     {}},
    {"KeyMissing",
     [] {
       complete::SBNumberPadWithDelegate::class_();
       complete::TPRevealingRingView::class_();
     },
     {nilClass("SBPasscodeNumberPadButton"), nilClass("SBPasscodeNumberPadButton")},
     {kAllHooked[0], kAllHooked[1], kAllHooked[4]},
     kAllAdded},
    {"RingMissing",
     [] {
       complete::SBNumberPadWithDelegate::class_();
       complete::SBPasscodeNumberPadButton::class_();
     },
     {nilClass("TPRevealingRingView")},
     {kAllHooked[0], kAllHooked[1], kAllHooked[2], kAllHooked[3]},
     kAllAdded},
    {"AllMissing",
     [] {},
     {nilClass("SBNumberPadWithDelegate"), nilClass("SBNumberPadWithDelegate"),
      nilClass("SBPasscodeNumberPadButton"), nilClass("SBPasscodeNumberPadButton"),
      nilClass("TPRevealingRingView")},
     {},
     {}},
    {"KeyWithoutHighlightedGlyph",
     [] {
       complete::SBNumberPadWithDelegate::class_();
       withoutHighlight::SBPasscodeNumberPadButton::class_();
       complete::TPRevealingRingView::class_();
     },
     {notFound("SBPasscodeNumberPadButton", "setHighlightedGlyphLayer:")},
     without(kAllHooked, kAllHooked[2]),
     kAllAdded},
    {"NumberPadWithoutEitherMethod",
     [] {
       // The additions do not depend on the replacements: the class exists, so they go in though
       // neither method to replace was found.
       bare::SBNumberPadWithDelegate::class_();
       complete::SBPasscodeNumberPadButton::class_();
       complete::TPRevealingRingView::class_();
     },
     {notFound("SBNumberPadWithDelegate", "initWithButtons:"),
      notFound("SBNumberPadWithDelegate", "buttonForPoint:forEvent:")},
     {kAllHooked[2], kAllHooked[3], kAllHooked[4]},
     kAllAdded},
    {"NumberPadDefiningWallpaperLookup",
     [] {
       ownWallpaper::SBNumberPadWithDelegate::class_();
       complete::SBPasscodeNumberPadButton::class_();
       complete::TPRevealingRingView::class_();
     },
     {},
     kAllHooked,
     [] {
       // Built by a lambda called at once, on a copy of the full list. Position 6 is
       // sbWallpaperView, and the report prints no encoding for a kept method.
       auto lines = kAllAdded;
       lines[6] = "method kept sbWallpaperView";
       return lines;
     }()},
    {"KeyInheritingGlyphSetters",
     [] {
       // No line is logged, as a setter found on the superclass counts as present.
       complete::SBNumberPadWithDelegate::class_();
       inherited::SBPasscodeNumberPadButton::class_();
       complete::TPRevealingRingView::class_();
     },
     {},
     kAllHooked,
     kAllAdded},
    // A setter of another signature cannot take the replacement: it is left to the
    // host, with a line giving the host's encoding, and the rest is installed.
    {"KeyGlyphSetterOfAnotherSignature",
     [] {
       complete::SBNumberPadWithDelegate::class_();
       otherSignature::SBPasscodeNumberPadButton::class_();
       complete::TPRevealingRingView::class_();
     },
     {"log 3 [Koravel: RVKoravel:367] ERROR: logos: type mismatch "
      "[SBPasscodeNumberPadButton setGlyphLayer:] (host v@:d)"},
     without(kAllHooked, kAllHooked[3]),
     kAllAdded},
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class Install : public testing::TestWithParam<InstallCase> {};

TEST_P(Install, LogsEachReplacementItCannotInstallAndInstallsTheRest) {
  const InstallCase& c = GetParam();
  // The host classes are registered within the child process, so one case's classes are gone by
  // the next; registered here they would stay and clash by name.
  ScenarioReport report = runScenario([&](auto& out) { installAndReport(c.registerHost, out); });
  ASSERT_TRUE(report.exitedCleanly);
  EXPECT_EQ(only(report.lines, "exception"), std::vector<std::string>{});
  EXPECT_EQ(only(report.lines, "log "), c.log);
  EXPECT_EQ(only(report.lines, "hooked "), c.hooked);
  EXPECT_EQ(only(report.lines, "method "), c.added);
  EXPECT_EQ(only(report.lines, "host calls"), std::vector<std::string>{"host calls 0"});
}

INSTANTIATE_TEST_SUITE_P(Hosts, Install, testing::ValuesIn(kInstallCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(InstallLogLine, IsWrittenAtErrorLevelInTheFixedWords) {
  ScenarioReport report = runScenario([](auto& out) {
    complete::SBNumberPadWithDelegate::class_();
    complete::TPRevealingRingView::class_();
    CFLogSink::clear();
    RVKoravelInstall();
    for (const auto& entry : CFLogSink::entries())
      out.push_back(std::to_string(entry.level) + "|" + entry.text);
  });
  ASSERT_TRUE(report.exitedCleanly);
  // The lines are written out in full rather than built with nilClass, so a mistake in that helper
  // cannot hide here.
  EXPECT_EQ(report.lines,
            (std::vector<std::string>{
                "3|[Koravel: RVKoravel:367] ERROR: logos: nil class SBPasscodeNumberPadButton",
                "3|[Koravel: RVKoravel:367] ERROR: logos: nil class SBPasscodeNumberPadButton",
            }));
}

TEST(InstallLogLine, InstallingAgainChangesNothing) {
  ScenarioReport report = runScenario([](auto& out) {
    registerComplete();
    Class pad = objc_getClass("SBNumberPadWithDelegate");
    // Read before the first installation, since afterwards the same lookup would give the
    // replacement.
    IMP hostInit = class_getMethodImplementation(pad, "initWithButtons:"_sel);
    RVKoravelInstall();
    CFLogSink::clear();
    // A second pass that replaced again would store the module's own function as the previous one
    // and lose the host's; the last line of the report checks for that.
    RVKoravelInstall();
    out.push_back("lines " + std::to_string(CFLogSink::lines().size()));
    out.push_back(std::string("previous is the host's ") +
                  (RVKoravel::previous.initWithButtons == hostInit ? "yes" : "no"));
  });
  ASSERT_TRUE(report.exitedCleanly);
  EXPECT_EQ(report.lines, (std::vector<std::string>{"lines 0", "previous is the host's yes"}));
}

// The host classes the module remembers are looked up again while they are missing, so
// a class that appears after the first use is still found.
TEST(RememberedClasses, AClassThatAppearsLaterIsFound) {
  ScenarioReport report = runScenario([](auto& out) {
    // Called directly as a function, with null for the pad: no pad class is registered in this
    // scenario.
    out.push_back(std::string("before ") +
                  (sbWallpaperView(nullptr, "sbWallpaperView"_sel) ? "view" : "nil"));
    wallpaper::SBWallpaperController::class_();
    id view = sbWallpaperView(nullptr, "sbWallpaperView"_sel);
    auto* controller = static_cast<wallpaper::SBWallpaperController*>(
        wallpaper::SBWallpaperController::sharedInstance());
    out.push_back(std::string("after ") +
                  (view && view == controller->_sharedWallpaperView.get() ? "view" : "nil"));
  });
  ASSERT_TRUE(report.exitedCleanly);
  EXPECT_EQ(report.lines, (std::vector<std::string>{"before nil", "after view"}));
}

TEST(RememberedClasses, ARingAskedBeforeTheKeyClassExistsStillEmptiesLaterKeyRings) {
  ScenarioReport report = runScenario([](auto& out) {
    complete::TPRevealingRingView::class_();
    RVKoravelInstall();
    auto plain = UIView::alloc();
    plain->init();
    auto ring = complete::TPRevealingRingView::alloc();
    ring->initWithFrame(CGRectMake(0, 0, 75, 75));
    plain->addSubview(ring.get());
    const CGRect rect = CGRectMake(0, 0, 75, 75);
    // At this point no key class exists, so the module's lookup for it comes back empty. If that
    // result were remembered for good, the second call would pass the rect on unchanged.
    send<id>(ring, "_bezierPathForRect:cornerRadius:"_sel, rect, 37.5);

    complete::SBPasscodeNumberPadButton::class_();
    auto key = complete::SBPasscodeNumberPadButton::alloc();
    key->init();
    // A view has one superview, so this moves the ring out of the plain view and into the key,
    // while rect and radius stay the same.
    key->addSubview(ring.get());
    send<id>(ring, "_bezierPathForRect:cornerRadius:"_sel, rect, 37.5);
    // Replaces the report with the arguments that reached the host: first the rect and radius as
    // given, 75 by 75 with 37.5, then zeros for the ring inside a key.
    out = ringArguments;
  });
  ASSERT_TRUE(report.exitedCleanly);
  EXPECT_EQ(report.lines, (std::vector<std::string>{
                              "0.000000 0.000000 75.000000 75.000000 37.500000",
                              "0.000000 0.000000 0.000000 0.000000 0.000000",
                          }));
}

}  // namespace
