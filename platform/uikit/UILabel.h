// UILabel: one block of text in a font and a colour.
//
// Defaults as on the device: no text, the system font at 17 points, black text, one
// line, no user interaction; the alignment is natural on systems from 9.0 on and left
// before (read from UIDevice when the label is made).
//
// "text" and "font" are observable: each setter call, changed value or not, reports
// didChangeValueForKey after storing, with the new value. Setting a nil font restores
// the default font; a nil colour restores black.
//
// sizeThatFits: measures with Pango through UITextLayout, as drawing does: a one-line
// label answers its natural text width, rounded up to whole points, whatever size it is
// offered; with numberOfLines 0 or above 1 the text wraps at the offered width (when
// positive). A label without text fits in 0 × 0.
//
// What the label shows goes to its layer as a CALayerText (its contents), set again on
// every change, so that drawing reads the layer alone.
#pragma once

#include <memory>

#include "foundation/NSString.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UITextLayout.h"
#include "uikit/UIView.h"

class UILabel : public UIView {
  OBJC_INTERFACE(UILabel)
 public:
  UILabel();

  NSString* text() const { return text_.get(); }
  void setText(NSString* text);
  UIFont* font() const { return font_.get(); }
  void setFont(UIFont* font);
  UIColor* textColor() const { return textColor_.get(); }
  void setTextColor(UIColor* color);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment alignment);
  NSInteger numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(NSInteger lines);

  CGSize sizeThatFits(CGSize size) const override;
  CGSize intrinsicContentSize() const override;

  // What a drawer lays out for this label within `width` (its bounds' width).
  UITextParams textParams(CGFloat width) const;

 private:
  std::shared_ptr<NSString> text_;
  std::shared_ptr<UIFont> font_;
  std::shared_ptr<UIColor> textColor_;
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  NSInteger numberOfLines_ = 1;
  void updateLayerText();
};
