#!/usr/bin/env bash
# Enters the passcode in koravel-sim's window from the keyboard: digit keys make the
# scripted finger dial them, Backspace clears, 'l' locks again after the unlock, 't' and
# a digit taps it, '?' shows the keys and hides them again, and 'q' quits with the
# unlocked status. A press of the mouse shows the finger's dot where it presses, gone
# once it lets go. Runs under a virtual X server and keeps screenshots in the output
# folder for a person to look at.
#
#   keys.sh KORAVEL_SIM OUTPUT_DIR [KORAVEL_SIM_OPTIONS...]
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
rm -f "$out"/*.png

wait_for 10 "first frame" drawn "$out/start.png"
# The pointer over the window gives it the keyboard; in a corner it covers nothing.
xdotool mousemove --window "$window" 5 5

# differ A B: the two screenshots are not the same picture.
differ() {
  local ae
  ae=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [[ $ae =~ ^[0-9]+$ ]] || fail "cannot compare $1 and $2: $ae"
  ((ae > 0))
}

lines() { grep -c -x -F "$1" "$sim_out" || true; }
has_lines() { (($(lines "$1") >= $2)); }

# --- Two digits, queued at once, then Backspace: the dial turns three times and the
# entry is empty again.
xdotool key 2 5
wait_for 30 "two digits" has_lines "entry ●●○○" 1
xdotool key BackSpace
wait_for 30 "the clear" has_lines "entry ○○○○" 1
grep -q '^finger stopped' "$sim_out" && fail "the finger stopped"

# --- A drag made while a key's finger dials waits for it, and is played after it: both
# enter a digit.
xdotool key 2
sleep 0.3
gesture 5 "$wheel" >"$work/gesture"
drag "$work/gesture"
wait_for 30 "the key's digit and the drag's" has_lines "entry ●●○○" 2
grep -q "^the mouse waits for the keys' finger to finish$" "$sim_out" ||
  fail "the drag made while the key's finger dialled did not wait"
xdotool key BackSpace
wait_for 30 "the second clear" has_lines "entry ○○○○" 2

# --- The passcode unlocks.
xdotool key 2 5 8 0
wait_for 60 "unlock" has_lines "unlocked" 1
grep -q '^wrong passcode' "$sim_out" && fail "the host took a wrong passcode"
still_picture "$out/unlocked.png" "after unlocking"

# --- 'l' brings the lock screen back with an empty entry; tapping the digits unlocks
# it again.
xdotool key l
wait_for 10 "lock" has_lines "locked" 1
still_picture "$out/locked-again.png" "locked again"
differ "$out/unlocked.png" "$out/locked-again.png" || fail "'l' left the screen as it was"
# The new lock screen's dial starts at rest: where it stands, the picture is the first one's.
half=$(awk -v d="$diameter" 'BEGIN { printf "%d", d / 2 + 2 }')
dial="$((2 * half))x$((2 * half))+$(awk -v c="$cx" -v h="$half" 'BEGIN { printf "%d", c - h }')"
dial+="+$(awk -v c="$cy" -v h="$half" 'BEGIN { printf "%d", c - h }')"
differ "$out/start.png[$dial]" "$out/locked-again.png[$dial]" &&
  fail "the dial of the new lock screen is not at rest"
xdotool key t 2 t 5 t 8 t 0
wait_for 60 "second unlock" has_lines "unlocked" 2
grep -q '^wrong passcode' "$sim_out" && fail "the taps made a wrong passcode"

# --- '?' shows the keys over the screen, and hides them again.
still_picture "$out/home.png" "the home screen"
xdotool key question
still_picture "$out/help.png" "with the keys shown"
differ "$out/home.png" "$out/help.png" || fail "'?' showed nothing"
xdotool key question
still_picture "$out/help-gone.png" "with the keys hidden"
differ "$out/home.png" "$out/help-gone.png" && fail "the keys stayed on the screen after '?'"

# --- The finger's dot shows where the mouse presses, and goes once it lets go.
xdotool mousemove --window "$window" 60 300 mousedown 1
still_picture "$out/pressed.png" "with the mouse down"
xdotool mouseup 1
still_picture "$out/released.png" "with the mouse up"
differ "$out/home.png" "$out/pressed.png" || fail "no marker where the mouse pressed"
differ "$out/home.png" "$out/released.png" && fail "the marker stayed after the mouse let go"

# --- 'q' quits with the unlocked status.
xdotool mousemove --window "$window" 5 5
quit_unlocked q

never_printed "$passcode"

echo "entered, cleared, locked again and unlocked from the keyboard"
echo "screenshots: $out/*.png"
