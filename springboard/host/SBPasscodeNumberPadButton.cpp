#include "springboard/host/SBPasscodeNumberPadButton.h"

#include <cstring>

#include "render/TextPath.h"
#include "springboard/host/SBHostClasses.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UITextLayout.h"

namespace {

constexpr CGFloat kRingWidth = 1.5;
constexpr CGColor kRingColor{1, 1, 1, 0.95};
constexpr CGColor kLitColor{1, 1, 1, 0.9};
constexpr CGColor kGlyphColor{1, 1, 1, 1};
constexpr CGColor kHighlightedGlyphColor{0.15, 0.15, 0.2, 1};

}  // namespace

// --- TPRevealingRingView --------------------------------------------------------------

TPRevealingRingView::TPRevealingRingView()
    : fill_(CAShapeLayer::alloc()), outline_(CAShapeLayer::alloc()) {
  fill_->setFillColor(kLitColor);
  fill_->setOpacity(0);
  outline_->setFillColor(kCGColorClear);
  outline_->setStrokeColor(kRingColor);
  outline_->setLineWidth(kRingWidth);
  layer()->addSublayer(fill_.get());
  layer()->addSublayer(outline_.get());
  setUserInteractionEnabled(NO);
}

TPRevealingRingView* TPRevealingRingView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  updateOutline();
  return this;
}

UIBezierPath* TPRevealingRingView::_bezierPathForRectCornerRadius(CGRect rect,
                                                                  CGFloat cornerRadius) {
  if (CGRectIsEmpty(rect)) return UIBezierPath::bezierPath();
  return UIBezierPath::bezierPathWithRoundedRectCornerRadius(rect, cornerRadius);
}

void TPRevealingRingView::setRevealed(BOOL revealed) {
  revealed_ = revealed;
  fill_->setOpacity(revealed ? 1 : 0);
}

void TPRevealingRingView::layoutSubviews() { updateOutline(); }

void TPRevealingRingView::didMoveToSuperview() { updateOutline(); }

void TPRevealingRingView::updateOutline() {
  // The stroke is centred on the outline: inset by half its width to stay inside.
  CGRect b = bounds();
  CGRect rect = CGRectIsEmpty(b) ? CGRectZero : CGRectInset(b, kRingWidth / 2, kRingWidth / 2);
  if (CGRectIsNull(rect)) rect = CGRectZero;
  CGFloat radius = std::min(rect.size.width, rect.size.height) / 2;
  UIBezierPath* path =
      send<UIBezierPath*>(this, "_bezierPathForRect:cornerRadius:"_sel, rect, radius);
  CGPath* outline = path ? path->CGPath() : nullptr;
  for (CAShapeLayer* shape : {outline_.get(), fill_.get()}) {
    shape->setFrame(b);
    shape->setPath(outline);
  }
}

OBJC_IMPLEMENTATION(TPRevealingRingView, UIView) {
  cls.method<&TPRevealingRingView::initWithFrame>("initWithFrame:");
  cls.method<&TPRevealingRingView::_bezierPathForRectCornerRadius>(
      "_bezierPathForRect:cornerRadius:");
  cls.method<&TPRevealingRingView::revealed>("revealed");
  cls.method<&TPRevealingRingView::setRevealed>("setRevealed:");
}

// --- TPNumberPadButton --------------------------------------------------------------

const char* TPNumberPadButton::lettersForCharacter(const std::string& character) {
  static const char* const letters[] = {"",    "",    "ABC",  "DEF", "GHI",
                                        "JKL", "MNO", "PQRS", "TUV", "WXYZ"};
  if (character.size() != 1 || character[0] < '0' || character[0] > '9') return "";
  return letters[character[0] - '0'];
}

std::shared_ptr<CALayer> TPNumberPadButton::makeGlyph(bool highlighted) const {
  auto glyph = CAShapeLayer::alloc();
  glyph->setFrame(bounds());
  glyph->setFillColor(highlighted ? kHighlightedGlyphColor : kGlyphColor);
  const std::string& ch = character_ ? character_->str() : std::string();
  UITextParams digitText;
  digitText.font =
      UIFont::fontWithNameSize(NSString::stringWithUTF8String("HelveticaNeue-Thin"), 36);
  CGSize digitSize;
  auto digit = CGPathCreateWithText(ch, UITextStyleOf(digitText), &digitSize);
  const char* letters = lettersForCharacter(ch);
  UITextParams letterText;
  letterText.font = UIFont::fontWithNameSize(NSString::stringWithUTF8String("HelveticaNeue"), 9);
  CGSize letterSize;
  // Spaced out a little, as the device's letters are.
  std::string spaced;
  for (const char* c = letters; *c; ++c) {
    if (!spaced.empty()) spaced += "\u2009";
    spaced += *c;
  }
  auto letterPath = CGPathCreateWithText(spaced, UITextStyleOf(letterText), &letterSize);
  const CGFloat gap = spaced.empty() ? 0 : -2;
  const CGFloat total = digitSize.height + (spaced.empty() ? 0 : gap + letterSize.height);
  const CGFloat top = (kSize - total) / 2 + (spaced.empty() ? 0 : 1);
  digit->applyTransform(CGAffineTransformMakeTranslation((kSize - digitSize.width) / 2, top));
  letterPath->applyTransform(CGAffineTransformMakeTranslation((kSize - letterSize.width) / 2,
                                                              top + digitSize.height + gap));
  digit->addPath(letterPath.get());
  glyph->setPath(digit.get());
  return glyph;
}

TPNumberPadButton* TPNumberPadButton::initForCharacter(NSString* character) {
  UIView::initWithFrame(CGRectMake(0, 0, kSize, kSize));
  character_ = retain(character);
  setUserInteractionEnabled(NO);  // the number pad tracks the finger over its keys
  if (springboard::isHostClassAvailable("TPRevealingRingView")) {
    ring_ = TPRevealingRingView::alloc();
    ring_->initWithFrame(bounds());
    addSubview(ring_.get());
  }
  auto glyph = makeGlyph(false);
  auto highlighted = makeGlyph(true);
  send(this, "setGlyphLayer:"_sel, glyph.get());
  send(this, "setHighlightedGlyphLayer:"_sel, highlighted.get());
  return this;
}

void TPNumberPadButton::setGlyphLayer(CALayer* layer) {
  if (glyph_ && glyph_.get() != layer) glyph_->removeFromSuperlayer();
  glyph_ = retain(layer);
  if (glyph_) this->layer()->addSublayer(glyph_.get());
  showLook();
}

void TPNumberPadButton::setHighlightedGlyphLayer(CALayer* layer) {
  if (highlightedGlyph_ && highlightedGlyph_.get() != layer)
    highlightedGlyph_->removeFromSuperlayer();
  highlightedGlyph_ = retain(layer);
  if (highlightedGlyph_) this->layer()->addSublayer(highlightedGlyph_.get());
  showLook();
}

void TPNumberPadButton::setHighlighted(BOOL highlighted) {
  highlighted_ = highlighted;
  if (ring_) ring_->setRevealed(highlighted);
  showLook();
}

void TPNumberPadButton::showLook() {
  if (glyph_) glyph_->setOpacity(highlighted_ && highlightedGlyph_ ? 0 : 1);
  if (highlightedGlyph_) highlightedGlyph_->setOpacity(highlighted_ ? 1 : 0);
}

OBJC_IMPLEMENTATION(TPNumberPadButton, UIView) {
  cls.method<&TPNumberPadButton::initForCharacter>("initForCharacter:");
  cls.method<&TPNumberPadButton::stringCharacter>("stringCharacter");
  cls.method<&TPNumberPadButton::glyphLayer>("glyphLayer");
  cls.method<&TPNumberPadButton::setGlyphLayer>("setGlyphLayer:");
  cls.method<&TPNumberPadButton::highlightedGlyphLayer>("highlightedGlyphLayer");
  cls.method<&TPNumberPadButton::setHighlightedGlyphLayer>("setHighlightedGlyphLayer:");
  cls.method<&TPNumberPadButton::isHighlighted>("isHighlighted");
  cls.method<&TPNumberPadButton::setHighlighted>("setHighlighted:");
  cls.method<&TPNumberPadButton::revealingRingView>("revealingRingView");
}

OBJC_IMPLEMENTATION(SBPasscodeNumberPadButton, TPNumberPadButton) {}
