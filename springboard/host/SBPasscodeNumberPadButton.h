// The keys of the passcode keypad and the ring drawn round each of them.
//
// A key shows its character with a glyph layer and, while held down, a highlighted
// glyph layer; both are installed at construction through the runtime
// ("setGlyphLayer:", "setHighlightedGlyphLayer:"), so a replacement of either method
// sees every layer a key installs. The key switches between its two looks with the
// layers' opacity and never touches their hidden flags, which stay whatever the
// installer left them at.
//
// The ring's outline comes from "_bezierPathForRect:cornerRadius:", sent through the
// runtime each time the ring is laid out or moves to a new superview; an empty
// rectangle gives an empty outline, which draws nothing.
#pragma once

#include <memory>

#include "foundation/NSString.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/UIBezierPath.h"
#include "uikit/UIView.h"

class TPRevealingRingView : public UIView {
  OBJC_INTERFACE(TPRevealingRingView)
 public:
  TPRevealingRingView();
  TPRevealingRingView* initWithFrame(CGRect frame);

  // A rounded rectangle of the radius (a circle for half the side); an empty path for
  // an empty rectangle. Autoreleased.
  UIBezierPath* _bezierPathForRectCornerRadius(CGRect rect, CGFloat cornerRadius);

  // Revealed: the ring's inside is lit, as while its key is held down.
  BOOL revealed() const { return revealed_; }
  void setRevealed(BOOL revealed);

  CAShapeLayer* outlineLayer() const { return outline_.get(); }
  CAShapeLayer* fillLayer() const { return fill_.get(); }

  void layoutSubviews() override;
  void didMoveToSuperview() override;

 private:
  void updateOutline();
  std::shared_ptr<CAShapeLayer> fill_;
  std::shared_ptr<CAShapeLayer> outline_;
  BOOL revealed_ = NO;
};

// A digit key, with its character, glyphs and (when the ring class exists) a ring.
class TPNumberPadButton : public UIView {
  OBJC_INTERFACE(TPNumberPadButton)
 public:
  static constexpr CGFloat kSize = 75;

  TPNumberPadButton* initForCharacter(NSString* character);

  // The text the key types: "0" … "9".
  NSString* stringCharacter() const { return character_.get(); }
  // The letters shown under the digit ("ABC" for 2), empty for 1 and 0.
  static const char* lettersForCharacter(const std::string& character);

  CALayer* glyphLayer() const { return glyph_.get(); }
  void setGlyphLayer(CALayer* layer);
  CALayer* highlightedGlyphLayer() const { return highlightedGlyph_.get(); }
  void setHighlightedGlyphLayer(CALayer* layer);

  BOOL isHighlighted() const { return highlighted_; }
  void setHighlighted(BOOL highlighted);

  // The ring, or nil when the ring class is left out.
  TPRevealingRingView* revealingRingView() const { return ring_.get(); }

 private:
  void showLook();
  std::shared_ptr<CALayer> makeGlyph(bool highlighted) const;

  std::shared_ptr<NSString> character_;
  std::shared_ptr<CALayer> glyph_;
  std::shared_ptr<CALayer> highlightedGlyph_;
  std::shared_ptr<TPRevealingRingView> ring_;
  BOOL highlighted_ = NO;
};

// The lock screen's digit key.
class SBPasscodeNumberPadButton : public TPNumberPadButton {
  OBJC_INTERFACE(SBPasscodeNumberPadButton)
};
