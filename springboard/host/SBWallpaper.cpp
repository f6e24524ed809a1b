#include "springboard/host/SBWallpaper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "springboard/host/SBHostClasses.h"

namespace {

struct Float4 {
  float a, r, g, b;
};

// Where pixel (x, y) of an image `width` pixels wide sits in its row-major pixels; the
// arguments are never negative.
std::size_t pixelOffset(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// sRGB channel values (0 to 1) to linear light and back.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toEncoded(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

struct Linear {
  double r, g, b;
  double luminance() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
};

// Every channel byte as linear light.
const std::array<double, 256> kLinearOfByte = [] {
  std::array<double, 256> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = toLinear(static_cast<double>(i) / 255);
  return t;
}();

// A channel byte as linear light, from the table.
double linearOfByte(std::uint32_t byte) { return kLinearOfByte[byte & 0xff]; }

// An opaque or premultiplied pixel as the linear light it shows over black.
Linear linearOf(std::uint32_t p) {
  return {linearOfByte(p >> 16), linearOfByte(p >> 8), linearOfByte(p)};
}

// The channel byte of linear light whose square root is i / kRootSteps, for every i:
// fine steps where the encoding is steep, within a fifth of a level everywhere.
constexpr int kRootSteps = 4096;
const std::array<std::uint8_t, kRootSteps + 1> kByteOfRoot = [] {
  std::array<std::uint8_t, kRootSteps + 1> t{};
  for (int i = 0; i <= kRootSteps; ++i) {
    const double root = static_cast<double>(i) / kRootSteps;
    t[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(std::lround(toEncoded(root * root) * 255));
  }
  return t;
}();

// The nearest whole number to `x`, halves up, as std::lround has it, without a call;
// `x` is never negative and fits the result. Taking the whole part from it is exact.
std::uint32_t nearestWhole(double x) {
  const auto whole = static_cast<std::uint32_t>(x);
  return x - whole >= 0.5 ? whole + 1 : whole;
}

// Linear light as a channel byte, from the table over its square root.
std::uint32_t byteOfLinear(double v) {
  return kByteOfRoot[nearestWhole(std::sqrt(std::clamp(v, 0.0, 1.0)) * kRootSteps)];
}

std::uint32_t opaquePixel(const Linear& c) {
  return 0xff000000u | byteOfLinear(c.r) << 16 | byteOfLinear(c.g) << 8 | byteOfLinear(c.b);
}

// Black of `opacity` laid over premultiplied colour: the colour scales by what the veil
// lets through, and the veil adds its own cover to the alpha. A channel has 256 values,
// each worked out once.
class Veil {
 public:
  explicit Veil(double opacity) {
    const float keep = 1.0f - static_cast<float>(std::clamp(opacity, 0.0, 1.0));
    const float veil = 255.0f * (1.0f - keep);
    auto channel = [](float v) {
      return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    for (std::size_t v = 0; v < colour_.size(); ++v) {
      colour_[v] = static_cast<std::uint8_t>(channel(static_cast<float>(v) * keep));
      cover_[v] = static_cast<std::uint8_t>(channel(veil + static_cast<float>(v) * keep));
    }
  }
  std::uint32_t alpha(std::uint32_t p) const { return cover_[p >> 24]; }
  std::uint32_t red(std::uint32_t p) const { return colour_[(p >> 16) & 0xff]; }
  std::uint32_t green(std::uint32_t p) const { return colour_[(p >> 8) & 0xff]; }
  std::uint32_t blue(std::uint32_t p) const { return colour_[p & 0xff]; }
  std::uint32_t operator()(std::uint32_t p) const {
    return alpha(p) << 24 | red(p) << 16 | green(p) << 8 | blue(p);
  }

 private:
  std::array<std::uint8_t, 256> colour_{}, cover_{};
};

// One pass of a running-sum box filter along a row of `n` values, in place; `padded`
// holds the row with its ends repeated `radius` + 1 times over.
void boxRow(Float4* row, int n, int radius, std::vector<Float4>& padded) {
  const auto pad = static_cast<std::size_t>(radius) + 1, length = static_cast<std::size_t>(n);
  padded.resize(length + 2 * pad);
  std::fill_n(padded.begin(), pad, row[0]);
  std::copy_n(row, length, padded.begin() + static_cast<std::ptrdiff_t>(pad));
  std::fill_n(padded.begin() + static_cast<std::ptrdiff_t>(pad + length), pad, row[length - 1]);
  const Float4* at = padded.data() + pad;  // at[i] is the row's value at i, clamped
  Float4 sum{0, 0, 0, 0};
  for (int i = -radius; i <= radius; ++i) {
    const Float4& v = at[i];
    sum.a += v.a, sum.r += v.r, sum.g += v.g, sum.b += v.b;
  }
  const float inv = 1.0f / static_cast<float>(2 * radius + 1);
  for (int i = 0; i < n; ++i) {
    row[i] = {sum.a * inv, sum.r * inv, sum.g * inv, sum.b * inv};
    const Float4& out = at[i - radius];
    const Float4& in = at[i + radius + 1];
    sum.a += in.a - out.a, sum.r += in.r - out.r, sum.g += in.g - out.g, sum.b += in.b - out.b;
  }
}

// One pass of the same filter down every column of an image `w` × `h` at once, a row at
// a time, in place: the running sums of all columns move down together. The rows the
// sums still have to let go of are kept, before they are written over, in `kept`.
void boxColumns(Float4* image, int w, int h, int radius, std::vector<float>& sums,
                std::vector<float>& kept) {
  const std::size_t n = 4 * static_cast<std::size_t>(w);  // floats in a row
  auto row = [&](int y) {
    return reinterpret_cast<float*>(image) + static_cast<std::size_t>(y) * n;
  };
  const auto slots = static_cast<std::size_t>(radius) + 1;
  kept.resize(slots * n);
  sums.assign(n, 0.0f);
  for (int y = -radius; y <= radius; ++y) {
    const float* v = row(std::clamp(y, 0, h - 1));
    for (std::size_t i = 0; i < n; ++i) sums[i] += v[i];
  }
  const float inv = 1.0f / static_cast<float>(2 * radius + 1);
  for (int y = 0; y < h; ++y) {
    float* line = row(y);
    float* keep = kept.data() + (static_cast<std::size_t>(y) % slots) * n;
    std::copy_n(line, n, keep);
    for (std::size_t i = 0; i < n; ++i) line[i] = sums[i] * inv;
    if (y + 1 == h) break;
    // Row y - radius (row 0 above the top) as it was; row y + radius + 1 (the last row
    // below the bottom) is not written yet.
    const float* out =
        kept.data() + (static_cast<std::size_t>(std::max(0, y - radius)) % slots) * n;
    const float* in = row(std::min(h - 1, y + radius + 1));
    for (std::size_t i = 0; i < n; ++i) sums[i] += in[i] - out[i];
  }
}

// A channel value, 0 to 255 after clamping, to the nearest level (halves up).
std::uint32_t levelOf(float v) { return nearestWhole(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

// --- _UILegibilitySettings ---------------------------------------------------------------

std::shared_ptr<_UILegibilitySettings> _UILegibilitySettings::forImage(const UIImage* image,
                                                                       double veilOpacity) {
  auto settings = _UILegibilitySettings::alloc();
  const Veil veil(veilOpacity);
  double luminance = 0;
  std::size_t samples = 0;
  if (image) {
    const int step = std::max(1, image->pixelWidth() / 64);
    for (int y = 0; y < image->pixelHeight(); y += step)
      for (int x = 0; x < image->pixelWidth(); x += step) {
        const std::uint32_t w = veil(image->pixelAt(x, y));
        luminance +=
            (0.2126 * ((w >> 16) & 0xff) + 0.7152 * ((w >> 8) & 0xff) + 0.0722 * (w & 0xff)) /
            255.0;
        ++samples;
      }
  }
  const bool light = samples > 0 && luminance / static_cast<double>(samples) > 0.6;
  settings->darkText_ = light;
  settings->primary_ = retain(light ? UIColor::blackColor() : UIColor::whiteColor());
  settings->secondary_ = retain(UIColor::colorWithWhiteAlpha(light ? 0 : 1, 0.6));
  return settings;
}

OBJC_IMPLEMENTATION(_UILegibilitySettings, NSObject) {
  cls.method<&_UILegibilitySettings::primaryColor>("primaryColor");
  cls.method<&_UILegibilitySettings::secondaryColor>("secondaryColor");
}

// --- SBFWallpaperView ------------------------------------------------------------------

SBFWallpaperView* SBFWallpaperView::initWithFrameImage(CGRect frame, UIImage* image) {
  UIView::initWithFrame(frame);
  image_ = retain(image);
  shown_ = image_;
  legibility_ = _UILegibilitySettings::forImage(image);
  imageView_ = UIImageView::alloc();
  imageView_->initWithImage(image);
  imageView_->setContentMode(UIViewContentModeScaleAspectFill);
  imageView_->setFrame(bounds());
  setClipsToBounds(YES);
  addSubview(imageView_.get());
  return this;
}

void SBFWallpaperView::setVeilOpacity(double opacity) {
  veil_ = std::clamp(opacity, 0.0, 1.0);
  // What shows is worked out from the wallpaper and the veil together, pixel by pixel as
  // it is read; the veiled copy is made only for a reader that asks for it.
  shown_ = veil_ > 0 ? nullptr : image_;
  legibility_ = _UILegibilitySettings::forImage(image_.get(), veil_);
  blurred_.reset();
}

UIImage* SBFWallpaperView::shownImage() {
  if (!shown_ && image_) shown_ = springboard::veiledImage(*image_, veil_);
  return shown_.get();
}

UIImage* SBFWallpaperView::_blurredImage() {
  if (!blurred_ && image_)
    blurred_ = springboard::legibilityTint(*springboard::blurImage(*image_, 6, 4, veil_),
                                           legibility_->darkText());
  return blurred_.get();
}

void SBFWallpaperView::layoutSubviews() { imageView_->setFrame(bounds()); }

OBJC_IMPLEMENTATION(SBFWallpaperView, UIView) {
  cls.method<&SBFWallpaperView::legibilitySettings>("legibilitySettings");
  cls.method<&SBFWallpaperView::_blurredImage>("_blurredImage");
  cls.method<&SBFWallpaperView::wallpaperImage>("wallpaperImage");
}

// --- SBWallpaperController ----------------------------------------------------------------

SBWallpaperController* SBWallpaperController::sharedInstance() {
  // Made on first use, for the life of the process.
  static const std::shared_ptr<SBWallpaperController> shared = SBWallpaperController::alloc();
  return shared.get();
}

void SBWallpaperController::setSharedWallpaperView(SBFWallpaperView* view) {
  _sharedWallpaperView = view ? std::static_pointer_cast<SBFWallpaperView>(view->shared_from_this())
                              : std::weak_ptr<SBFWallpaperView>();
}

OBJC_IMPLEMENTATION(SBWallpaperController, NSObject) {
  cls.classMethod<&SBWallpaperController::sharedInstance>("sharedInstance");
  cls.method<&SBWallpaperController::sharedWallpaperView>("sharedWallpaperView");
  cls.ivar<&SBWallpaperController::_sharedWallpaperView>("_sharedWallpaperView");
}

namespace springboard {

// Also built for processors with AVX2, picked at load time where there is one: twice the
// pixels at a time, the same arithmetic on each, so the same pixels.
__attribute__((target_clones("avx2", "default"))) std::shared_ptr<UIImage> makeDefaultWallpaper(
    int pixelWidth, int pixelHeight, double scale) {
  if (pixelWidth <= 0 || pixelHeight <= 0) return nullptr;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pixelWidth) *
                                    static_cast<std::size_t>(pixelHeight));
  // Top to bottom: deep indigo, violet, a warm rose near the horizon.
  const float stops[][4] = {{0.00f, 0.06f, 0.07f, 0.22f},
                            {0.45f, 0.26f, 0.16f, 0.45f},
                            {0.80f, 0.78f, 0.36f, 0.46f},
                            {1.00f, 0.98f, 0.62f, 0.42f}};
  const float w = static_cast<float>(pixelWidth), h = static_cast<float>(pixelHeight);
  // Two glows, a cool one high on the left and a warm one low on the right: each a
  // Gaussian, whose exponent splits into a factor per column and one per row.
  std::vector<float> glow1X(static_cast<std::size_t>(pixelWidth)),
      glow2X(static_cast<std::size_t>(pixelWidth));
  for (std::size_t x = 0; x < glow1X.size(); ++x) {
    const float dx1 = static_cast<float>(x) / w - 0.22f, dx2 = static_cast<float>(x) / w - 0.85f;
    glow1X[x] = std::exp(-(dx1 * dx1) / 0.05f) * 0.22f;
    glow2X[x] = std::exp(-(dx2 * dx2) / 0.09f) * 0.18f;
  }
  // Where each column leans the gradient: a slight diagonal tilt keeps the bands from
  // looking flat.
  std::vector<float> tiltX(static_cast<std::size_t>(pixelWidth));
  for (std::size_t x = 0; x < tiltX.size(); ++x) tiltX[x] = (static_cast<float>(x) / w) * 0.08f;
  // Each span between two stops: where it starts, how long it is, and each channel's
  // value at its start and its change across it.
  struct Span {
    float start, length, r, g, b, dr, dg, db;
  };
  Span spans[3];
  for (int k = 0; k < 3; ++k) {
    const float* from = stops[k];
    const float* to = stops[k + 1];
    spans[k] = {from[0], to[0] - from[0], from[1],         from[2],
                from[3], to[1] - from[1], to[2] - from[2], to[3] - from[3]};
  }
  // Channel values to bytes, with a deterministic grain of under one level against
  // banding; +0.5 and truncation round, as the values are never negative there.
  auto level = [](float v) {
    return static_cast<std::uint32_t>(
        static_cast<std::int32_t>(std::min(std::max(v * 255.0f + 0.5f, 0.0f), 255.0f)));
  };
  // Along a row the gradient's position only grows, so a row is at most three runs of
  // pixels, one per span, each found by a search; the compiler works on several pixels
  // of a run at once.
  for (int y = 0; y < pixelHeight; ++y) {
    const float fy = static_cast<float>(y);
    const float dy1 = (fy / h - 0.28f) * (h / w), dy2 = (fy / h - 0.78f) * (h / w);
    const float glow1Y = std::exp(-(dy1 * dy1) / 0.05f), glow2Y = std::exp(-(dy2 * dy2) / 0.09f);
    const float tiltY = (fy / h) * 0.92f;
    const std::uint32_t hashY = static_cast<std::uint32_t>(y) * 19349663u;
    std::uint32_t* row = pixels.data() + pixelOffset(0, y, pixelWidth);
    const float* tilt = tiltX.data();
    const float* glow1 = glow1X.data();
    const float* glow2 = glow2X.data();
    auto position = [&](int x) { return std::min(std::max(tiltY + tilt[x], 0.0f), 1.0f); };
    auto firstPast = [&](float stop) {
      int lo = 0, hi = pixelWidth;
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (position(mid) > stop)
          hi = mid;
        else
          lo = mid + 1;
      }
      return lo;
    };
    const int ends[] = {firstPast(spans[1].start), firstPast(spans[2].start), pixelWidth};
    int x = 0;
    for (int k = 0; k < 3; ++k) {
      const Span sp = spans[k];
      for (; x < ends[k]; ++x) {
        float u = (position(x) - sp.start) / sp.length;
        u = u * u * (3 - 2 * u);
        const float g1 = glow1[x] * glow1Y, g2 = glow2[x] * glow2Y;
        std::uint32_t hash = static_cast<std::uint32_t>(x) * 73856093u ^ hashY;
        hash = (hash ^ (hash >> 13)) * 1274126177u;
        const float grain =
            (static_cast<float>(static_cast<std::int32_t>(hash >> 24)) / 255.0f - 0.5f) / 255.0f;
        const float r = sp.r + sp.dr * u + g1 * 0.35f + g2;
        const float g = sp.g + sp.dg * u + (g1 + g2) * 0.55f;
        const float b = sp.b + sp.db * u + g1 + g2 * 0.35f;
        row[x] =
            0xff000000u | (level(r + grain) << 16) | (level(g + grain) << 8) | level(b + grain);
      }
    }
  }
  return UIImage::imageWithARGB32(pixelWidth, pixelHeight, scale, std::move(pixels));
}

std::shared_ptr<UIImage> veiledImage(const UIImage& image, double opacity) {
  const Veil veil(opacity);
  const std::size_t n =
      static_cast<std::size_t>(image.pixelWidth()) * static_cast<std::size_t>(image.pixelHeight());
  std::vector<std::uint32_t> out(n);
  const std::uint32_t* in = image.pixelData();
  for (std::size_t i = 0; i < n; ++i) out[i] = veil(in[i]);
  return UIImage::imageWithARGB32(image.pixelWidth(), image.pixelHeight(), image.scale(),
                                  std::move(out));
}

std::shared_ptr<UIImage> legibilityTint(const UIImage& image, bool darkText) {
  // How much further from grey each colour goes; undocumented on the device, chosen by
  // eye.
  constexpr double kSaturation = 1.5;
  const double target = darkText ? kGlassLuminanceDarkText : kGlassLuminance;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(image.pixelWidth()) *
                                 static_cast<std::size_t>(image.pixelHeight()));
  const std::uint32_t* in = image.pixelData();
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Linear c = linearOf(in[i]);
    const double l = c.luminance();
    Linear t{target, target, target};
    if (l > 1e-6) {
      // More saturated, then scaled to the luminance; where a channel would pass full
      // light, nearer grey until it does not.
      auto spread = [&](double v) { return std::max(0.0, l + (v - l) * kSaturation); };
      Linear s{spread(c.r), spread(c.g), spread(c.b)};
      const double k = target / std::max(1e-6, s.luminance());
      s = {s.r * k, s.g * k, s.b * k};
      const double top = std::max({s.r, s.g, s.b});
      const double keep = top > 1 ? (1 - target) / (top - target) : 1;
      t = {target + (s.r - target) * keep, target + (s.g - target) * keep,
           target + (s.b - target) * keep};
    }
    out[i] = opaquePixel(t);
  }
  return UIImage::imageWithARGB32(image.pixelWidth(), image.pixelHeight(), image.scale(),
                                  std::move(out));
}

double passcodeBackdropOpacity(const UIImage& picture, double fromTop, bool darkText,
                               double veilOpacity) {
  const Veil veil(veilOpacity);
  const int first =
      std::clamp(static_cast<int>(fromTop * picture.pixelHeight()), 0, picture.pixelHeight());
  const int step = std::max(1, picture.pixelWidth() / 96);
  std::vector<std::uint32_t> samples;
  for (int y = first; y < picture.pixelHeight(); y += step)
    for (int x = 0; x < picture.pixelWidth(); x += step)
      samples.push_back(veil(picture.pixelAt(x, y)));
  if (samples.empty()) return 0;
  // Under a veil of `hundredths` of full cover, what nine in ten pixels are below (black)
  // or above (white), each channel laid over as the renderer does, in bytes.
  std::vector<double> lum(samples.size());
  auto decile = [&](int hundredths) {
    const double opacity = hundredths / 100.0, keep = 1 - opacity;
    const double added = darkText ? 255 * opacity : 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      auto veiled = [&](int shift) {
        const auto byte = static_cast<std::uint32_t>(
            std::lround(static_cast<double>((samples[i] >> shift) & 0xff) * keep + added));
        return linearOfByte(std::min<std::uint32_t>(byte, 255));
      };
      lum[i] = Linear{veiled(16), veiled(8), veiled(0)}.luminance();
    }
    const std::size_t at = darkText ? lum.size() / 10 : lum.size() * 9 / 10;
    std::nth_element(lum.begin(), lum.begin() + static_cast<std::ptrdiff_t>(at), lum.end());
    return lum[at];
  };
  auto enough = [&](int hundredths) {
    return darkText ? decile(hundredths) >= kBackdropAbove : decile(hundredths) <= kBackdropBelow;
  };
  // More veil only takes the pixels further its way: the least that is enough, by halves.
  const int most = static_cast<int>(std::lround(kMostBackdrop * 100));
  if (!enough(most)) return kMostBackdrop;
  int low = -1, high = most;  // not enough at low (none below 0), enough at high
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    (enough(mid) ? high : low) = mid;
  }
  return high / 100.0;
}

std::shared_ptr<UIImage> blurImage(const UIImage& image, int radius, int reduction,
                                   double veilOpacity) {
  const Veil veil(veilOpacity);
  reduction = std::max(1, reduction);
  const int w = std::max(1, image.pixelWidth() / reduction);
  const int h = std::max(1, image.pixelHeight() / reduction);
  std::vector<Float4> work(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  // Reduce by averaging each block of source pixels (premultiplied, so alpha is fair).
  // The sums are of whole levels, kept exactly as integers.
  for (int y = 0; y < h; ++y) {
    const int top = y * reduction, bottom = std::min(image.pixelHeight(), top + reduction);
    for (int x = 0; x < w; ++x) {
      const int left = x * reduction, right = std::min(image.pixelWidth(), left + reduction);
      std::uint32_t a = 0, r = 0, g = 0, b = 0;
      for (int sy = top; sy < bottom; ++sy) {
        const std::uint32_t* p = image.pixelData() + pixelOffset(left, sy, image.pixelWidth());
        for (int i = 0; i < right - left; ++i)
          a += veil.alpha(p[i]), r += veil.red(p[i]), g += veil.green(p[i]), b += veil.blue(p[i]);
      }
      const int n = (bottom - top) * (right - left);
      const float inv = n > 0 ? 1.0f / static_cast<float>(n) : 0;
      work[pixelOffset(x, y, w)] = {static_cast<float>(a) * inv, static_cast<float>(r) * inv,
                                    static_cast<float>(g) * inv, static_cast<float>(b) * inv};
    }
  }
  if (radius > 0) {
    std::vector<Float4> padded;
    std::vector<float> sums, kept;
    for (int pass = 0; pass < 3; ++pass) {
      for (int y = 0; y < h; ++y) boxRow(&work[pixelOffset(0, y, w)], w, radius, padded);
      boxColumns(work.data(), w, h, radius, sums, kept);
    }
  }
  std::vector<std::uint32_t> out(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    const std::uint32_t a = levelOf(work[i].a);
    out[i] = a << 24 | std::min(levelOf(work[i].r), a) << 16 |
             std::min(levelOf(work[i].g), a) << 8 | std::min(levelOf(work[i].b), a);
  }
  const double scale = image.scale() * w / std::max(1, image.pixelWidth());
  return UIImage::imageWithARGB32(w, h, scale, std::move(out));
}

}  // namespace springboard
