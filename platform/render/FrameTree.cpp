#include "render/FrameTree.h"

#include <cmath>

#include "foundation/Clock.h"
#include "graphics/CGImage.h"
#include "quartz/CALayer.h"
#include "quartz/CALayerText.h"
#include "quartz/CAShapeLayer.h"
#include "render/CairoGeometry.h"
#include "render/ContentPainter.h"
#include "render/DamageTracker.h"
#include "render/LookHash.h"
#include "render/RasterCache.h"

CGAffineTransform layerGeometry(const CALayer& p) {
  CGRect b = p.bounds();
  CGPoint anchor = p.anchorPoint(), position = p.position();
  CGAffineTransform toAnchor = CGAffineTransformMakeTranslation(
      -b.origin.x - anchor.x * b.size.width, -b.origin.y - anchor.y * b.size.height);
  CGAffineTransform t = CGAffineTransformConcat(toAnchor, p.transform());
  return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(position.x, position.y));
}

namespace {

// An opaque shape layer without sublayers, as masks usually are, masks by clipping
// to its path; anything else is drawn as an alpha mask.
bool masksByClipping(const CALayer& mask, const CALayer& shown) {
  auto* shape = objc_cast<const CAShapeLayer>(&shown);
  return shape && shape->path() && mask.sublayers().empty() && !mask.mask() &&
         !shown.masksToBounds() && shown.opacity() >= 1 && shape->fillColor().a >= 1 &&
         shape->strokeColor().a <= 0 && shown.backgroundColor().a <= 0;
}

}  // namespace

bool FrameScan::scanRoot(FrameNode& root, CALayer* layer, const cairo_matrix_t& device,
                         const PixelBox& picture) {
  animating_ = false;
  held_.clear();
  nextOrder_ = 0;
  return scan(root, layer, Place{device, 0, 0, picture, picture, picture, true, true});
}

bool FrameScan::scan(FrameNode& n, CALayer* model, Place at) {
  PixelBox& clip = at.clip;
  PixelBox& reach = at.reach;
  PixelBox& inner = at.inner;
  n.model = model;
  n.order = n.orderEnd = nextOrder_++;
  held_.insert(model);
  n.shown = model->makePresentationLayer();
  const CALayer& p = *n.shown;
  if (model->hasAnimationsRunningAtTime(Clock::now())) animating_ = true;
  if (p.hidden() || !(p.opacity() > 0)) return false;
  CGAffineTransform place = layerGeometry(p);
  if (at.isRoot) {
    CGRect b = p.bounds();
    place = CGAffineTransformMakeTranslation(-b.origin.x, -b.origin.y);
  }
  if (!invertible(place)) return false;
  n.place = toCairo(place);
  cairo_matrix_t m;
  cairo_matrix_multiply(&m, &n.place, &at.parent);

  LookHash frame;  // what this layer passes on to what it holds
  frame.add(at.chain).add(static_cast<const void*>(model)).add(at.index).add(m);
  frame.add(p.opacity());

  if (CALayer* mask = model->mask()) {
    n.maskShown = mask->makePresentationLayer();
    if (mask->hasAnimationsRunningAtTime(Clock::now())) animating_ = true;
    if (n.maskShown->hidden() || !(n.maskShown->opacity() > 0)) return false;
    n.clipMask = masksByClipping(*mask, *n.maskShown);
    n.alphaMask = !n.clipMask;
    if (n.clipMask) {
      CGAffineTransform maskPlace = layerGeometry(*n.maskShown);
      if (!invertible(maskPlace)) return false;
      cairo_matrix_t mm = toCairo(maskPlace), maskToDevice;
      cairo_matrix_multiply(&maskToDevice, &mm, &m);
      auto* shape = static_cast<const CAShapeLayer*>(n.maskShown.get());
      const PixelBox outline = deviceBox(maskToDevice, shape->path()->boundingBox());
      clip = clip.intersected(outline);
      frame.add(maskToDevice);
      if (!model->sublayers().empty())
        n.maskCoverage =
            rasters_.maskRaster(model, maskToDevice, *shape, at.record ? &damage_ : nullptr);
      n.rasterMask = n.maskCoverage != nullptr;
      if (n.rasterMask) {
        // A changed outline is damage where the coverage changed, not a change of
        // what the layer holds.
        frame.add(std::uint64_t(20));
      } else {
        frame.add(*shape->path());
        frame.add(std::uint64_t(shape->usesEvenOddFillRule()));
        reach = reach.intersected(outline);
      }
    } else {
      n.mask = std::make_unique<FrameNode>();
      Place inMask{m, 0, 0, clip, clip, {}, false, false};
      if (!scan(*n.mask, mask, inMask)) return false;
      frame.add(n.mask->subtreeHash);
    }
  }

  const CGRect b = p.bounds();
  if (p.masksToBounds()) {
    clip = clip.intersected(deviceBox(m, b));
    reach = reach.intersected(deviceBox(m, b));
    inner = p.cornerRadius() > 0 ? PixelBox{} : inner.intersected(innerDeviceBox(m, b));
    frame.add(b).add(p.cornerRadius());
  }

  // What the layer draws itself.
  LookHash look = frame;
  CGRect ownBox = CGRectNull;
  int draws = 0;
  auto adds = [&](CGRect r) {
    ownBox = CGRectUnion(ownBox, r);
    ++draws;
  };
  if (p.backgroundColor().a > 0) {
    look.add(std::uint64_t(10)).add(b).add(p.cornerRadius()).add(p.backgroundColor());
    adds(b);
  }
  if (auto* image = objc_cast<CGImage>(p.contents())) {
    const CGRect r = ContentPainter::imageRect(p, *image);
    look.add(ContentPainter::imageLook(*image, r).value);
    adds(r);
    // An opaque image drawn upright at full strength, as the one thing the layer draws,
    // replaces what lies under the pixels wholly inside its rectangle: every filter's
    // weights sum to one, and the edge is padded, so each of them is opaque.
    if (draws == 1 && p.opacity() >= 1 && image->isOpaque())
      n.replaces = innerDeviceBox(m, r).intersected(inner);
  } else if (auto* text = objc_cast<CALayerText>(p.contents())) {
    ContentPainter::TextLook l = ContentPainter::textLook(*text, b);
    if (l.draws) {
      look.add(l.key.value);
      adds(painter_.textInk(*text, l, b));
    }
  }
  if (auto* shape = objc_cast<const CAShapeLayer>(&p)) {
    ContentPainter::ShapeLook s = ContentPainter::shapeLook(*shape);
    if (s.fills || s.strokes) {
      look.add(s.key.value);
      ownBox = CGRectUnion(ownBox, s.box);
      draws += int(s.fills) + int(s.strokes);
    }
  }
  if (p.borderWidth() > 0 && p.borderColor().a > 0) {
    look.add(std::uint64_t(13)).add(b).add(p.borderWidth()).add(p.borderColor());
    look.add(p.cornerRadius());
    adds(b);
  }

  const PixelBox drawn = CGRectIsNull(ownBox) ? PixelBox{} : deviceBox(m, ownBox);
  const PixelBox own = drawn.intersected(clip);
  n.subtree = own;
  LookHash subtreeHash = look;
  const auto& subs = model->sublayers();
  n.children.reserve(subs.size());
  for (std::size_t i = 0; i < subs.size(); ++i) {
    n.children.emplace_back();
    Place inside{m, frame.value, i, clip, reach, inner, false, at.record};
    if (!scan(n.children.back(), subs[i].get(), inside)) {
      n.children.pop_back();
      continue;
    }
    n.subtree = n.subtree.united(n.children.back().subtree);
    subtreeHash.add(n.children.back().subtreeHash);
  }
  n.subtreeHash = subtreeHash.value;
  n.orderEnd = nextOrder_;
  n.look = look.value;
  n.drawsOwn = !own.empty();
  // A background, border or shape drawn with the image: the image alone no longer
  // says what the layer leaves in its pixels.
  if (draws != 1 || objc_cast<const CAShapeLayer>(&p)) n.replaces = {};
  n.foldOpacity = p.opacity() < 1 && !n.alphaMask && n.children.empty() && draws <= 1;
  if (at.record && !own.empty()) damage_.record(model, look.value, drawn.intersected(reach));
  return !n.subtree.empty();
}
