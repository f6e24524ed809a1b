#!/usr/bin/env bash
# Enters the passcode in koravel-sim's window the way a person does with the mouse: press
# on the ring at a digit, drag the digit round under the needle, turn back a little, let
# go. Runs under a virtual X server, keeps screenshots of the locked and the unlocked
# screen in the output folder for a person to look at, and checks that the lock screen
# unlocked: the host says so, the picture changed where the dial stood, and the process
# ends with the unlocked status once Escape has closed the window.
#
#   dial_by_mouse.sh KORAVEL_SIM OUTPUT_DIR [KORAVEL_SIM_OPTIONS...]
#
# The options go to koravel-sim besides --window and --passcode (a --size whose window is
# shown scaled, say). Exit status: 0 passed, 77 skipped (no Xvfb or xdotool on this
# machine), anything else failed.
set -euo pipefail

sim=$1
out=$2
shift 2
passcode=2580

source "$(dirname "$0")/session.sh"
start_session "$sim" "$out" --passcode "$passcode" "$@"
rm -f "$out"/{locked,turning,unlocked}.png

entries() { grep -c '^entry ' "$sim_out" || true; }
entered() { (($(entries) >= $1)); }

wait_for 10 "first frame" drawn "$out/locked.png"

# --- Dialling: each digit is taken as the finger turns back, before the release.
rotation=$wheel
for ((k = 0; k < ${#passcode}; ++k)); do
  digit=${passcode:k:1}
  gesture "$digit" "$rotation" >"$work/gesture"
  if ((k == 0)); then
    drag "$work/gesture" still_picture "$out/turning.png" "with the digit at the needle"
  else
    drag "$work/gesture"
  fi
  wait_for 10 "entry of digit $((k + 1))" entered $((k + 1))
  grep -q '^wrong passcode' "$sim_out" && fail "the host took a wrong passcode"
  # Once let go, the wheel snaps the digit under the needle.
  rotation=$(awk -v d="$digit" -v items="$items" -v needle="$needle" \
    'BEGIN { printf "%.17g", d * 2 * atan2(0, -1) / items - needle }')
done
wait_for 10 "unlock" grep -q '^unlocked$' "$sim_out"
(($(entries) == ${#passcode})) || fail "the host took $(entries) digits for ${#passcode}"

# --- The unlocked screen, once it has stopped moving.
still_picture "$out/unlocked.png" "after unlocking"

# Where the dial stood, the picture must have changed: an unlocked host that still shows
# the dial (or a window that never draws) fails here.
half=$(awk -v d="$diameter" 'BEGIN { printf "%d", d / 2 }')
crop="$((2 * half))x$((2 * half))+$(awk -v c="$cx" -v h="$half" 'BEGIN { printf "%d", c - h }')"
crop+="+$(awk -v c="$cy" -v h="$half" 'BEGIN { printf "%d", c - h }')"
change=$(compare -metric RMSE "$out/locked.png[$crop]" "$out/unlocked.png[$crop]" null: 2>&1 |
  sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p' || true)
[[ -n $change ]] || fail "cannot compare the screenshots"
awk -v c="$change" 'BEGIN { exit !(c > 0.05) }' ||
  fail "the dial's place looks the same before and after unlocking (RMSE $change)"

# --- Escape closes the window (the pointer is over it, so it has the keyboard); the run
# then ends with the unlocked status.
quit_unlocked Escape

never_printed "$passcode"

echo "unlocked by mouse (the dial's place changed by RMSE $change)"
echo "screenshots: $out/locked.png $out/turning.png $out/unlocked.png"
