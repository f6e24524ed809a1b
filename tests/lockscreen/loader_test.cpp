// The built plug-in library, opened by the platform's loader into a host that has the
// number pad and the keys but no ring view class: its own load-time constructor must
// install the module, and the dial classes must come from the library alone (this
// program links neither the dial nor the module).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/CFLog.h"
#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "objc/runtime.h"
#include "substrate/DynamicLibraries.h"
#include "uikit/UIEvent.h"
#include "uikit/UIView.h"

class SBPasscodeNumberPadButton : public UIView {
  OBJC_INTERFACE(SBPasscodeNumberPadButton)
 public:
  NSString* stringCharacter() const { return character.get(); }
  void setGlyphLayer(NSObject*) {}
  void setHighlightedGlyphLayer(NSObject*) {}
  std::shared_ptr<NSString> character;
};
OBJC_IMPLEMENTATION(SBPasscodeNumberPadButton, UIView) {
  cls.method<&SBPasscodeNumberPadButton::stringCharacter>("stringCharacter");
  cls.method<&SBPasscodeNumberPadButton::setHighlightedGlyphLayer>("setHighlightedGlyphLayer:");
  cls.method<&SBPasscodeNumberPadButton::setGlyphLayer>("setGlyphLayer:");
}
OBJC_REGISTER(SBPasscodeNumberPadButton);

class SBNumberPadWithDelegate : public UIView {
  OBJC_INTERFACE(SBNumberPadWithDelegate)
 public:
  SBNumberPadWithDelegate* initWithButtons(NSArray* keys) {
    initWithFrame(CGRectMake(0, 0, 300, 400));
    buttons_ = keys->copy();
    for (id k : *keys) addSubview(static_cast<UIView*>(k));
    return this;
  }
  UIView* buttonForPointForEvent(CGPoint, UIEvent*) { return nullptr; }
  NSArray* buttons() const { return buttons_.get(); }
  NSObject* delegate() const { return nullptr; }

 private:
  std::shared_ptr<NSArray> buttons_;
};
OBJC_IMPLEMENTATION(SBNumberPadWithDelegate, UIView) {
  cls.method<&SBNumberPadWithDelegate::initWithButtons>("initWithButtons:");
  cls.method<&SBNumberPadWithDelegate::buttonForPointForEvent>("buttonForPoint:forEvent:");
  cls.method<&SBNumberPadWithDelegate::buttons>("buttons");
  cls.method<&SBNumberPadWithDelegate::delegate>("delegate");
}
OBJC_REGISTER(SBNumberPadWithDelegate);

namespace {

TEST(PluginLibrary, InstallsItselfWhenTheLoaderOpensIt) {
  ASSERT_EQ(objc_getClass("RVCombinationWheel"), nullptr);
  CFLogSink::clear();

  DynamicLibrariesReport report = loadDynamicLibraries(KORAVEL_PLUGIN_DIR);
  ASSERT_TRUE(report.failed.empty()) << report.failed.front().reason;
  ASSERT_EQ(report.opened.size(), 1u);
  EXPECT_EQ(report.opened[0].filename(), "Koravel.dylib");

  EXPECT_EQ(CFLogSink::lines(),
            (std::vector<std::string>{"[Koravel: RVKoravel:367] ERROR: logos: nil class "
                                      "TPRevealingRingView"}));
  Class pad = objc_getClass("SBNumberPadWithDelegate");
  for (const char* added :
       {"diamaterForCombinationWheel:", "sbWallpaperView", "buttonForStringCharacter:"})
    EXPECT_NE(class_getInstanceMethod(pad, sel_registerName(added)), nullptr) << added;

  // A pad the host builds now carries the library's dial. Everything it makes is let go
  // of before the test ends, not at the process's exit.
  AutoreleasePool pool;
  NSArray::Storage keys;
  for (const char* c : {"1", "2", "0"}) {
    auto key = SBPasscodeNumberPadButton::alloc();
    key->initWithFrame(CGRectMake(0, 0, 75, 75));
    key->character = NSString::string(c);
    keys.push_back(key);
  }
  auto buttons = NSArray::withObjects(keys);
  auto numberPad = SBNumberPadWithDelegate::alloc();
  send<id>(numberPad, "initWithButtons:"_sel, buttons.get());
  ASSERT_EQ(numberPad->subviewList().size(), 2u);
  EXPECT_STREQ(object_getClassName(numberPad->subviewList()[1].get()), "RVCombinationWheel");
  EXPECT_EQ(numberPad->subviewList()[0]->subviewList().size(), 3u);
  EXPECT_EQ(
      send<id>(numberPad, "buttonForStringCharacter:"_sel, NSString::stringWithUTF8String("0")),
      keys[2].get());

  // Opening the folder again opens nothing twice, so nothing is installed twice.
  CFLogSink::clear();
  DynamicLibrariesReport again = loadDynamicLibraries(KORAVEL_PLUGIN_DIR);
  EXPECT_TRUE(again.opened.empty());
  EXPECT_TRUE(CFLogSink::lines().empty());
}

}  // namespace
