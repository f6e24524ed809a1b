#!/usr/bin/env bash
# Enters the passcode in koravel-sim's window without the mouse, as a person who cannot
# see the screen does with the screen reader: Tab moves the focus to the dial, Up and Down
# turn it until the digit wanted is spoken, Enter dials it. Runs under a virtual X server,
# keeps screenshots of the focused and the unlocked screen in the output folder, and
# checks that the focus ring was drawn, that the lock screen unlocked, that the first
# spoken line was the warning, and that the process ends with the unlocked status once
# Escape has closed the window.
#
#   dial_by_screen_reader.sh KORAVEL_SIM OUTPUT_DIR [KORAVEL_SIM_OPTIONS...]
#
# Exit status: 0 passed, 77 skipped (no Xvfb or xdotool on this machine), anything else
# failed.
set -euo pipefail

sim=$1
out=$2
shift 2
passcode=2580

source "$(dirname "$0")/session.sh"
start_session "$sim" "$out" --screen-reader --passcode "$passcode" "$@"
rm -f "$out"/{unfocused,focused,unlocked}.png

wait_for 10 "first frame" drawn "$out/unfocused.png"
# Without a window manager the keyboard goes where the pointer is; the pointer rests in a
# corner, away from the dial.
xdotool mousemove --window "$window" 5 5

spoken() { grep '^speaks: ' "$sim_err" || true; }
said() { (($(spoken | wc -l) > $1)); }
last_said() { spoken | tail -n 1 | sed 's/^speaks: //'; }

# The screen reader speaks its warning before anything else.
wait_for 10 "the screen reader's warning" said 0
spoken | head -n 1 | grep -q 'digits under the needle' ||
  fail "the first spoken line is not the warning"

# --- Tab to the dial, which says what it is and the digit under the needle.
count=$(spoken | wc -l)
xdotool key Tab
wait_for 10 "the dial's name" said "$count"
element=$(last_said)
[[ $element == "Passcode dial, "?", adjustable. Swipe up or down to turn, double-tap to dial the digit under the needle" ]] ||
  fail "Tab reached '$element', not the dial"
value=${element#Passcode dial, }
value=${value:0:1}

still_picture "$out/focused.png" "with the focus on the dial"
# The ring runs just outside the dial's square: a strip along its left side, 2 to 8
# pixels out, changes along most of its length, and nothing else moves there.
strip=$(awk -v cx="$cx" -v cy="$cy" -v d="$diameter" \
  'BEGIN { printf "6x%d+%d+%d", d, cx - d / 2 - 8, cy - d / 2 }')
ring=$(compare -metric AE "$out/unfocused.png[$strip]" "$out/focused.png[$strip]" null: 2>&1 || true)
if ! [[ $ring =~ ^[0-9]+$ ]] || ((ring < ${diameter%.*})); then
  fail "no focus ring was drawn beside the dial ($ring pixels of $strip changed)"
fi

entries() { grep -c '^entry ' "$sim_out" || true; }
entered() { (($(entries) >= $1)); }

# --- Each digit: Up or Down, the shorter way, one key per spoken digit, then Enter.
for ((k = 0; k < ${#passcode}; ++k)); do
  digit=${passcode:k:1}
  while [[ $value != "$digit" ]]; do
    up=$(((digit - value + 10) % 10))
    if ((up <= 10 - up)); then key=Up; else key=Down; fi
    count=$(spoken | wc -l)
    xdotool key "$key"
    wait_for 10 "the digit after $key" said "$count"
    value=$(last_said)
    [[ $value =~ ^[0-9]$ ]] || fail "$key said '$value', not a digit"
  done
  count=$(spoken | wc -l)
  xdotool key Return
  wait_for 10 "entry of digit $((k + 1))" entered $((k + 1))
  grep -q '^speaks: Digit entered$' "$sim_err" || fail "dialling did not say 'Digit entered'"
  grep -q '^wrong passcode' "$sim_out" && fail "the host took a wrong passcode"
done
wait_for 10 "unlock" grep -q '^unlocked$' "$sim_out"
wait_for 10 "the spoken unlock" grep -q '^speaks: Unlocked$' "$sim_err"
(($(entries) == ${#passcode})) || fail "the host took $(entries) digits for ${#passcode}"
still_picture "$out/unlocked.png" "after unlocking"

quit_unlocked Escape

# The digits under the needle are spoken one at a time as the dial turns, as warned;
# nothing spoken, printed or logged holds the passcode itself, and no line says which
# digit went in.
never_printed "$passcode"
if grep '^speaks: .*entered' "$sim_err" |
  grep -qvE '^speaks: (Digit entered|[0-9] of [0-9] digits entered)$'; then
  fail "an announcement of the entry says more than that a digit went in and how many"
fi

echo "unlocked with the screen reader ($ring pixels of focus ring)"
echo "screenshots: $out/unfocused.png $out/focused.png $out/unlocked.png"
