// UIFont: device names resolve to installed faces of the right group, weight and
// slant; unknown names give nil; metrics come from the installed face.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "uikit/UIFont.h"

// Fontconfig keeps part of the configuration it parses once per process behind
// pointers LeakSanitizer cannot follow; only FcFini frees it, and that cannot run while
// Pango may still hold fonts. Everything Pango itself caches is released at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// What fontconfig itself makes of a generic family, independently of UIFont.
std::string fontconfigFamily(const char* generic) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  // Configuration rules are applied first and defaults filled in second, both before matching, as
  // FcFontMatch expects a pattern prepared this way. The null argument selects the current
  // configuration.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* family = nullptr;
  std::string out;
  // The family string belongs to the match, so it is copied into out before the match is
  // destroyed. If there is no match or no family, out stays empty.
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
    out = reinterpret_cast<const char*>(family);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return out;
}

// One device name and what it should resolve to. Weights run on the 100 to 900 scale, with 400 for
// regular and 700 for bold.
struct NameCase {
  const char* name;
  const char* generic;  // the group whose installed face stands in
  int weight;
  bool italic;
};

class DeviceFontNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceFontNames, ResolveToTheGroupsInstalledFace) {
  const NameCase& c = GetParam();
  AutoreleasePool pool;
  UIFont* font = send<UIFont*>(objc_getClass("UIFont"), "fontWithName:size:"_sel,
                               NSString::stringWithUTF8String(c.name), 23.0);
  ASSERT_NE(font, nullptr);
  // The expected family is asked of fontconfig at run time, so the test holds whichever fonts the
  // machine has installed.
  EXPECT_EQ(font->installedFamily(), fontconfigFamily(c.generic));
  EXPECT_EQ(font->weight(), c.weight);
  EXPECT_EQ(font->italic(), c.italic);
  EXPECT_EQ(font->pointSize(), 23);
  // The font keeps the name it was asked for, even though the face drawn comes from another
  // family.
  EXPECT_EQ(font->fontName()->str(), c.name);
}

// The part after the hyphen decides weight and slant: BoldOblique gives 700 and italic, Italic
// alone gives 400 and italic, and a name with no such part, like HelveticaNeue, gives 400 upright.
// A leading dot does not change the group.
INSTANTIATE_TEST_SUITE_P(
    Names, DeviceFontNames,
    ::testing::Values(NameCase{".HelveticaNeueInterface-Regular", "sans-serif", 400, false},
                      NameCase{"HelveticaNeue", "sans-serif", 400, false},
                      NameCase{"HelveticaNeue-UltraLight", "sans-serif", 100, false},
                      NameCase{"HelveticaNeue-Thin", "sans-serif", 200, false},
                      NameCase{"HelveticaNeue-Light", "sans-serif", 300, false},
                      NameCase{"HelveticaNeue-Medium", "sans-serif", 500, false},
                      NameCase{".SFUIText-Semibold", "sans-serif", 600, false},
                      NameCase{"Helvetica-BoldOblique", "sans-serif", 700, true},
                      NameCase{"HelveticaNeue-CondensedBlack", "sans-serif", 900, false},
                      NameCase{"Arial-BoldItalicMT", "sans-serif", 700, true},
                      NameCase{".SFUIDisplay-Heavy", "sans-serif", 800, false},
                      NameCase{"TimesNewRomanPSMT", "serif", 400, false},
                      NameCase{"Georgia-Italic", "serif", 400, true},
                      NameCase{"Courier-Bold", "monospace", 700, false},
                      NameCase{"Menlo-Regular", "monospace", 400, false}));

TEST(UIFont, UnknownNamesGiveNil) {
  AutoreleasePool pool;
  // An empty name, a lone dot, a style with no family, and two families that are neither mapped
  // nor expected to be installed. Fontconfig's own matching falls back to some face for nearly any
  // family, so nil requires a check beyond taking its best match.
  for (const char* name : {"", ".", "-Bold", "NoSuchFamilyAnywhere-Bold", "Zapfino"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(UIFont::fontWithNameSize(NSString::stringWithUTF8String(name), 17), nullptr);
  }
  EXPECT_EQ(UIFont::fontWithNameSize(nullptr, 17), nullptr);
}

TEST(UIFont, AnInstalledFamilyIsUsedByItsOwnName) {
  AutoreleasePool pool;
  const std::string sans = fontconfigFamily("sans-serif");
  // An empty family would make the lookups below fail for the wrong reason, so the test stops
  // here.
  ASSERT_FALSE(sans.empty());
  UIFont* font = UIFont::fontWithNameSize(NSString::stringWithUTF8String(sans.c_str()), 10);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->installedFamily(), sans);
  EXPECT_EQ(font->weight(), UIFont::kWeightRegular);
  // The style suffix works on an installed family's own name just as on device names: the family
  // stays the same and only the weight changes.
  UIFont* bold =
      UIFont::fontWithNameSize(NSString::stringWithUTF8String((sans + "-Bold").c_str()), 10);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->installedFamily(), sans);
  EXPECT_EQ(bold->weight(), UIFont::kWeightBold);
}

TEST(UIFont, SystemFontsAndFamilyNames) {
  AutoreleasePool pool;
  UIFont* system = send<UIFont*>(UIFont::class_(), "systemFontOfSize:"_sel, 17.0);
  UIFont* bold = UIFont::boldSystemFontOfSize(17);
  EXPECT_EQ(system->installedFamily(), fontconfigFamily("sans-serif"));
  // Only the order of the two weights is checked, not their values.
  EXPECT_LT(system->weight(), bold->weight());
  UIFont* interface = UIFont::fontWithNameSize(
      NSString::stringWithUTF8String(".HelveticaNeueInterface-Regular"), 17);
  // The family name is derived from the requested name, not from the installed face: the style
  // suffix goes, the leading dot stays, and a space is put before each later capital.
  EXPECT_EQ(interface->familyName()->str(), ".Helvetica Neue Interface");
  EXPECT_EQ(interface->fontWithSize(30)->pointSize(), 30);
  // Resizing keeps the requested name, so the result is still the same device font and not the
  // face that stands in for it.
  EXPECT_EQ(interface->fontWithSize(30)->fontName()->str(), ".HelveticaNeueInterface-Regular");
}

TEST(UIFont, SizesThatCannotBeDrawnBecomeTheSystemSize) {
  AutoreleasePool pool;
  // NaN compares false with everything, so a test such as size <= 0 would not catch it; it needs
  // its own case beside zero, negative and infinite sizes.
  for (double size : {0.0, -4.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(UIFont::systemFontOfSize(size)->pointSize(), UIFont::systemFontSize());
  }
  // Huge sizes are held at the largest, so Pango's integer units do not overflow.
  UIFont* huge = UIFont::systemFontOfSize(1e300);
  // Being finite and positive, 1e300 is clamped to the largest size, whereas infinity above falls
  // back to the system size.
  EXPECT_EQ(huge->pointSize(), UIFont::kLargestSize);
  // An overflow inside the metrics would show up as a negative or tiny height, so a rough lower
  // bound is enough.
  EXPECT_GT(huge->lineHeight(), UIFont::kLargestSize / 2);
}

TEST(UIFont, LineMetricsComeFromTheFaceAndScaleWithSize) {
  AutoreleasePool pool;
  UIFont* small = UIFont::systemFontOfSize(17);
  UIFont* large = UIFont::systemFontOfSize(34);
  EXPECT_GT(small->ascender(), 0);
  EXPECT_LT(small->descender(), 0);
  // The descender is negative, below the baseline, so subtracting it adds its depth to the
  // ascender. The half point leaves room for rounding.
  EXPECT_GE(small->lineHeight(), small->ascender() - small->descender() - 0.5);
  EXPECT_LT(small->lineHeight(), 2 * 17);
  // Going from 17 to 34 points doubles the metrics; the 0.1 allows for each size being rounded
  // separately.
  EXPECT_NEAR(large->ascender(), 2 * small->ascender(), 0.1);
  EXPECT_NEAR(large->lineHeight(), 2 * small->lineHeight(), 0.1);
}

}  // namespace
