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

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (Debian packages xvfb, xdotool)"
    exit 77
  fi
done
for tool in import compare identify; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (Debian package imagemagick)"; exit 1; }
done

mkdir -p "$out"
work=$(mktemp -d)
xvfb_pid="" sim_pid=""
cleanup() {
  set +e
  for pid in $sim_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

sim_out=$out/sim.out
sim_err=$out/sim.err
rm -f "$sim_out" "$sim_err" "$out"/{unfocused,focused,unlocked}.png

fail() {
  echo "FAIL: $*"
  echo "--- koravel-sim said:"
  cat "$sim_out" 2>/dev/null || true
  echo "--- on standard error:"
  tail -n 40 "$sim_err" 2>/dev/null || true
  exit 1
}

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 50 ms until it succeeds; fails the
# test after SECONDS, or as soon as koravel-sim has ended while it is waited on.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    if [[ -n $sim_pid ]] && ! kill -0 "$sim_pid" 2>/dev/null; then
      fail "koravel-sim ended while waiting for $what"
    fi
    ((SECONDS < deadline)) || fail "no $what within $limit s"
    sleep 0.05
  done
}

Xvfb -displayfd 3 -screen 0 1200x1200x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 20 "virtual X server" test -s "$work/display"
DISPLAY=:$(tr -dc 0-9 <"$work/display")
export DISPLAY
export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software

"$sim" --window --screen-reader --passcode "$passcode" "$@" >"$sim_out" 2>"$sim_err" &
sim_pid=$!
window_shown() { xdotool search --name '^Koravel$' >/dev/null; }
wait_for 30 "window" window_shown
window=$(xdotool search --name '^Koravel$' | head -n 1)
grep -q '^plug-in opened: Koravel.dylib$' "$sim_out" || fail "the plug-in was not opened"

drawn() {
  import -window "$window" "$out/unfocused.png" 2>/dev/null &&
    (($(identify -format %k "$out/unfocused.png") > 64))
}
wait_for 10 "first frame" drawn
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

settled() {
  import -window "$window" "$work/now.png" || return 1
  local same=1
  if [[ -f $work/before.png ]]; then
    same=$(compare -metric AE "$work/before.png" "$work/now.png" null: 2>&1 || true)
  fi
  mv "$work/now.png" "$work/before.png"
  [[ $same == 0 ]]
}
still_picture() {
  rm -f "$work/before.png"
  wait_for 15 "still picture $2" settled
  cp "$work/before.png" "$1"
}
still_picture "$out/focused.png" "with the focus on the dial"
# The ring runs just outside the dial's square: a strip along its left side, 2 to 8
# pixels out, changes along most of its length, and nothing else moves there.
wait_for 10 "dial geometry" grep -q '^dial {' "$sim_out"
geometry=$(grep -m 1 '^dial {' "$sim_out")
field() { sed -n 's/.*"'"$1"'": *\([-+0-9.eE]*\).*/\1/p' <<<"$geometry"; }
strip=$(awk -v cx="$(field centerX)" -v cy="$(field centerY)" -v d="$(field diameter)" \
  'BEGIN { printf "6x%d+%d+%d", d, cx - d / 2 - 8, cy - d / 2 }')
ring=$(compare -metric AE "$out/unfocused.png[$strip]" "$out/focused.png[$strip]" null: 2>&1 || true)
if ! [[ $ring =~ ^[0-9]+$ ]] || ((ring < $(field diameter | cut -d. -f1))); then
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

xdotool key Escape
sim_ended() { ! kill -0 "$sim_pid" 2>/dev/null; }
deadline=$((SECONDS + 20))
until sim_ended; do
  ((SECONDS < deadline)) || fail "the window stayed open after Escape"
  sleep 0.05
done
status=0
wait "$sim_pid" || status=$?
sim_pid=""
((status == 0)) || fail "koravel-sim ended with status $status, not 0 (unlocked)"
grep -q '^result: unlocked$' "$sim_out" || fail "koravel-sim did not report the result unlocked"

# The digits under the needle are spoken one at a time as the dial turns, as warned;
# nothing spoken, printed or logged holds the passcode itself, and no line says which
# digit went in.
if grep -v '^dial {' "$sim_out" | grep -qF "$passcode" || grep -qF "$passcode" "$sim_err"; then
  fail "the passcode appears in what koravel-sim printed"
fi
if grep '^speaks: .*entered' "$sim_err" |
  grep -qvE '^speaks: (Digit entered|[0-9] of [0-9] digits entered)$'; then
  fail "an announcement of the entry says more than that a digit went in and how many"
fi

echo "unlocked with the screen reader ($ring pixels of focus ring)"
echo "screenshots: $out/unfocused.png $out/focused.png $out/unlocked.png"
