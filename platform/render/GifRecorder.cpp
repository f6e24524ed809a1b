#include "render/GifRecorder.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>

namespace {

// libimagequant wants straight RGBA bytes; our frames are premultiplied ARGB words.
std::vector<std::uint8_t> toRGBA(const Bitmap& b, int x0, int y0, int w, int h) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::size_t i = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x, ++i) {
      std::uint32_t word = b.pixel(x, y);
      unsigned a = word >> 24;
      auto un = [a](unsigned c) {
        return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
      };
      out[4 * i] = un((word >> 16) & 0xff);
      out[4 * i + 1] = un((word >> 8) & 0xff);
      out[4 * i + 2] = un(word & 0xff);
      out[4 * i + 3] = static_cast<std::uint8_t>(a);
    }
  return out;
}

struct LiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};
template <class T>
using LiqPtr = std::unique_ptr<T, LiqDeleter>;

// Index 255 is kept for "unchanged since the previous frame".
constexpr int kTransparent = 255;

}  // namespace

struct GifRecorder::File {
  GifFileType* gif = nullptr;
  std::string path;
  // Closes a recording dropped without finish(), which clears `gif` once it has taken over the
  // closing.
  ~File() {
    int error = 0;
    if (gif) EGifCloseFile(gif, &error);
  }
};

GifRecorder::GifRecorder(GifRecorderOptions options) : options_(options) {
  // The negated comparisons here also replace NaN by a usable value; the frame rate is later
  // divided by.
  if (!(options_.framesPerSecond > 0)) options_.framesPerSecond = 15;
  if (options_.maxWidth < 1) options_.maxWidth = 1;
  if (!(options_.finalHold >= 0)) options_.finalHold = 0;
}

GifRecorder::~GifRecorder() = default;

bool GifRecorder::fail(std::string why) {
  // Keeps the first reason, since later failures tend to follow from it. Returns false so that
  // callers can write `return fail(...)`.
  if (error_.empty()) error_ = std::move(why);
  return false;
}

bool GifRecorder::open(const std::string& path, std::string* error) {
  int gifError = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &gifError);
  if (!gif) {
    if (error) *error = "cannot create " + path + ": " + GifErrorString(gifError);
    return false;
  }
  // Selects GIF89a, the version that has the loop and graphics control extensions written later.
  EGifSetGifVersion(gif, true);
  file_ = std::make_unique<File>();
  file_->gif = gif;
  file_->path = path;
  return true;
}

bool GifRecorder::wantsFrame(double time) const {
  // A hair of tolerance: times that add up a step at a time land just short of it.
  const double step = 1.0 / options_.framesPerSecond;
  return frames_ == 0 && !hasPending_ ? true : time >= nextSample_ - step * 0.01;
}

void GifRecorder::addFrame(const Bitmap& frame, double time) {
  if (frame.empty() || !file_ || !error_.empty()) return;
  // Noted before the sampling test, so that frames not kept still lengthen the last one in
  // finish().
  lastTime_ = std::max(lastTime_, time);
  if (!wantsFrame(time)) return;
  const double step = 1.0 / options_.framesPerSecond;
  const bool first = !hasPending_;
  if (first) {
    // The first frame fixes the GIF's size: 640 × 480 with a maximum width of 320 gives 320 × 240.
    // Later frames of another size are scaled to it.
    width_ = std::min(frame.width(), options_.maxWidth);
    height_ = std::max(1, static_cast<int>(std::lround(static_cast<double>(frame.height()) *
                                                       width_ / frame.width())));
  }
  // Advancing from the due time rather than from `time` keeps late frames from lowering the rate.
  // At 15 per second, a frame at 0.07 s after one at 0 makes the next due at 0.133 s.
  nextSample_ = (first ? time : nextSample_) + step;
  // After a gap longer than a step, sampling restarts from now instead of catching up with a burst
  // of frames.
  if (nextSample_ <= time) nextSample_ = time + step;
  if (frame.width() == width_ && frame.height() == height_) {
    if (!first && frame == previous_) return;
    encode(frame, time);
  } else {
    Bitmap small = frame.scaled(width_, height_);
    if (!first && small == previous_) return;
    encode(small, time);
  }
}

bool GifRecorder::encode(const Bitmap& frame, double time) {
  GifFileType* gif = file_->gif;
  const bool first = !hasPending_;
  if (first) {
    // The screen, with a global map giflib requires some of; every frame brings its own.
    std::vector<GifColorType> gray(2, GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(2, gray.data());
    const bool ok = EGifPutScreenDesc(gif, width_, height_, 8, 0, map) != GIF_ERROR;
    GifFreeMapObject(map);
    if (!ok)
      return fail(std::string("cannot write the screen description: ") +
                  GifErrorString(gif->Error));
    // Loop forever (the NETSCAPE2.0 application extension).
    static const unsigned char loopId[] = "NETSCAPE2.0";
    static const unsigned char loopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, loopId) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 3, loopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR)
      return fail(std::string("cannot write the loop extension: ") + GifErrorString(gif->Error));
    firstStart_ = time;
  } else if (!writePending(time)) {
    return false;
  }

  // The box of what changed since the last frame kept.
  int x0 = 0, y0 = 0, x1 = width_, y1 = height_;
  if (!first) {
    x0 = width_, y0 = height_, x1 = 0, y1 = 0;
    const auto stride = static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y) {
      const std::uint32_t* a = frame.data() + static_cast<std::size_t>(y) * stride;
      const std::uint32_t* b = previous_.data() + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < width_; ++x)
        if (a[x] != b[x]) {
          x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
          y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
        }
    }
  }
  const int w = x1 - x0, h = y1 - y0;
  std::vector<std::uint8_t> rgba = toRGBA(frame, x0, y0, w, h);
  LiqPtr<liq_attr> attr(liq_attr_create());
  liq_set_max_colors(attr.get(), 255);
  liq_set_speed(attr.get(), 8);
  LiqPtr<liq_image> image(liq_image_create_rgba(attr.get(), rgba.data(), w, h, 0));
  liq_result* quantized = nullptr;
  if (!image || liq_image_quantize(image.get(), attr.get(), &quantized) != LIQ_OK)
    return fail("no palette could be made for a frame");
  LiqPtr<liq_result> result(quantized);
  liq_set_dithering_level(result.get(), 0.5f);
  Encoded e;
  e.x = x0, e.y = y0, e.width = w, e.height = h, e.start = time;
  e.indices.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (liq_write_remapped_image(result.get(), image.get(), e.indices.data(), e.indices.size()) !=
      LIQ_OK)
    return fail("cannot map a frame to its palette");
  const liq_palette* palette = liq_get_palette(result.get());
  e.palette.assign(std::size_t{256} * 3, 0);
  for (std::size_t i = 0; i < palette->count && i < 256; ++i) {
    e.palette[3 * i] = palette->entries[i].r;
    e.palette[3 * i + 1] = palette->entries[i].g;
    e.palette[3 * i + 2] = palette->entries[i].b;
  }
  if (!first) {
    e.transparent = true;
    std::size_t k = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++k)
        if (frame.pixel(x, y) == previous_.pixel(x, y)) e.indices[k] = kTransparent;
  }
  pending_ = std::move(e);
  hasPending_ = true;
  previous_ = frame;
  return true;
}

bool GifRecorder::writePending(double end) {
  GifFileType* gif = file_->gif;
  const Encoded& e = pending_;
  // Delays are whole centiseconds; rounding the running total keeps the run's length.
  long totalCentiseconds = std::lround((end - firstStart_) * 100);
  int delay = static_cast<int>(std::clamp(totalCentiseconds - centisecondsSoFar_, 2L, 65535L));
  centisecondsSoFar_ += delay;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = e.transparent ? kTransparent : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  std::vector<GifColorType> colors(256);
  for (std::size_t i = 0; i < 256; ++i)
    colors[i] = {e.palette[3 * i], e.palette[3 * i + 1], e.palette[3 * i + 2]};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_ERROR &&
            EGifPutImageDesc(gif, e.x, e.y, e.width, e.height, false, map) != GIF_ERROR;
  GifFreeMapObject(map);
  for (int y = 0; ok && y < e.height; ++y)
    ok = EGifPutLine(gif,
                     const_cast<GifPixelType*>(e.indices.data()) +
                         static_cast<std::size_t>(y) * static_cast<std::size_t>(e.width),
                     e.width) != GIF_ERROR;
  if (!ok) return fail(std::string("cannot write a frame: ") + GifErrorString(gif->Error));
  ++frames_;
  hasPending_ = false;
  return true;
}

bool GifRecorder::finish(std::string* error) {
  auto answer = [&](bool ok) {
    if (!ok && error) *error = error_;
    return ok;
  };
  if (!file_) return answer(fail("the file was not opened"));
  if (!hasPending_ && frames_ == 0) fail("no frames were recorded");
  // The last frame ends after the latest time offered plus the hold: kept at 2.0 s, last offered
  // at 2.5 s and held for 1 s, it shows for 1.5 s.
  if (error_.empty() && hasPending_)
    writePending(std::max(lastTime_, pending_.start) + options_.finalHold);
  int gifError = 0;
  GifFileType* gif = file_->gif;
  // Cleared before closing, because EGifCloseFile frees the handle and ~File would otherwise close
  // it again. The file is closed even after an earlier failure.
  file_->gif = nullptr;
  if (EGifCloseFile(gif, &gifError) == GIF_ERROR)
    fail("cannot finish " + file_->path + ": " + GifErrorString(gifError));
  return answer(error_.empty());
}
