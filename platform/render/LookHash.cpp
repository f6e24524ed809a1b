#include "render/LookHash.h"

#include "graphics/CGImage.h"
#include "quartz/CGPath.h"

LookHash& LookHash::add(const CGPath& path) {
  add(std::uint64_t(path.elements().size()));
  for (const CGPathElement& e : path.elements()) {
    add(std::uint64_t(e.type));
    for (const CGPoint& p : e.points) add(p.x).add(p.y);
    add(e.arc.center.x).add(e.arc.center.y).add(e.arc.radius).add(e.arc.startAngle);
    add(e.arc.endAngle);
  }
  return *this;
}

LookHash& LookHash::add(const CGImage* image) {
  add(static_cast<const void*>(image));
  if (image)
    add(std::uint64_t(image->width()))
        .add(std::uint64_t(image->height()))
        .add(static_cast<const void*>(image->pixelData()));
  return *this;
}
