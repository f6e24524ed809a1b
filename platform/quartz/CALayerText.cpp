#include "quartz/CALayerText.h"

namespace {

// FNV-1a.
struct Fnv {
  std::uint64_t value = 1469598103934665603ull;
  Fnv& add(const void* data, std::size_t size) {
    auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
    return *this;
  }
  template <class T>
  Fnv& add(T v) {
    return add(&v, sizeof v);
  }
  Fnv& add(const std::string& text) {
    return add(std::uint64_t(text.size())).add(text.data(), text.size());
  }
};

}  // namespace

std::shared_ptr<CALayerText> CALayerText::textWithString(std::string utf8, CATextFont font,
                                                         CGColor color, NSTextAlignment alignment,
                                                         NSInteger numberOfLines) {
  auto text = alloc();
  text->string_ = std::move(utf8);
  text->font_ = std::move(font);
  text->color_ = color;
  text->alignment_ = alignment;
  text->numberOfLines_ = numberOfLines;
  Fnv h;
  h.add(text->string_)
      .add(text->font_.family)
      .add(std::int64_t(text->font_.weight))
      .add(std::int64_t(text->font_.italic))
      .add(text->font_.pointSize)
      .add(color.r)
      .add(color.g)
      .add(color.b)
      .add(color.a)
      .add(std::int64_t(alignment))
      .add(std::int64_t(numberOfLines));
  text->lookHash_ = h.value;
  return text;
}

CATextStyle CALayerText::styleForWidth(double width) const {
  CATextStyle style;
  style.font = font_;
  style.numberOfLines = numberOfLines_;
  style.maxWidth = width;
  style.alignment = alignment_;
  return style;
}

OBJC_IMPLEMENTATION(CALayerText, NSObject) {}
OBJC_REGISTER(CALayerText);
