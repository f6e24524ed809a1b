// A person's finger entering a code on a rotary dial, from a seed: not the scripted
// finger's ideal one, but a hand that trembles, eases into the target, overshoots and
// comes back, pauses, lifts to re-grab the ring half-way round, and misses the ring.
//
// The person puts the finger on the digit (2–6 pt off its centre), turns it round to the
// needle the shorter way (the long way when it stands too near the needle to grab),
// stops inside the needle's threshold and either flicks back 4–10° or lets go. Turning
// follows a minimum-jerk profile at 0.3–2 turns a second; tremor is 1–3 pt at 8–12 Hz;
// the screen samples at 60 or 120 Hz with jitter, on a grid of a third of a point. The
// person aims by looking at the wheel, as the dial model shows it, and never at what was
// dialled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trace/TraceFormat.h"

namespace koravel::trace {

enum class PersonBehaviour {
  Smooth,        // an even turn, no tremor
  Trembling,     // the same with tremor
  Fast,          // 1.5–2 turns a second, with tremor
  SlowApproach,  // 0.3–0.5 turns a second, with tremor
  Pause,         // stops for 0.15–0.6 s half-way, with tremor
  Overshoot,     // past the target by 0.1–0.5 of a digit, then back
  Regrab,        // lets go half-way round while still turning, grabs again, turns on
  OffRing,       // the first touch of the entry misses the ring; then as Trembling
  WrongCleared,  // a wrong digit first, cleared by turning on past three turns and
                 // letting go at rest, then the code
};
inline constexpr PersonBehaviour kPersonBehaviours[] = {
    PersonBehaviour::Smooth,       PersonBehaviour::Trembling, PersonBehaviour::Fast,
    PersonBehaviour::SlowApproach, PersonBehaviour::Pause,     PersonBehaviour::Overshoot,
    PersonBehaviour::Regrab,       PersonBehaviour::OffRing,   PersonBehaviour::WrongCleared};

// "smooth", "trembling", "fast", "slow", "pause", "overshoot", "regrab", "off-ring",
// "wrong-cleared".
const char* personBehaviourName(PersonBehaviour behaviour);
std::optional<PersonBehaviour> personBehaviourNamed(std::string_view name);

struct PersonEntry {
  std::vector<TouchSample> samples;  // times from `startTime`
  std::string intended;              // what the dial should take: "2580", or "7c2580"
  double turnSeconds = 0;            // from the first touch to the last lift
};

// The touches of a person entering `code` (digits the dial carries) with the given
// behaviour; the same seed gives the same touches. Nothing, with `error`, for a code
// the dial cannot take or a dial no finger can work.
std::optional<PersonEntry> personEntry(const DialGeometry& dial, const std::string& code,
                                       PersonBehaviour behaviour, std::uint64_t seed,
                                       std::string* error, double startTime = 0);

}  // namespace koravel::trace
