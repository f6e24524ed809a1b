#include "springboard/sim/WindowKeyboard.h"

#include <algorithm>
#include <cmath>

#include "quartz/CALayer.h"
#include "springboard/finger/DialPlanner.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UILabel.h"

namespace springboard {

WindowKeyboard::WindowKeyboard(LockScreenHost* host, Say say) : host_(host), say_(std::move(say)) {
  planners_.push_back(std::make_unique<DialPlanner>());
  planners_.push_back(std::make_unique<KeypadPlanner>());
  helpRenderer_.setBackdrop(kCGColorClear);
}

WindowKeyboard::~WindowKeyboard() = default;

std::vector<std::pair<std::string, std::string>> WindowKeyboard::helpLines() {
  return {{"0 \u2013 9", "dial the digit"}, {"t, 0 \u2013 9", "tap the digit"},
          {"Backspace", "clear"},           {"l", "lock again"},
          {"? or F1", "show or hide this"}, {"q or Esc", "quit"},
          {"mouse", "press, turn, let go"}};
}

bool WindowKeyboard::handle(const std::vector<FrameKeyEvent>& keys, double now) {
  for (const FrameKeyEvent& k : keys) {
    const bool tap = tapNext_;
    tapNext_ = false;
    const char c = k.key == FrameKeyEvent::Character ? k.character : 0;
    if (k.key == FrameKeyEvent::Escape || c == 'q') return false;
    if (c >= '0' && c <= '9') {
      steps_.push_back({tap ? DialStep::Tap : DialStep::Enter, c});
    } else if (c == 't') {
      tapNext_ = true;
    } else if (k.key == FrameKeyEvent::Backspace) {
      steps_.push_back({DialStep::Clear, 0});
    } else if (c == 'l') {
      if (host_->isUnlocked()) {
        // What the finger still had to do was meant for the screen that went away.
        steps_.clear();
        playing_.clear();
        settleUntil_ = 0;
        retry_ = false;
        waitingSince_ = -1;
        attempt_ = 0;
        host_->lock();
        say_("locked");
      }
    } else if (c == '?' || k.key == FrameKeyEvent::F1) {
      help_ = !help_;
    }
  }
  if (playing_.empty() && settleUntil_ == 0) plan(now);
  return true;
}

void WindowKeyboard::plan(double now) {
  while (!steps_.empty()) {
    FingerPlanner* planner = nullptr;
    for (const auto& p : planners_)
      if (p->handles(host_->window())) {
        planner = p.get();
        break;
      }
    if (!planner) {
      // The screen may be on its way (the lock screen fading in takes no touches until
      // it is in): look again for a while before giving up on the step.
      if (waitingSince_ < 0) waitingSince_ = now;
      if (now - waitingSince_ < kWaitForControl) {
        retry_ = true;
        settleUntil_ = now + 1.0 / 30;
        return;
      }
    }
    waitingSince_ = -1;
    std::optional<FingerPlan> plan;
    if (planner && attempt_ < ScriptedFinger::kMaxAttempts)
      plan = planner->plan(steps_.front(), host_->window(), attempt_);
    if (!plan) {
      say_(std::string("finger stopped: ") +
           (planner ? std::string("the ") + planner->name() + " shows nowhere to do it"
                    : "the screen shows no control the finger knows"));
      steps_.pop_front();
      attempt_ = 0;
      continue;
    }
    again_ = plan->again;
    if (plan->samples.empty() && !again_) {
      steps_.pop_front();
      attempt_ = 0;
      continue;
    }
    for (TouchSample s : plan->samples) {
      s.time += now;
      playing_.push_back(s);
    }
    settleUntil_ = (playing_.empty() ? now : playing_.back().time) + ScriptedFinger::kSettle;
    return;
  }
}

std::vector<TouchSample> WindowKeyboard::due(double now) {
  std::vector<TouchSample> out;
  while (!playing_.empty() && playing_.front().time <= now) {
    out.push_back(playing_.front());
    playing_.pop_front();
  }
  if (playing_.empty() && settleUntil_ > 0 && now >= settleUntil_) {
    settleUntil_ = 0;
    if (retry_) {
      retry_ = false;
    } else if (again_) {
      ++attempt_;
    } else if (!steps_.empty()) {
      steps_.pop_front();
      attempt_ = 0;
    }
    plan(now);
  }
  return out;
}

void WindowKeyboard::drawHelp(Bitmap& picture, double scale) {
  if (!help_ || picture.empty()) return;
  const auto lines = helpLines();
  const CGFloat lineHeight = 22, keyWidth = 92, width = 270, pad = 12;
  if (!helpView_) {
    helpView_ = UIView::alloc();
    helpView_->initWithFrame(
        CGRectMake(0, 0, width, pad * 2 + lineHeight * static_cast<CGFloat>(lines.size())));
    helpView_->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.72));
    helpView_->layer()->setCornerRadius(10);
    auto addLabel = [&](const std::string& text, const char* font, CGRect frame) {
      auto label = UILabel::alloc();
      label->init();
      label->setFont(UIFont::fontWithNameSize(NSString::stringWithUTF8String(font), 15));
      label->setTextColor(UIColor::whiteColor());
      label->setText(NSString::stringWithUTF8String(text.c_str()));
      label->setFrame(frame);
      helpView_->addSubview(label.get());
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const CGFloat y = pad + lineHeight * static_cast<CGFloat>(i);
      addLabel(lines[i].first, "HelveticaNeue-Medium", CGRectMake(pad, y, keyWidth, lineHeight));
      addLabel(lines[i].second, "HelveticaNeue",
               CGRectMake(pad + keyWidth, y, width - 2 * pad - keyWidth, lineHeight));
    }
  }
  helpRenderer_.render(helpView_->layer(), scale, helpPicture_);
  compositeOver(picture, helpPicture_, (picture.width() - helpPicture_.width()) / 2,
                static_cast<int>(std::lround(24 * scale)));
}

void TouchMarker::touch(UITouchPhase phase, CGPoint location, double now) {
  location_ = location;
  down_ = phase != UITouchPhaseEnded && phase != UITouchPhaseCancelled;
  if (!down_) liftedAt_ = now;
}

CGRect TouchMarker::bounds(double scale) const {
  const double cx = location_.x * scale, cy = location_.y * scale, r = kRadius * scale;
  const double x0 = std::floor(cx - r - 1), y0 = std::floor(cy - r - 1);
  return CGRectMake(x0, y0, std::ceil(cx + r + 1) + 1 - x0, std::ceil(cy + r + 1) + 1 - y0);
}

void TouchMarker::draw(Bitmap& picture, double scale, double now) const {
  if (!showsAt(now) || picture.empty()) return;
  const double cx = location_.x * scale, cy = location_.y * scale, r = kRadius * scale;
  const double rim = std::max(1.0, 1.5 * scale);
  const CGRect box = bounds(scale);
  const int x0 = std::max(0, static_cast<int>(CGRectGetMinX(box)));
  const int x1 = std::min(picture.width() - 1, static_cast<int>(CGRectGetMaxX(box)) - 1);
  const int y0 = std::max(0, static_cast<int>(CGRectGetMinY(box)));
  const int y1 = std::min(picture.height() - 1, static_cast<int>(CGRectGetMaxY(box)) - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      const double cover = std::clamp(r - d + 0.5, 0.0, 1.0);
      if (cover <= 0) continue;
      // A light dot with a darker rim, so it shows on light and dark screens alike.
      const bool onRim = d > r - rim;
      const double alpha = cover * (onRim ? 0.55 : 0.4);
      const double grey = onRim ? 0.15 : 1.0;
      std::uint32_t& p = picture.data()[static_cast<std::size_t>(y) * picture.width() + x];
      auto mix = [&](int shift, double over) {
        const double under = (p >> shift) & 0xff;
        return static_cast<std::uint32_t>(std::lround(over * 255 * alpha + under * (1 - alpha)))
               << shift;
      };
      p = mix(24, 1.0) | mix(16, grey) | mix(8, grey) | mix(0, grey);
    }
}

void copyBox(Bitmap& to, const Bitmap& from, CGRect box) {
  if (to.width() != from.width() || to.height() != from.height()) {
    to = from;
    return;
  }
  if (CGRectIsEmpty(box)) return;
  const int x0 = std::max(0, static_cast<int>(std::floor(CGRectGetMinX(box))));
  const int y0 = std::max(0, static_cast<int>(std::floor(CGRectGetMinY(box))));
  const int x1 = std::min(from.width(), static_cast<int>(std::ceil(CGRectGetMaxX(box))));
  const int y1 = std::min(from.height(), static_cast<int>(std::ceil(CGRectGetMaxY(box))));
  for (int y = y0; y < y1; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * from.width();
    std::copy(from.data() + row + x0, from.data() + row + std::max(x0, x1), to.data() + row + x0);
  }
}

void compositeOver(Bitmap& picture, const Bitmap& over, int ox, int oy) {
  for (int y = 0; y < over.height(); ++y) {
    const int py = y + oy;
    if (py < 0 || py >= picture.height()) continue;
    for (int x = 0; x < over.width(); ++x) {
      const int px = x + ox;
      if (px < 0 || px >= picture.width()) continue;
      const std::uint32_t s = over.pixel(x, y);
      const std::uint32_t keep = 255 - (s >> 24);
      std::uint32_t& d = picture.data()[static_cast<std::size_t>(py) * picture.width() + px];
      std::uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<std::uint32_t>(
                   255, ((s >> shift) & 0xff) + (((d >> shift) & 0xff) * keep + 127) / 255)
               << shift;
      d = out;
    }
  }
}

}  // namespace springboard
