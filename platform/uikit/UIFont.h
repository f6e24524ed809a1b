// UIFont: a device font name and a point size, resolved to a face installed here.
//
// Device names ("HelveticaNeue-Light", ".HelveticaNeueInterface-Regular", ".SFUIText")
// are split into a family and a style. Families of the device's sans, serif and
// monospaced groups are matched through fontconfig to the installed face of the
// generic family ("sans-serif", "serif", "monospace") with the style's weight and
// slant; a name that is already an installed family is used as it stands. Any other
// name gives nil, as on the device. A size that is not a positive finite number
// becomes systemFontSize(); one above kLargestSize is held there, so that Pango's
// integer sizes cannot overflow.
#pragma once

#include <string>

#include "foundation/NSString.h"
#include "objc/runtime.h"

struct UIFontFace;

class UIFont : public NSObject {
  OBJC_INTERFACE(UIFont)
 public:
  // Weights on the OpenType scale: 100 thin … 400 regular … 700 bold … 900 black.
  static constexpr int kWeightUltraLight = 100;
  static constexpr int kWeightThin = 200;
  static constexpr int kWeightLight = 300;
  static constexpr int kWeightRegular = 400;
  static constexpr int kWeightMedium = 500;
  static constexpr int kWeightSemibold = 600;
  static constexpr int kWeightBold = 700;
  static constexpr int kWeightHeavy = 800;
  static constexpr int kWeightBlack = 900;

  static constexpr double kLargestSize = 10000;

  static UIFont* fontWithNameSize(NSString* fontName, double fontSize);
  static UIFont* systemFontOfSize(double fontSize);
  static UIFont* boldSystemFontOfSize(double fontSize);
  static double systemFontSize() { return 14.0; }
  static double labelFontSize() { return 17.0; }

  // The same face at another size.
  UIFont* fontWithSize(double fontSize) const;

  NSString* fontName() const;    // the name it was asked for
  NSString* familyName() const;  // the device family (".Helvetica Neue Interface")
  double pointSize() const { return pointSize_; }

  // Line metrics of the installed face at this size, in points, as Pango measures them.
  double ascender() const;   // above the baseline, positive
  double descender() const;  // below the baseline, negative as on the device
  double lineHeight() const;

  // The face it resolved to, which drawing and measuring both use.
  const std::string& installedFamily() const { return installedFamily_; }
  int weight() const { return weight_; }  // the requested OpenType weight
  bool italic() const { return italic_; }
  // "DejaVu Sans Bold Italic 17px"-style text for pango_font_description_from_string:
  // the installed family, the requested weight and slant, and an absolute size.
  std::string pangoDescription() const;

  BOOL isEqual(id other) const;
  std::string description() const override;

 private:
  static UIFont* make(const std::string& name, const UIFontFace& face, double fontSize);
  std::shared_ptr<NSString> name_;
  std::shared_ptr<NSString> deviceFamily_;
  std::string installedFamily_;
  double pointSize_ = 0;
  int weight_ = kWeightRegular;
  bool italic_ = false;
  mutable bool measured_ = false;
  mutable double ascender_ = 0, descender_ = 0, lineHeight_ = 0;
  void measureLineMetrics() const;
};

// How a device font name resolves, without making a font.
struct UIFontFace {
  bool found = false;
  std::string deviceFamily;     // ".Helvetica Neue Interface"
  std::string installedFamily;  // what fontconfig matched, e.g. "DejaVu Sans"
  int weight = UIFont::kWeightRegular;
  bool italic = false;
};
UIFontFace UIFontResolveName(const std::string& deviceName);
