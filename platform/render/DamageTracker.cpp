#include "render/DamageTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void DamageTracker::beginFrame() {
  seenBefore_.swap(seen_);
  seen_.clear();
  changed_.clear();
}

bool DamageTracker::sameAsLastFrame(const CALayer* layer) const {
  auto now = seen_.find(layer), before = seenBefore_.find(layer);
  if (now == seen_.end() || before == seenBefore_.end())
    return now == seen_.end() && before == seenBefore_.end();
  return now->second.look == before->second.look && now->second.box == before->second.box;
}

std::vector<PixelBox> DamageTracker::damageSinceLastFrame(const PixelBox& picture) const {
  std::vector<PixelBox> boxes;
  auto add = [&](const PixelBox& b) {
    PixelBox in = b.intersected(picture);
    if (!in.empty()) boxes.push_back(in);
  };
  for (const auto& [layer, now] : seen_) {
    auto before = seenBefore_.find(layer);
    if (before == seenBefore_.end()) {
      add(now.box);
    } else if (before->second.look != now.look || !(before->second.box == now.box)) {
      add(now.box);
      add(before->second.box);
    }
  }
  for (const auto& [layer, before] : seenBefore_)
    if (!seen_.count(layer)) add(before.box);
  for (const PixelBox& b : changed_) add(b);
  auto area = [](const PixelBox& b) { return double(b.x1 - b.x0) * double(b.y1 - b.y0); };
  for (bool merged = true; merged && boxes.size() > 1;) {
    merged = false;
    // The pair whose union adds the least area beyond what the two cover.
    double best = INFINITY;
    std::size_t bi = 0, bj = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const PixelBox both = boxes[i].intersected(boxes[j]);
        const double added =
            area(boxes[i].united(boxes[j])) - area(boxes[i]) - area(boxes[j]) + area(both);
        if (added < best) best = added, bi = i, bj = j;
      }
    const PixelBox u = boxes[bi].united(boxes[bj]);
    if (best <= 0.25 * area(u) || boxes.size() > kMaxBoxes) {
      boxes[bi] = u;
      boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bj));
      merged = true;
    }
  }
  return boxes;
}

void DamageTracker::addCoverageChanges(cairo_surface_t* before, const PixelBox& was,
                                       cairo_surface_t* after, const PixelBox& now) {
  const unsigned char* a = cairo_image_surface_get_data(before);
  const unsigned char* c = cairo_image_surface_get_data(after);
  const int as = cairo_image_surface_get_stride(before);
  const int cs = cairo_image_surface_get_stride(after);
  auto at = [](const unsigned char* data, int stride, const PixelBox& box, int x, int y) {
    return x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1
               ? data[static_cast<std::ptrdiff_t>(y - box.y0) * stride + (x - box.x0)]
               : 0;
  };
  const PixelBox all = was.united(now), both = was.intersected(now);
  constexpr int kTile = 32;
  const int tiles = (all.x1 - all.x0 + kTile - 1) / kTile;
  std::vector<char> dirty(static_cast<std::size_t>(tiles));
  for (int top = all.y0; top < all.y1; top += kTile) {
    const int bottom = std::min(top + kTile, all.y1);
    std::fill(dirty.begin(), dirty.end(), 0);
    for (int y = top; y < bottom; ++y) {
      // Most rows are the same all along the part the two rasters share.
      if (y >= both.y0 && y < both.y1 && both.x0 == all.x0 && both.x1 == all.x1 &&
          std::memcmp(a + static_cast<std::ptrdiff_t>(y - was.y0) * as + (all.x0 - was.x0),
                      c + static_cast<std::ptrdiff_t>(y - now.y0) * cs + (all.x0 - now.x0),
                      static_cast<std::size_t>(all.x1 - all.x0)) == 0)
        continue;
      for (int t = 0; t < tiles; ++t) {
        if (dirty[static_cast<std::size_t>(t)]) continue;
        const int x0 = all.x0 + t * kTile, x1 = std::min(x0 + kTile, all.x1);
        bool differs = false;
        if (y >= both.y0 && y < both.y1 && x0 >= both.x0 && x1 <= both.x1) {
          differs = std::memcmp(a + static_cast<std::ptrdiff_t>(y - was.y0) * as + (x0 - was.x0),
                                c + static_cast<std::ptrdiff_t>(y - now.y0) * cs + (x0 - now.x0),
                                static_cast<std::size_t>(x1 - x0)) != 0;
        } else {
          for (int x = x0; x < x1 && !differs; ++x)
            differs = at(a, as, was, x, y) != at(c, cs, now, x, y);
        }
        dirty[static_cast<std::size_t>(t)] = differs;
      }
    }
    for (int t = 0; t < tiles;) {
      if (!dirty[static_cast<std::size_t>(t)]) {
        ++t;
        continue;
      }
      const int first = t;
      while (t < tiles && dirty[static_cast<std::size_t>(t)]) ++t;
      changed_.push_back(
          {all.x0 + first * kTile, top, std::min(all.x0 + t * kTile, all.x1), bottom});
    }
  }
}
