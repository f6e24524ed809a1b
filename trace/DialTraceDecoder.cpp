#include "trace/DialTraceDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace koravel::trace {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kWrapLimit = kPi / 2;
constexpr double kWrapStep = 0.01;
constexpr double kClearTravel = 6 * kPi;
constexpr double kStartingDistance = std::numeric_limits<double>::max();
}  // namespace

DialTraceDecoder::DialTraceDecoder(DialGeometry geometry, GestureRules rules)
    : g_(geometry), rules_(rules), wheelAngle_(geometry.wheelRotation) {}

// The dial angle of a point about the centre, in single precision as the dial measures.
float DialTraceDecoder::angleFromCenter(Point p) const {
  double c = g_.diameter * 0.5;
  return std::atan2(static_cast<float>(c - p.y), static_cast<float>(p.x - c));
}

// Where item `index` is seen now: its home point on the unrotated wheel, carried through
// the wheel's rotation about the common centre.
double DialTraceDecoder::measuredAngle(unsigned index) const {
  double c = g_.diameter * 0.5;
  double slice = 2 * kPi / g_.items;
  double theta = index * slice;
  double r = c - g_.itemHeight * 0.5;
  double dx = (c + r * std::cos(theta)) - c;
  double dy = (c + r * std::sin(-theta)) - c;
  double cs = std::cos(wheelAngle_), sn = std::sin(wheelAngle_);
  Point seen{cs * dx - sn * dy + c, sn * dx + cs * dy + c};
  return angleFromCenter(seen);
}

std::optional<unsigned> DialTraceDecoder::closestItem(double x) const {
  if (g_.items == 0) return std::nullopt;
  unsigned best = 0;
  double bestDistance = kStartingDistance;
  bool second = x <= 0 || x >= 2 * kPi;
  for (unsigned i = 0; i < g_.items; ++i) {
    double f = measuredAngle(i);
    if (std::fabs(x - f) < bestDistance) {
      best = i;
      bestDistance = std::fabs(x - f);
    }
    if (second && std::fabs(x - (2 * kPi - f)) < bestDistance) {
      best = i;
      bestDistance = std::fabs(x - (2 * kPi - f));
    }
  }
  return best;
}

bool DialTraceDecoder::withinThreshold(unsigned index) const {
  double f = measuredAngle(index);
  double xc = g_.diameter * 0.5, h = g_.itemWidth * 0.5;
  double l = angleFromCenter({xc - h, 0}), m = angleFromCenter({xc + h, 0});
  return std::fabs(f - g_.needleAngle) < 0.5 * std::fabs(l - m);
}

bool DialTraceDecoder::shouldSelect(unsigned index) const {
  double slice = g_.items ? 2 * kPi / g_.items : 0;
  if (travel_ >= 0 && travel_ < 0.5 * slice) return false;
  return withinThreshold(index);
}

void DialTraceDecoder::select(unsigned index) {
  reports_.push_back({DialReport::Kind::Digit, index});
}

void DialTraceDecoder::changeOfDirection() {
  if (auto item = closestItem(g_.needleAngle); item && shouldSelect(*item)) select(*item);
  travel_ = 0;
}

void DialTraceDecoder::panBegan(Point p, double now) {
  double a = angleFromCenter(p);
  double phi0 = std::atan2(static_cast<float>(std::sin(wheelAngle_)),
                           static_cast<float>(std::cos(wheelAngle_)));
  panStart_ = a + phi0;
  panPrevious_ = a;
  velocity_ = 0;
  travel_ = 0;
  panPreviousTime_ = now;
}

void DialTraceDecoder::panChanged(Point p, double now) {
  double a = angleFromCenter(p);
  double d = a - panPrevious_;
  bool wrap = std::fabs(d) > kWrapLimit;
  double step = wrap ? (d < 0 ? kWrapStep : -kWrapStep) : d;
  double v = step / (now - panPreviousTime_);
  if (!wrap && velocity_ != 0) {
    bool reversal = (v < 0 && velocity_ >= 0) || (v >= 0 && velocity_ < 0);
    if (reversal) changeOfDirection();
  }
  velocity_ = v;
  panPrevious_ = a;
  panPreviousTime_ = now;
  wheelAngle_ = panStart_ - a;
  travel_ += std::fabs(step);
  if (travel_ > kClearTravel) {
    reports_.push_back({DialReport::Kind::Clear, 0});
    travel_ = 0;
  }
}

void DialTraceDecoder::panEnded() {
  changeOfDirection();
  if (auto item = closestItem(g_.needleAngle))
    wheelAngle_ = *item * (2 * kPi / g_.items) - g_.needleAngle;
}

void DialTraceDecoder::tap(Point p) {
  if (auto item = closestItem(angleFromCenter(p))) select(*item);
}

DialTraceDecoder::Point DialTraceDecoder::toDial(const TouchSample& s) const {
  double half = g_.diameter * 0.5;
  return {s.x - (g_.centerX - half), s.y - (g_.centerY - half)};
}

bool DialTraceDecoder::isTouchable(double x, double y) const {
  double R = g_.diameter * 0.5;
  double dx = x - R, dy = y - R;
  double dist = std::hypot(dx, dy);
  if (!(dist < R) || !(dist > g_.innerDiameter * 0.5)) return false;
  // Turn the point back so the needle lies along dial angle 0, to the right.
  double cs = std::cos(g_.needleAngle), sn = std::sin(g_.needleAngle);
  double ux = cs * dx - sn * dy, uy = sn * dx + cs * dy;
  double tipX = R - g_.needleHeight;
  if (ux <= tipX || g_.needleHeight <= 0) return true;
  // Inside the V: closer to the centre line than the edges are at that depth.
  double halfWidthPerDepth = (g_.needleWidth * 0.5) / g_.needleHeight;
  return std::fabs(uy) >= (ux - tipX) * halfWidthPerDepth;
}

void DialTraceDecoder::feed(const TouchSample& s) {
  Point p = toDial(s);
  switch (s.phase) {
    case TouchPhase::Began:
      touch_ = isTouchable(p.x, p.y) ? Touch::Possible : Touch::Ignored;
      down_ = p;
      downTime_ = s.time;
      moved_ = 0;
      return;
    case TouchPhase::Moved:
      if (touch_ == Touch::Possible) {
        moved_ = std::max(moved_, std::hypot(p.x - down_.x, p.y - down_.y));
        if (moved_ > rules_.panThreshold) {
          if (isTouchable(p.x, p.y)) {
            touch_ = Touch::Panning;
            panBegan(p, s.time);
          } else {
            touch_ = Touch::PanFailed;
          }
        }
      } else if (touch_ == Touch::Panning) {
        panChanged(p, s.time);
      }
      return;
    case TouchPhase::Ended:
      if (touch_ == Touch::Panning) {
        panEnded();
      } else if (touch_ == Touch::Possible && s.time - downTime_ <= rules_.tapMaxDuration &&
                 std::hypot(p.x - down_.x, p.y - down_.y) <= rules_.tapMaxMovement &&
                 isTouchable(down_.x, down_.y)) {
        tap(down_);
      }
      touch_ = Touch::None;
      return;
    case TouchPhase::Cancelled:
      touch_ = Touch::None;
      return;
  }
}

std::string DialTraceDecoder::text() const {
  std::string out;
  for (const auto& r : reports_)
    out += r.kind == DialReport::Kind::Clear ? std::string("c") : std::to_string(r.index);
  return out;
}

// --- Trace lines ---------------------------------------------------------------------

namespace {
double number(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw std::invalid_argument(std::string("missing \"") + key + "\"");
  if (!it->is_number())
    throw std::invalid_argument(std::string("\"") + key + "\" is not a number");
  double v = it->get<double>();
  if (!std::isfinite(v)) throw std::invalid_argument(std::string("\"") + key + "\" is not finite");
  return v;
}

TouchPhase phaseNamed(const std::string& name) {
  if (name == "began") return TouchPhase::Began;
  if (name == "moved") return TouchPhase::Moved;
  if (name == "ended") return TouchPhase::Ended;
  if (name == "cancelled") return TouchPhase::Cancelled;
  throw std::invalid_argument("unknown phase \"" + name + "\"");
}

const char* phaseName(TouchPhase p) {
  switch (p) {
    case TouchPhase::Began: return "began";
    case TouchPhase::Moved: return "moved";
    case TouchPhase::Ended: return "ended";
    case TouchPhase::Cancelled: return "cancelled";
  }
  return "?";
}
}  // namespace

TraceLine parseTraceLine(const std::string& line) {
  nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded()) throw std::invalid_argument("not valid JSON");
  if (!j.is_object()) throw std::invalid_argument("not a JSON object");
  TraceLine out;
  if (auto dial = j.find("dial"); dial != j.end()) {
    if (!dial->is_object()) throw std::invalid_argument("\"dial\" is not an object");
    DialGeometry g;
    g.centerX = number(*dial, "centerX");
    g.centerY = number(*dial, "centerY");
    g.diameter = number(*dial, "diameter");
    g.innerDiameter = number(*dial, "innerDiameter");
    g.needleWidth = number(*dial, "needleWidth");
    g.needleHeight = number(*dial, "needleHeight");
    g.needleAngle = number(*dial, "needleAngle");
    double items = number(*dial, "items");
    if (items < 0 || items > 1000 || items != std::floor(items))
      throw std::invalid_argument("\"items\" is not a count");
    g.items = static_cast<unsigned>(items);
    g.itemWidth = number(*dial, "itemWidth");
    g.itemHeight = number(*dial, "itemHeight");
    g.wheelRotation = number(*dial, "wheelRotation");
    out.dial = g;
    return out;
  }
  auto phase = j.find("phase");
  if (phase == j.end() || !phase->is_string())
    throw std::invalid_argument("missing \"phase\" text");
  TouchSample s;
  s.phase = phaseNamed(phase->get<std::string>());
  s.time = number(j, "t");
  s.x = number(j, "x");
  s.y = number(j, "y");
  s.force = j.contains("force") ? number(j, "force") : 0;
  out.sample = s;
  return out;
}

std::string formatTraceLine(const TouchSample& s) {
  nlohmann::json j = {{"t", s.time}, {"phase", phaseName(s.phase)}, {"x", s.x}, {"y", s.y},
                      {"force", s.force}};
  return j.dump();
}

std::string formatDialHeader(const DialGeometry& g) {
  nlohmann::json d = {{"centerX", g.centerX},         {"centerY", g.centerY},
                      {"diameter", g.diameter},       {"innerDiameter", g.innerDiameter},
                      {"needleWidth", g.needleWidth}, {"needleHeight", g.needleHeight},
                      {"needleAngle", g.needleAngle}, {"items", g.items},
                      {"itemWidth", g.itemWidth},     {"itemHeight", g.itemHeight},
                      {"wheelRotation", g.wheelRotation}};
  return nlohmann::json{{"dial", d}}.dump();
}

}  // namespace koravel::trace
