// CALayerText: a block of text a layer shows as its contents, as a label sets it.
//
// The text is laid out (CATextLayout) within the layer's bounds, wrapping at their
// width when it may take more than one line, the block centred vertically and each
// line placed horizontally by the alignment. Immutable: a change of the text or its
// look is a new record. The stand-in's own: the plug-in may not use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/CGColor.h"
#include "objc/runtime.h"
#include "quartz/CATextLayout.h"

class KORAVEL_STAND_IN_ONLY CALayerText : public NSObject {
  OBJC_INTERFACE(CALayerText)
 public:
  static std::shared_ptr<CALayerText> textWithString(std::string utf8, CATextFont font,
                                                     CGColor color, NSTextAlignment alignment,
                                                     NSInteger numberOfLines);

  const std::string& string() const { return string_; }
  const CATextFont& font() const { return font_; }
  CGColor color() const { return color_; }
  NSTextAlignment alignment() const { return alignment_; }
  NSInteger numberOfLines() const { return numberOfLines_; }
  // How the text is laid out in bounds `width` points wide.
  CATextStyle styleForWidth(double width) const;
  // The same for records of equal values, and (but for a hash's chance) different
  // otherwise.
  std::uint64_t lookHash() const { return lookHash_; }

 private:
  std::string string_;
  CATextFont font_;
  CGColor color_{};
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  NSInteger numberOfLines_ = 1;
  std::uint64_t lookHash_ = 0;
};
