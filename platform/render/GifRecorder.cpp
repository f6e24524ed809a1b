#include "render/GifRecorder.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// libimagequant wants straight RGBA bytes; our frames are premultiplied ARGB words.
std::vector<std::uint8_t> toRGBA(const Bitmap& b) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(b.width()) * b.height() * 4);
  const std::uint32_t* p = b.data();
  for (std::size_t i = 0, n = out.size() / 4; i < n; ++i) {
    std::uint32_t w = p[i];
    unsigned a = w >> 24;
    auto un = [a](unsigned c) {
      return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
    };
    out[4 * i] = un((w >> 16) & 0xff);
    out[4 * i + 1] = un((w >> 8) & 0xff);
    out[4 * i + 2] = un(w & 0xff);
    out[4 * i + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

struct LiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
  void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
};
template <class T>
using LiqPtr = std::unique_ptr<T, LiqDeleter>;

// Index 255 is kept for "unchanged since the previous frame".
constexpr int kTransparent = 255;

bool fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

}  // namespace

GifRecorder::GifRecorder(GifRecorderOptions options) : options_(options) {
  if (!(options_.framesPerSecond > 0)) options_.framesPerSecond = 15;
  if (options_.maxWidth < 1) options_.maxWidth = 1;
}

void GifRecorder::addFrame(const Bitmap& frame, double time) {
  if (frame.empty()) return;
  // A hair of tolerance: times that add up a step at a time land just short of it.
  const double step = 1.0 / options_.framesPerSecond;
  if (!frames_.empty() && time < nextSample_ - step * 0.01) {
    lastTime_ = std::max(lastTime_, time);
    return;
  }
  if (frames_.empty()) {
    width_ = std::min(frame.width(), options_.maxWidth);
    height_ = std::max(1, static_cast<int>(std::lround(static_cast<double>(frame.height()) *
                                                       width_ / frame.width())));
  }
  Bitmap small = (frame.width() == width_ && frame.height() == height_)
                     ? frame
                     : frame.scaled(width_, height_);
  nextSample_ = (frames_.empty() ? time : nextSample_) + step;
  if (nextSample_ <= time) nextSample_ = time + step;
  lastTime_ = std::max(lastTime_, time);
  if (!frames_.empty() && frames_.back().picture == small) return;
  frames_.push_back({std::move(small), time});
}

bool GifRecorder::write(const std::string& path, const Progress& progress,
                        std::string* error) const {
  if (frames_.empty()) return fail(error, "no frames were recorded");

  LiqPtr<liq_attr> attr(liq_attr_create());
  liq_set_max_colors(attr.get(), 255);
  liq_set_speed(attr.get(), 8);
  LiqPtr<liq_histogram> histogram(liq_histogram_create(attr.get()));
  std::vector<std::vector<std::uint8_t>> rgba;
  rgba.reserve(frames_.size());
  for (const auto& f : frames_) {
    rgba.push_back(toRGBA(f.picture));
    LiqPtr<liq_image> image(
        liq_image_create_rgba(attr.get(), rgba.back().data(), width_, height_, 0));
    if (!image || liq_histogram_add_image(histogram.get(), attr.get(), image.get()) != LIQ_OK)
      return fail(error, "the frames could not be analysed for a palette");
  }
  liq_result* quantized = nullptr;
  if (liq_histogram_quantize(histogram.get(), attr.get(), &quantized) != LIQ_OK)
    return fail(error, "no palette could be made for the frames");
  LiqPtr<liq_result> result(quantized);
  liq_set_dithering_level(result.get(), 0.5f);
  const liq_palette* palette = liq_get_palette(result.get());

  std::vector<GifColorType> colors(256);
  for (unsigned i = 0; i < palette->count && i < 256; ++i)
    colors[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  int gifError = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &gifError);
  if (!gif) {
    GifFreeMapObject(map);
    return fail(error, std::string("cannot create ") + path + ": " + GifErrorString(gifError));
  }
  EGifSetGifVersion(gif, true);
  auto finishWithError = [&](const char* what) {
    std::string why = std::string(what) + ": " + GifErrorString(gif->Error);
    EGifCloseFile(gif, &gifError);
    GifFreeMapObject(map);
    return fail(error, why);
  };
  if (EGifPutScreenDesc(gif, width_, height_, 8, 0, map) == GIF_ERROR)
    return finishWithError("cannot write the screen description");
  // Loop forever (the NETSCAPE2.0 application extension).
  static const unsigned char loopId[] = "NETSCAPE2.0";
  static const unsigned char loopForever[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, 11, loopId) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, 3, loopForever) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif) == GIF_ERROR)
    return finishWithError("cannot write the loop extension");

  std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  std::vector<std::uint8_t> previous, indices(pixels), line(pixels);
  // Delays are whole centiseconds; rounding the running total keeps the run's length.
  long centisecondsSoFar = 0;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    LiqPtr<liq_image> image(liq_image_create_rgba(attr.get(), rgba[i].data(), width_, height_, 0));
    if (!image || liq_write_remapped_image(result.get(), image.get(), indices.data(),
                                           indices.size()) != LIQ_OK)
      return finishWithError("cannot map a frame to the palette");
    double end = i + 1 < frames_.size()
                     ? frames_[i + 1].start
                     : std::max(lastTime_, frames_[i].start) + options_.finalHold;
    long totalCentiseconds = std::lround((end - frames_.front().start) * 100);
    int delay = static_cast<int>(std::clamp(totalCentiseconds - centisecondsSoFar, 2L, 65535L));
    centisecondsSoFar += delay;

    bool first = previous.empty();
    for (std::size_t k = 0; k < pixels; ++k)
      line[k] = (!first && indices[k] == previous[k]) ? kTransparent : indices[k];
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = first ? NO_TRANSPARENT_COLOR : kTransparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR)
      return finishWithError("cannot write a frame's timing");
    if (EGifPutImageDesc(gif, 0, 0, width_, height_, false, nullptr) == GIF_ERROR)
      return finishWithError("cannot write a frame");
    for (int y = 0; y < height_; ++y)
      if (EGifPutLine(gif, line.data() + static_cast<std::size_t>(y) * width_, width_) == GIF_ERROR)
        return finishWithError("cannot write a frame");
    previous.swap(indices);
    indices.resize(pixels);
    if (progress) progress(i + 1, frames_.size());
  }
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &gifError) == GIF_ERROR)
    return fail(error, std::string("cannot finish ") + path + ": " + GifErrorString(gifError));
  return true;
}
