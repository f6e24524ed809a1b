#!/usr/bin/env bash
# The passcode entered by mouse at a person's pace, the way a trembling hand does it: the
# first digit with a pause half-way, over the digit before it, the finger jittering a
# few pixels at 10 Hz; the second turned past by a third of a digit, brought back and let
# go at rest; the last two turned, rested on and flicked back. The lock screen must take
# exactly the four digits: the pause dials nothing, the way back dials its digit.
#
#   person_pace.sh KORAVEL_SIM OUTPUT_DIR [KORAVEL_SIM_OPTIONS...]
#
# Exit status: 0 passed, 77 skipped (no Xvfb or xdotool on this machine), anything else
# failed.
set -euo pipefail

sim=$1
out=$2
shift 2
passcode=2580

source "$(dirname "$0")/session.sh"
start_session "$sim" "$out" --passcode "$passcode" "$@"

entries() { grep -c '^entry ' "$sim_out" || true; }
entered() { (($(entries) >= $1)); }

# person DIGIT WHEEL MODE: the mouse's positions at 60 Hz for one digit, as gesture()
# gives them but eased in and out at about 0.4 turns a second, with MODE "pause" (rests
# 0.4 s, jittering 3 px, with the digit before this one under the needle), "overshoot"
# (0.3 of a digit past, back, then let go at rest) or "flick" (rests, flicks back 7°).
person() {
  awk -v cx="$cx" -v cy="$cy" -v inner="$inner" -v outer="$diameter" -v notch="$notch" \
    -v needle="$needle" -v items="$items" -v wheel="$1" -v digit="$2" -v mode="$3" '
    function round(v) { return v < 0 ? -int(-v + 0.5) : int(v + 0.5) }
    function remainder(v) { return v - 2 * pi * round(v / (2 * pi)) }
    function eased(t) { return t * t * t * (10 + t * (-15 + 6 * t)) }
    function at(a, jitter) {
      frame++
      print round(cx + radius * cos(a) + jitter * cos(2 * pi * 10 * frame / 60)),
            round(cy - radius * sin(a) + jitter * sin(2 * pi * 10 * frame / 60 + 1))
    }
    function turn(from, to, seconds, jitter,   n, i) {
      n = int(seconds * 60 + 0.5)
      for (i = 1; i <= n; ++i) at(from + (to - from) * eased(i / n), jitter)
    }
    function rest(a, seconds, jitter,   i) { for (i = 0; i < seconds * 60; ++i) at(a, jitter) }
    BEGIN {
      pi = atan2(0, -1)
      slice = 2 * pi / items
      radius = (inner / 2 + (outer / 2 - notch)) / 2
      seen = digit * slice - wheel
      way = remainder(needle - seen)
      if (way < 0.75 * slice && way > -0.75 * slice) way += way < 0 ? 2 * pi : -2 * pi
      if (mode == "pause" && (way < 1.5 * slice && way > -1.5 * slice))
        way += way < 0 ? 2 * pi : -2 * pi
      dir = way > 0 ? 1 : -1
      # The drag begins some 10 pixels into the turn; the wheel turns from there.
      slack = dir * 11 / radius
      x0 = round(cx + radius * cos(seen)); y0 = round(cy - radius * sin(seen))
      print x0, y0
      target = seen + slack + way
      speed = 2.5
      if (mode == "pause") {
        half = target - dir * slice
        turn(seen, half, (half - seen) * dir / speed + 0.15, 0)
        rest(half, 0.4, 3)
        turn(half, target, slice / speed + 0.15, 1)
      } else if (mode == "overshoot") {
        past = target + dir * 0.3 * slice
        turn(seen, past, (past - seen) * dir / speed + 0.15, 1)
        rest(past, 0.15, 1)
        turn(past, target, 0.25, 1)
      } else {
        turn(seen, target, (target - seen) * dir / speed + 0.15, 1)
      }
      rest(target, 0.25, 1)
      if (mode != "overshoot") { turn(target, target - dir * 7 * pi / 180, 0.1, 1); target -= dir * 7 * pi / 180 }
      rest(target, 0.1, 0)
      at(target, 0)
    }'
}

modes=(pause overshoot flick flick)
rotation=$wheel
for ((k = 0; k < ${#passcode}; ++k)); do
  digit=${passcode:k:1}
  person "$rotation" "$digit" "${modes[k]}" >"$work/gesture"
  drag "$work/gesture"
  wait_for 10 "entry of digit $((k + 1))" entered $((k + 1))
  sleep 0.5
  (($(entries) == k + 1)) ||
    fail "after the ${modes[k]} the host took $(entries) digits for $((k + 1))"
  grep -q '^wrong passcode' "$sim_out" && fail "the host took a wrong passcode"
  rotation=$(awk -v d="$digit" -v items="$items" -v needle="$needle" \
    'BEGIN { printf "%.17g", d * 2 * atan2(0, -1) / items - needle }')
done
wait_for 10 "unlock" grep -q '^unlocked$' "$sim_out"
quit_unlocked Escape
never_printed "$passcode"
echo "unlocked at a person's pace: a pause, an overshoot and two flicks, four digits"
