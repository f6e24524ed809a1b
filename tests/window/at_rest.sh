#!/usr/bin/env bash
# A still window costs nothing: after a digit dragged with the mouse, after a wrong
# passcode and after the unlock, once the screen has stopped moving, koravel-sim's main
# thread (which draws every frame) does not wake once in 10 s, and the process uses next
# to no CPU. Runs under a virtual X server; the wake-ups are read from outside, from the
# thread's context switches in /proc.
#
#   at_rest.sh KORAVEL_SIM OUTPUT_DIR [KORAVEL_SIM_OPTIONS...]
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

wait_for 10 "first frame" drawn "$work/first.png"
# The pointer over the window gives it the keyboard; in a corner it covers nothing.
xdotool mousemove --window "$window" 5 5

has_line() { grep -q -x -F "$1" "$sim_out"; }

# The main thread's context switches, and the process's CPU time in clock ticks.
wakeups() {
  awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }' \
    "/proc/$sim_pid/task/$sim_pid/status"
}
cpu_ticks() {
  # Fields 14 and 15 of stat, counted after the command's name, which may hold spaces.
  sed 's/.*) //' "/proc/$sim_pid/stat" | awk '{ print $12 + $13 }'
}

# at_rest WHAT: once the picture has settled, 10 s without a single wake-up of the main
# thread. The lock screen's clock changes on the minute, which is drawn, so the 10 s
# are kept clear of one.
at_rest() {
  still_picture "$out/$1.png" "$1"
  sleep 1  # the last springs and fades come to rest
  local second
  second=$((10#$(date +%S)))
  ((second < 48)) || sleep $((61 - second))
  local wakes=$(wakeups) ticks=$(cpu_ticks)
  sleep 10
  wakes=$(($(wakeups) - wakes))
  ticks=$(($(cpu_ticks) - ticks))
  echo "$1: $wakes wake-ups of the main thread and $ticks CPU ticks in 10 s"
  ((wakes == 0)) || fail "$1: the main thread woke $wakes times in 10 s of a still screen"
}

# --- A digit dragged round with the mouse: the needle grows, and stays grown or shrinks
# back with an animation that holds its end.
gesture "${passcode:0:1}" "$wheel" >"$work/gesture"
drag "$work/gesture"
wait_for 10 "the dragged digit" has_line "entry ●○○○"
at_rest after-drag

# --- Three more digits from the keyboard make a wrong passcode: the dots shake and clear.
xdotool key 1 1 1
wait_for 60 "the wrong passcode" grep -q '^wrong passcode' "$sim_out"
at_rest after-wrong-passcode

# --- The passcode unlocks.
xdotool key 2 5 8 0
wait_for 60 "unlock" grep -q '^unlocked$' "$sim_out"
at_rest after-unlock

quit_unlocked q
never_printed "$passcode"
