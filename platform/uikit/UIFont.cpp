/*
 * Turns a font name from the device into an installed face and wraps it, with a size, in a font
 * object. UIFontResolveName splits the name into family and style, asks fontconfig for a face and
 * remembers the answer; make() copies that answer into a UIFont. The size plays no part in the
 * lookup, so fontWithSize reuses the face as it is. Line metrics come from Pango on first request
 * and are then kept in the object. Neither the name cache nor the metrics take a lock, so
 * concurrent use needs one outside.
 */
#include "uikit/UIFont.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "uikit/UITextLayout.h"
#include "uikit/UITextLayout_p.h"

namespace {

// None means the family is not in the table below and has to be found under its own name.
enum class Generic { None, Sans, Serif, Mono };

// Dashes are kept, since they part family from style: "Helvetica Neue" becomes "helveticaneue".
// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// UTF-8 bytes can be in a plain char.
std::string folded(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A text shorter than the prefix is fine: substr stops at its end and the comparison fails.
bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The device's families, by their folded name or prefix, and the generic family of
// the face that stands in for them here.
Generic genericFamily(const std::string& family) {
  struct Entry {
    std::string_view prefix;
    Generic generic;
  };
  // No entry is a prefix of another, so their order does not matter; an added one that breaks this
  // has to stand after the longer name.
  static constexpr std::array<Entry, 30> table{{
      {"helvetica", Generic::Sans},    {"sfui", Generic::Sans},
      {"sfcompact", Generic::Sans},    {"sfpro", Generic::Sans},
      {"systemfont", Generic::Sans},   {"arial", Generic::Sans},
      {"avenir", Generic::Sans},       {"verdana", Generic::Sans},
      {"trebuchet", Generic::Sans},    {"gillsans", Generic::Sans},
      {"futura", Generic::Sans},       {"geneva", Generic::Sans},
      {"lucidagrande", Generic::Sans}, {"optima", Generic::Sans},
      {"kailasa", Generic::Sans},      {"applesdgothic", Generic::Sans},
      {"times", Generic::Serif},       {"georgia", Generic::Serif},
      {"palatino", Generic::Serif},    {"baskerville", Generic::Serif},
      {"didot", Generic::Serif},       {"hoefler", Generic::Serif},
      {"charter", Generic::Serif},     {"cochin", Generic::Serif},
      {"newyork", Generic::Serif},     {"courier", Generic::Mono},
      {"menlo", Generic::Mono},        {"monaco", Generic::Mono},
      {"sfmono", Generic::Mono},       {"americantypewriter", Generic::Mono},
  }};
  const std::string key = folded(family);
  for (const auto& e : table)
    if (startsWith(key, e.prefix)) return e.generic;
  return Generic::None;
}

// The defaults, regular and upright, are what a name without a style part gets.
struct Style {
  int weight = UIFont::kWeightRegular;
  bool italic = false;
};

// "BoldItalicMT", "CondensedBold", "UltraLight", "" → weight and slant.
Style parseStyle(const std::string& style) {
  const std::string s = folded(style);
  Style out;
  // Slant is read apart from weight, so "BoldItalicMT" gives both.
  out.italic = s.find("italic") != std::string::npos || s.find("oblique") != std::string::npos;
  struct Entry {
    std::string_view word;
    int weight;
  };
  // Longer words first, so "ultralight" is not read as "light" nor "semibold" as "bold".
  static constexpr std::array<Entry, 12> weights{{
      {"ultralight", UIFont::kWeightUltraLight},
      {"extralight", UIFont::kWeightUltraLight},
      {"thin", UIFont::kWeightThin},
      {"light", UIFont::kWeightLight},
      {"medium", UIFont::kWeightMedium},
      {"semibold", UIFont::kWeightSemibold},
      {"demibold", UIFont::kWeightSemibold},
      {"extrabold", UIFont::kWeightHeavy},
      {"heavy", UIFont::kWeightHeavy},
      {"black", UIFont::kWeightBlack},
      {"bold", UIFont::kWeightBold},
      {"regular", UIFont::kWeightRegular},
  }};
  // The first word found wins, and a style with none of them, such as "Condensed", stays regular.
  // The array size has to equal the number of entries: a spare one would hold an empty word, which
  // is found in any text, and a weight of 0.
  for (const auto& e : weights) {
    if (s.find(e.word) != std::string::npos) {
      out.weight = e.weight;
      break;
    }
  }
  return out;
}

// "HelveticaNeueInterface" → "Helvetica Neue Interface"; "SFUIText" → "SFUI Text".
std::string spacedFamily(const std::string& family) {
  std::string out;
  for (std::size_t i = 0; i < family.size(); ++i) {
    const auto c = static_cast<unsigned char>(family[i]);
    // A capital opens a new word after a small letter, or after another capital when a small
    // letter follows. In "TimesNewRomanPS" the P follows "n" and gets a space, but the S ends the
    // name after a capital and does not, giving "Times New Roman PS".
    if (i > 0 && std::isupper(c)) {
      const auto prev = static_cast<unsigned char>(family[i - 1]);
      const bool nextLower =
          i + 1 < family.size() && std::islower(static_cast<unsigned char>(family[i + 1]));
      if (std::islower(prev) || (std::isupper(prev) && nextLower)) out += ' ';
    }
    out += static_cast<char>(c);
  }
  return out;
}

FcConfig* fontConfig() {
  // Pango uses the same current configuration, so both see the same faces.
  static FcConfig* const config = [] {
    // The pointer is fetched once and belongs to fontconfig, so nothing here destroys it. If the
    // current configuration were replaced later, this would still hold the first one.
    FcInit();
    return FcConfigGetCurrent();
  }();
  return config;
}

// The installed family fontconfig picks for a family, weight and slant.
std::string matchFamily(const std::string& family, const Style& style) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Fontconfig has its own weight scale, on which OpenType 400 is 80, so the number cannot be
  // passed as it is.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(style.weight));
  FcPatternAddInteger(pattern, FC_SLANT, style.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Both substitutions have to run before the match: the first applies the configured aliases,
  // which turn a name like "sans-serif" into real families, and the second fills in properties
  // left unset.
  FcConfigSubstitute(fontConfig(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Returns the nearest face even when the family is not installed, so a caller that wants that
  // very family has to compare the name it gets back.
  FcPattern* match = FcFontMatch(fontConfig(), pattern, &result);
  std::string found;
  FcChar8* name = nullptr;
  // The name points into the match, so it is copied before the match is destroyed.
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
    found = reinterpret_cast<const char*>(name);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return found;
}

// Family names compare without case, blanks or underscores: "DejaVuSans" is "DejaVu Sans".
bool sameFamily(const std::string& a, const std::string& b) { return folded(a) == folded(b); }

// Early returns leave the face as not found. For ".SFUIText-Semibold" the dot is dropped, the
// family "SFUIText" is in the table as sans, the style gives semibold, and the face is what
// fontconfig picks for "sans-serif" at that weight, under the device family ".SFUI Text".
UIFontFace resolveUncached(const std::string& deviceName) {
  UIFontFace face;
  std::string bare = deviceName;
  if (!bare.empty() && bare[0] == '.') bare.erase(0, 1);
  if (bare.empty()) return face;
  // Splits at the last dash, so a family may hold one itself: "A-B-Bold" is the family "A-B" in
  // bold.
  const std::size_t dash = bare.rfind('-');
  std::string family = dash == std::string::npos ? bare : bare.substr(0, dash);
  const std::string styleText = dash == std::string::npos ? "" : bare.substr(dash + 1);
  Style style = parseStyle(styleText);
  if (family.empty()) return face;

  const std::string dot = deviceName[0] == '.' ? "." : "";
  const Generic generic = genericFamily(family);
  std::string installed;
  // A family in the table goes straight to its generic name, even if a font of its own name is
  // installed.
  if (generic != Generic::None) {
    const char* name = generic == Generic::Sans    ? "sans-serif"
                       : generic == Generic::Serif ? "serif"
                                                   : "monospace";
    installed = matchFamily(name, style);
    face.deviceFamily = dot + spacedFamily(family);
  } else {
    // An installed family by its own name ("DejaVu Sans"), or with a style after a
    // dash ("DejaVu Sans-Bold"); the whole name is tried first, as a family name may
    // itself hold a dash.
    std::string candidate = matchFamily(deviceName, Style{});
    if (!candidate.empty() && sameFamily(candidate, deviceName)) {
      // The dash was part of the family name, so the style read from the text after it is dropped.
      style = Style{};
    } else {
      candidate = matchFamily(family, style);
      // Turns down the substitute fontconfig offers for an unknown family, so that the name counts
      // as not found.
      if (candidate.empty() || !sameFamily(candidate, family)) return face;
    }
    installed = matchFamily(candidate, style);
    // Takes the installed spelling, so "DejaVuSans" reports "DejaVu Sans".
    face.deviceFamily = candidate;
  }
  if (installed.empty()) return face;
  face.found = true;
  face.installedFamily = installed;
  face.weight = style.weight;
  face.italic = style.italic;
  return face;
}

// Zero, negative, NaN and infinite sizes fall back to the system size; anything above the largest
// size is cut to it.
double validSize(double size) {
  if (!(std::isfinite(size) && size > 0)) return UIFont::systemFontSize();
  return std::min(size, UIFont::kLargestSize);
}

}  // namespace

UIFontFace UIFontResolveName(const std::string& deviceName) {
  // Matching costs a fontconfig query; names repeat, so each is resolved once.
  static std::map<std::string, UIFontFace> cache;
  auto found = cache.find(deviceName);
  if (found != cache.end()) return found->second;
  // Failures are stored too, so a font installed after its name was first asked for is not noticed
  // while the process runs.
  return cache.emplace(deviceName, resolveUncached(deviceName)).first->second;
}

// Keeps the name as it was asked for, not that of the face standing in, so fontName() gives back
// what the caller passed.
UIFont* UIFont::make(const std::string& name, const UIFontFace& face, double fontSize) {
  auto font = alloc();
  font->name_ = NSString::string(name);
  font->deviceFamily_ = NSString::string(face.deviceFamily);
  font->installedFamily_ = face.installedFamily;
  font->weight_ = face.weight;
  font->italic_ = face.italic;
  font->pointSize_ = validSize(fontSize);
  return autorelease(std::move(font));
}

UIFont* UIFont::fontWithNameSize(NSString* fontName, double fontSize) {
  if (!fontName) return nullptr;
  const UIFontFace face = UIFontResolveName(fontName->str());
  if (!face.found) return nullptr;
  return make(fontName->str(), face, fontSize);
}

// Does not test face.found, unlike fontWithNameSize: the caller gets an object even when nothing
// matched, with no installed family in it.
UIFont* UIFont::systemFontOfSize(double fontSize) {
  static const std::string name = ".SFUIText";
  return make(name, UIFontResolveName(name), fontSize);
}

UIFont* UIFont::boldSystemFontOfSize(double fontSize) {
  static const std::string name = ".SFUIText-Semibold";
  return make(name, UIFontResolveName(name), fontSize);
}

// Shares the name strings and leaves out the line metrics, which depend on the size and are
// measured anew for the copy.
UIFont* UIFont::fontWithSize(double fontSize) const {
  auto font = alloc();
  font->name_ = name_;
  font->deviceFamily_ = deviceFamily_;
  font->installedFamily_ = installedFamily_;
  font->weight_ = weight_;
  font->italic_ = italic_;
  font->pointSize_ = validSize(fontSize);
  return autorelease(std::move(font));
}

NSString* UIFont::fontName() const { return name_.get(); }
NSString* UIFont::familyName() const { return deviceFamily_.get(); }

void UIFont::measureLineMetrics() const {
  if (measured_) return;
  PangoFontDescription* desc = UIFontCreatePangoDescription(this);
  PangoFontMetrics* metrics = pango_context_get_metrics(UITextMeasuringContext(), desc, nullptr);
  // Pango counts in units of 1/1024, so 12288 is 12.0. It gives the descent as a positive
  // distance, which is negated below to put the descender under the baseline.
  ascender_ = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
  descender_ = -pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
  pango_font_metrics_unref(metrics);
  pango_font_description_free(desc);
  // A line's logical height as the layout measures it, so one-line labels agree.
  lineHeight_ = UITextMeasure("X", UITextParams{this}).height;
  // Set last, once all three values are there. Until then a call to ascender(), descender() or
  // lineHeight() from within the measuring would start it again without end.
  measured_ = true;
}

double UIFont::ascender() const {
  measureLineMetrics();
  return ascender_;
}

double UIFont::descender() const {
  measureLineMetrics();
  return descender_;
}

double UIFont::lineHeight() const {
  measureLineMetrics();
  return lineHeight_;
}

// Pango allocates the text, so it is copied and then released with g_free.
std::string UIFont::pangoDescription() const {
  PangoFontDescription* desc = UIFontCreatePangoDescription(this);
  char* text = pango_font_description_to_string(desc);
  std::string out = text;
  g_free(text);
  pango_font_description_free(desc);
  return out;
}

// The name alone decides the face, so name and size are enough. Sizes are compared after
// validSize, so a font asked for at size 0 equals the same one at the system size.
BOOL UIFont::isEqual(id other) const {
  const auto* f = objc_cast<const UIFont>(other);
  if (!f) return NO;
  return f->name_->str() == name_->str() && f->pointSize_ == pointSize_;
}

std::string UIFont::description() const {
  char size[32];
  std::snprintf(size, sizeof size, "%gpt", pointSize_);
  return "<UIFont " + name_->str() + " " + size + " → " + installedFamily_ + ">";
}

// Callers through the runtime know only these selector strings, so a C++ method can be renamed
// freely while its string stays.
OBJC_IMPLEMENTATION(UIFont, NSObject) {
  cls.classMethod<&UIFont::fontWithNameSize>("fontWithName:size:");
  cls.classMethod<&UIFont::systemFontOfSize>("systemFontOfSize:");
  cls.classMethod<&UIFont::boldSystemFontOfSize>("boldSystemFontOfSize:");
  cls.classMethod<&UIFont::systemFontSize>("systemFontSize");
  cls.classMethod<&UIFont::labelFontSize>("labelFontSize");
  cls.method<&UIFont::fontWithSize>("fontWithSize:");
  cls.method<&UIFont::fontName>("fontName");
  cls.method<&UIFont::familyName>("familyName");
  cls.method<&UIFont::pointSize>("pointSize");
  cls.method<&UIFont::ascender>("ascender");
  cls.method<&UIFont::descender>("descender");
  cls.method<&UIFont::lineHeight>("lineHeight");
  cls.method<&UIFont::isEqual>("isEqual:");
}
OBJC_REGISTER(UIFont);
