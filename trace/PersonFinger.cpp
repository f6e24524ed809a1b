#include "trace/PersonFinger.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include "trace/DialTraceDecoder.h"

namespace koravel::trace {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kGrid = 1.0 / 3;  // touch positions come in thirds of a point

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

// Minimum-jerk progress from 0 to 1 over τ in [0, 1]: how a hand eases in and out.
double eased(double tau) {
  tau = std::clamp(tau, 0.0, 1.0);
  return tau * tau * tau * (10 + tau * (-15 + 6 * tau));
}

struct Tremor {
  double amplitude = 0, frequency = 10, second = 10;
  double phase[4] = {0, 0, 0, 0};
  double orientation = 0;
  // The finger's wobble at time t, in points.
  void at(double t, double& dx, double& dy) const {
    if (amplitude == 0) {
      dx = dy = 0;
      return;
    }
    const double w1 = 2 * kPi * frequency * t, w2 = 2 * kPi * second * t;
    const double u = amplitude * (std::cos(w1 + phase[0]) + 0.3 * std::cos(w2 + phase[2]));
    const double v = amplitude * 0.8 * (std::sin(w1 + phase[1]) + 0.3 * std::sin(w2 + phase[3]));
    dx = u * std::cos(orientation) - v * std::sin(orientation);
    dy = u * std::sin(orientation) + v * std::cos(orientation);
  }
};

// One stroke of the finger: down, a run of eased turns and holds round the centre, up.
struct Piece {
  double duration;
  double turn;  // radians of dial angle; 0 holds still
};
struct Stroke {
  double angle = 0;   // where it goes down, dial angle
  double radius = 0;  // from the centre, points
  std::vector<Piece> pieces;
  // Cut the stroke short: the finger lifts this many seconds into it (below 0: at its end).
  double liftAt = -1;
  double duration() const {
    double d = 0;
    for (const Piece& p : pieces) d += p.duration;
    return liftAt >= 0 ? std::min(liftAt, d) : d;
  }
  // The dial angle at `t` seconds into the stroke, without the tremor.
  double angleAt(double t) const {
    double a = angle;
    for (const Piece& p : pieces) {
      if (t <= p.duration) return a + p.turn * eased(p.duration > 0 ? t / p.duration : 1);
      t -= p.duration;
      a += p.turn;
    }
    return a;
  }
};

class Person {
 public:
  Person(const DialGeometry& dial, std::uint64_t seed, double start)
      : dial_(dial), model_(dial), rng_(seed), time_(start) {
    if (auto fault = dialGeometryFault(dial)) refuse(*fault);
    slice_ = 2 * kPi / dial.items;
    ring_ = dial.diameter * 0.5 - dial.itemHeight * 0.5;
    threshold_ = std::atan2(dial.itemWidth * 0.5, dial.diameter * 0.5);
    rate_ = pick(0, 1) < 0.5 ? 60 : 120;
  }

  void tremble(bool on) {
    tremor_ = Tremor{};
    if (!on) return;
    tremor_.amplitude = uniform(1, 3);
    tremor_.frequency = uniform(8, 12);
    tremor_.second = uniform(8, 12);
    for (double& p : tremor_.phase) p = uniform(0, 2 * kPi);
    tremor_.orientation = uniform(0, kPi);
  }

  // Turns digit `index` to the needle and lets it go there, as `behaviour` does.
  void digit(unsigned index, PersonBehaviour behaviour) {
    double speed = turnsPerSecond(behaviour) * 2 * kPi;
    double turn = turnToNeedle(index, uniform(-0.55, 0.55) * threshold_, 0.75 * slice_);
    if (behaviour == PersonBehaviour::Regrab) {
      // Lets go part of the way round while the finger still moves, and takes the rest
      // in a second stroke; the long way when the shorter is too short to share.
      if (std::fabs(turn) < 1.6 * slice_) turn += turn > 0 ? -2 * kPi : 2 * kPi;
      double first = std::fabs(turn) * uniform(0.3, 0.6);
      first = std::min(first, std::fabs(turn) - slice_);
      double dir = turn > 0 ? 1 : -1;
      Stroke s = grab(index);
      double whole = first / uniform(0.55, 0.85);  // the lift comes before the ease ends
      s.pieces.push_back({whole / (speed * 0.8), dir * whole});
      // An eased profile reaches `first` at the fraction whose progress is first / whole.
      double lo = 0, hi = 1;
      for (int i = 0; i < 40; ++i)
        ((eased((lo + hi) / 2) < first / whole) ? lo : hi) = (lo + hi) / 2;
      s.liftAt = s.pieces.back().duration * lo;
      aimAndPlay(s, 0, std::nullopt);
      wait(uniform(0.1, 0.3));
      turn = turnToNeedle(index, uniform(-0.55, 0.55) * threshold_, 0);
      speed = turnsPerSecond(PersonBehaviour::Trembling) * 2 * kPi;
    }
    double dir = turn > 0 ? 1 : -1;
    Stroke s = grab(index);
    if (behaviour == PersonBehaviour::Pause) {
      double part = uniform(0.3, 0.7);
      s.pieces.push_back({moveTime(std::fabs(turn) * part, speed), turn * part});
      s.pieces.push_back({uniform(0.15, 0.6), 0});
      s.pieces.push_back({moveTime(std::fabs(turn) * (1 - part), speed), turn * (1 - part)});
    } else if (behaviour == PersonBehaviour::Overshoot) {
      double past = uniform(0.1, 0.5) * slice_;
      s.pieces.push_back({moveTime(std::fabs(turn) + past, speed), turn + dir * past});
      s.pieces.push_back({uniform(0.08, 0.25), 0});
      s.pieces.push_back({uniform(0.15, 0.35), -dir * past});
      dir = -dir;
    } else {
      s.pieces.push_back({moveTime(std::fabs(turn), speed), turn});
    }
    finish(s, dir);
    aimAndPlay(s, 0, std::nullopt);
    wait(uniform(0.3, 0.8));
  }

  // A touch in the hole or the notch, which the dial never takes, moved a little.
  void missRing() {
    Stroke s;
    if (pick(0, 1) < 0.7) {
      s.angle = uniform(-kPi, kPi);
      s.radius = dial_.innerDiameter * 0.5 * uniform(0.15, 0.7);
    } else {
      s.angle = dial_.needleAngle;
      s.radius = dial_.diameter * 0.5 - dial_.needleHeight * uniform(0.3, 0.6);
    }
    double moved = uniform(15, 40) / std::max(s.radius, 20.0);
    s.pieces.push_back({uniform(0.2, 0.4), pick(0, 1) < 0.5 ? moved : -moved});
    play(s);
    wait(uniform(0.4, 0.9));
  }

  // Turns on past three full turns in one stroke and lets go at rest.
  void clear() {
    Stroke s;
    double dir = pick(0, 1) < 0.5 ? 1 : -1;
    s.angle = dial_.needleAngle + uniform(1.5 * slice_, 2 * kPi - 1.5 * slice_);
    s.radius = ring_ + uniform(-4, 4);
    double turn = 6 * kPi + uniform(0.3, 1.2);
    s.pieces.push_back({turn / (uniform(1, 2) * 2 * kPi), dir * turn});
    s.pieces.push_back({uniform(0.2, 0.5), 0});
    aimAndPlay(s, 0, turn);
    wait(uniform(0.3, 0.8));
  }

  void wait(double seconds) { time_ += seconds; }

  std::vector<TouchSample> samples;
  double startTime() const { return samples.empty() ? time_ : samples.front().time; }
  double endTime() const { return samples.empty() ? time_ : samples.back().time; }

 private:
  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
  }
  double pick(double lo, double hi) { return uniform(lo, hi); }

  // A deliberate move takes a moment however short it is (Fitts's intercept), and then
  // grows with the angle at the person's pace.
  static double moveTime(double angle, double speed) { return 0.12 + angle / speed; }

  double turnsPerSecond(PersonBehaviour b) {
    switch (b) {
      case PersonBehaviour::Fast:
        return uniform(1.5, 2.0);
      case PersonBehaviour::SlowApproach:
        return uniform(0.3, 0.5);
      default:
        return uniform(0.6, 1.5);
    }
  }

  // The turn of the finger's dial angle, after the drag has begun, that brings digit
  // `index` `error` past the needle; the long way round when the short one is below
  // `least`.
  double turnToNeedle(unsigned index, double error, double least) const {
    double seen = index * slice_ - model_.wheelRotation();
    double turn = std::remainder(dial_.needleAngle + error - seen, 2 * kPi);
    if (std::fabs(turn) < least) turn += turn > 0 ? -2 * kPi : 2 * kPi;
    return turn;
  }

  // The finger on the digit, 2–6 pt off its middle.
  Stroke grab(unsigned index) {
    Stroke s;
    double off = uniform(2, 6), towards = uniform(0, 2 * kPi);
    s.radius = ring_ + off * std::sin(towards);
    s.angle = index * slice_ - model_.wheelRotation() + off * std::cos(towards) / ring_;
    return s;
  }

  // After arriving, a moment at rest, then a flick back or letting go.
  void finish(Stroke& s, double dir) {
    s.pieces.push_back({uniform(0.05, 0.25), 0});
    if (pick(0, 1) < 0.5) {
      double flick = uniform(4, 10) * kPi / 180;
      s.pieces.push_back({uniform(0.06, 0.12), -dir * flick});
      s.pieces.push_back({uniform(0, 0.06), 0});
    } else {
      s.pieces.push_back({uniform(0.1, 0.4), 0});
    }
  }

  TouchSample at(const Stroke& s, double t, TouchPhase phase) const {
    double a = s.angleAt(t), dx = 0, dy = 0;
    tremor_.at(time_ + t, dx, dy);
    double x = dial_.centerX + s.radius * std::cos(a) + dx;
    double y = dial_.centerY - s.radius * std::sin(a) + dy;
    return {time_ + t, phase, std::round(x / kGrid) * kGrid, std::round(y / kGrid) * kGrid, 0};
  }

  std::vector<TouchSample> samplesOf(const Stroke& s) const {
    std::vector<TouchSample> out;
    std::mt19937_64 jitter(static_cast<std::uint64_t>(time_ * 1e6) ^ 0x71e);
    std::uniform_real_distribution<double> wobble(-0.15, 0.15);
    double end = s.duration(), period = 1 / rate_;
    out.push_back(at(s, 0, TouchPhase::Began));
    for (double t = period * (1 + wobble(jitter)); t < end; t += period * (1 + wobble(jitter))) {
      TouchSample m = at(s, t, TouchPhase::Moved);
      const TouchSample& last = out.back();
      if (m.x == last.x && m.y == last.y) m.phase = TouchPhase::Stationary;
      out.push_back(m);
    }
    out.push_back(at(s, end, TouchPhase::Ended));
    return out;
  }

  void play(const Stroke& s) {
    for (const TouchSample& t : samplesOf(s)) {
      samples.push_back(t);
      model_.feed(t);
    }
    time_ += s.duration();
  }

  // The wheel follows the finger only once the drag has begun, some points into the
  // stroke: the first piece is lengthened by what the finger turned before that, so the
  // wheel turns by what the person meant (`meant`, or the first piece's turn). Where the
  // drag begins moves by whole samples as the piece changes, so a few paces are tried
  // and the one that comes nearest is taken, as a person corrects the end of a turn.
  void aimAndPlay(Stroke& s, std::size_t piece, std::optional<double> meant) {
    const double want = meant ? *meant : s.pieces[piece].turn;
    const double dir = want > 0 ? 1 : -1;
    const double base = std::fabs(want);
    const double duration = s.pieces[piece].duration;
    double bestError = INFINITY, bestTurn = base, bestDuration = duration;
    for (double pace : {1.0, 1.04, 0.96, 1.08, 0.92, 1.12, 0.88}) {
      s.pieces[piece].duration = duration * pace;
      double slack = 10.0 / s.radius;
      for (int round = 0; round < 4; ++round) {
        s.pieces[piece].turn = dir * (base + slack);
        std::optional<double> begun = whereDragBegins(s);
        if (!begun) break;
        const double now = std::fabs(std::remainder(*begun - s.angle, 2 * kPi));
        const double error = std::fabs(base + slack - now - base);
        if (error < bestError) {
          bestError = error;
          bestTurn = base + slack;
          bestDuration = s.pieces[piece].duration;
        }
        slack = now;
      }
      if (bestError < 0.005) break;
    }
    s.pieces[piece].turn = dir * bestTurn;
    s.pieces[piece].duration = bestDuration;
    play(s);
  }

  // The finger's dial angle at the sample where the drag begins, if it does.
  std::optional<double> whereDragBegins(const Stroke& s) const {
    DialTraceDecoder look = model_;
    for (const TouchSample& t : samplesOf(s)) {
      look.feed(t);
      if (look.dragging()) return std::atan2(dial_.centerY - t.y, t.x - dial_.centerX);
    }
    return std::nullopt;
  }

  const DialGeometry& dial_;
  DialTraceDecoder model_;
  std::mt19937_64 rng_;
  double time_;
  double slice_ = 0, ring_ = 0, threshold_ = 0, rate_ = 60;
  Tremor tremor_;
};

}  // namespace

const char* personBehaviourName(PersonBehaviour behaviour) {
  switch (behaviour) {
    case PersonBehaviour::Smooth:
      return "smooth";
    case PersonBehaviour::Trembling:
      return "trembling";
    case PersonBehaviour::Fast:
      return "fast";
    case PersonBehaviour::SlowApproach:
      return "slow";
    case PersonBehaviour::Pause:
      return "pause";
    case PersonBehaviour::Overshoot:
      return "overshoot";
    case PersonBehaviour::Regrab:
      return "regrab";
    case PersonBehaviour::OffRing:
      return "off-ring";
    case PersonBehaviour::WrongCleared:
      return "wrong-cleared";
  }
  return "?";
}

std::optional<PersonBehaviour> personBehaviourNamed(std::string_view name) {
  for (PersonBehaviour b : kPersonBehaviours)
    if (name == personBehaviourName(b)) return b;
  return std::nullopt;
}

std::optional<PersonEntry> personEntry(const DialGeometry& dial, const std::string& code,
                                       PersonBehaviour behaviour, std::uint64_t seed,
                                       std::string* error, double startTime) {
  try {
    for (char c : code)
      if (c < '0' || c > '9' || static_cast<unsigned>(c - '0') >= dial.items)
        refuse("the dial has no digit " + std::string(1, c));
    if (!std::isfinite(startTime) || startTime < 0) refuse("the start time is not a time");
    Person person(dial, seed, startTime);
    PersonEntry entry;
    std::mt19937_64 choice(seed ^ 0xc0de);
    person.tremble(behaviour != PersonBehaviour::Smooth);
    if (behaviour == PersonBehaviour::OffRing) person.missRing();
    if (behaviour == PersonBehaviour::WrongCleared) {
      unsigned wrong = static_cast<unsigned>(choice() % dial.items);
      if (!code.empty() && wrong == static_cast<unsigned>(code[0] - '0'))
        wrong = (wrong + 1) % dial.items;
      person.digit(wrong, PersonBehaviour::Trembling);
      person.clear();
      entry.intended = std::to_string(wrong) + "c";
    }
    const bool ordinary =
        behaviour == PersonBehaviour::OffRing || behaviour == PersonBehaviour::WrongCleared;
    for (char c : code)
      person.digit(static_cast<unsigned>(c - '0'),
                   ordinary ? PersonBehaviour::Trembling : behaviour);
    entry.intended += code;
    entry.samples = std::move(person.samples);
    if (!entry.samples.empty())
      entry.turnSeconds = entry.samples.back().time - entry.samples.front().time;
    return entry;
  } catch (const std::invalid_argument& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace koravel::trace
