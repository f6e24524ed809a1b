#include "springboard/finger/TouchRecording.h"

#include <stdexcept>

namespace springboard {

namespace trace = koravel::trace;

namespace {
// The trace's phases are the platform's, in the same order.
static_assert(static_cast<int>(trace::TouchPhase::Began) == UITouchPhaseBegan);
static_assert(static_cast<int>(trace::TouchPhase::Moved) == UITouchPhaseMoved);
static_assert(static_cast<int>(trace::TouchPhase::Stationary) == UITouchPhaseStationary);
static_assert(static_cast<int>(trace::TouchPhase::Ended) == UITouchPhaseEnded);
static_assert(static_cast<int>(trace::TouchPhase::Cancelled) == UITouchPhaseCancelled);

bool known(UITouchPhase phase) {
  return phase >= UITouchPhaseBegan && phase <= UITouchPhaseCancelled;
}
}  // namespace

UITouchPhase hostPhase(trace::TouchPhase phase) { return static_cast<UITouchPhase>(phase); }

trace::TouchSample toTraceSample(const TouchSample& s) {
  if (!known(s.phase)) throw std::invalid_argument("not a touch phase: " + std::to_string(s.phase));
  return {s.time, static_cast<trace::TouchPhase>(s.phase), s.location.x, s.location.y, s.force};
}

TouchSample fromTraceSample(const trace::TouchSample& s) {
  return {s.time, hostPhase(s.phase), CGPointMake(s.x, s.y), s.force};
}

const char* touchPhaseName(UITouchPhase phase) {
  return known(phase) ? trace::touchPhaseName(static_cast<trace::TouchPhase>(phase)) : "unknown";
}

std::string formatTouchSample(const TouchSample& s) {
  return trace::formatTraceLine(toTraceSample(s));
}

void writeTouchSample(std::ostream& out, const TouchSample& sample) {
  out << formatTouchSample(sample) << '\n';
}

std::optional<std::vector<TouchSample>> readTouchSamples(std::istream& in, std::string* error) {
  std::optional<trace::Trace> read = trace::readTrace(in, error);
  if (!read) return std::nullopt;
  std::vector<TouchSample> samples;
  samples.reserve(read->samples.size());
  for (const trace::TouchSample& s : read->samples) samples.push_back(fromTraceSample(s));
  return samples;
}

bool TouchSampleReader::next(TouchSample& sample) {
  trace::TouchSample read;
  if (!reader_.next(read)) return false;
  sample = fromTraceSample(read);
  return true;
}

}  // namespace springboard
