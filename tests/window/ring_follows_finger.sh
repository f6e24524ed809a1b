#!/usr/bin/env bash
# Dials at a person's pace in koravel-sim's window: one digit, let go, and 50 ms later,
# while the ring still springs into place, press again and turn the ring 68° in steps of
# 7.5°, taking a screenshot after each. Then checks, screenshot against screenshot, that
# the ring turned in every one of them — or, on a system that animates views absolutely
# (before 8.0), that it stood still in some, hidden behind the spring.
#
#   ring_follows_finger.sh KORAVEL_SIM OUTPUT_DIR follows|stalls [KORAVEL_SIM_OPTIONS...]
#
# How far the ring turned between two screenshots is read off the screenshots themselves:
# the earlier one, turned about the dial's centre by a quarter step at a time, is matched
# against the later one; a frame that matches best unturned shows the ring standing
# still. Only the lower half of the dial is compared, away from the needle, whose notch
# grows and shrinks as digits pass it. The screenshots of the lower half are kept in the
# output folder, with the turns read off them, for a person to look at. Exit status:
# 0 passed, 77 skipped (no Xvfb or xdotool on this machine, or a host so slow to draw
# that the first step shows only once the spring is over), anything else failed.
#
# What it tells rests on the host drawing each move in time, and a machine busy with other
# work can hold the host back for a second now and then. So the check runs up to three
# times, each in a session of its own with its pictures in OUTPUT_DIR/attempt_N: one pass
# is a pass; otherwise any failure fails, and only skips skip.
set -euo pipefail

sim=$1
out=$2
expect=$3
shift 3
[[ $expect == follows || $expect == stalls ]] || {
  echo "usage: $0 KORAVEL_SIM OUTPUT_DIR follows|stalls [OPTIONS...]"
  exit 2
}

if [[ -z ${RING_ATTEMPT:-} ]]; then
  verdict=77
  for attempt in 1 2 3; do
    echo "--- attempt $attempt"
    status=0
    RING_ATTEMPT=$attempt bash "$0" "$sim" "$out/attempt_$attempt" "$expect" "$@" || status=$?
    ((status != 0)) || exit 0
    ((status == 77)) || verdict=$status
  done
  exit "$verdict"
fi

source "$(dirname "$0")/session.sh"
start_session "$sim" "$out" --passcode 2580 "$@"
rm -f "$out"/frame_*.png "$out/steps.txt"
wait_for 10 "first frame" drawn "$work/first.png"

steps=9
step=7.5  # degrees

# The first digit, brought round under the needle and let go there, which dials it; the
# ring then springs the last bit of the way onto it.
gesture 2 "$wheel" | sed '/^hold$/,$d' >"$work/to_needle"
{ cat "$work/to_needle"; tail -n 1 "$work/to_needle"; } >"$work/gesture"
dir=$(awk -v cx="$cx" -v cy="$cy" 'NR == 1 { a = atan2(cy - $2, $1 - cx) }
  NR == 2 { d = atan2(cy - $2, $1 - cx) - a; pi = atan2(0, -1)
            d -= 2 * pi * int(d / (2 * pi) + (d < 0 ? -0.5 : 0.5)); print (d > 0 ? 1 : -1); exit }' \
  "$work/gesture")
[[ $dir == 1 || $dir == -1 ]] || fail "cannot tell which way the first drag turns"

# The next drag turns the same way, from the bottom of the ring, halfway across it. Its
# first positions take the finger past the 10-pixel slop, so that the drag has begun.
positions() {
  awk -v cx="$cx" -v cy="$cy" -v inner="$inner" -v outer="$diameter" -v notch="$notch" \
    -v needle="$needle" -v dir="$dir" -v steps="$steps" -v step="$step" '
    function round(v) { return v < 0 ? -int(-v + 0.5) : int(v + 0.5) }
    function at(a) { printf "%d %d\n", round(cx + radius * cos(a)), round(cy - radius * sin(a)) }
    BEGIN {
      pi = atan2(0, -1)
      radius = (inner / 2 + (outer / 2 - notch)) / 2
      a0 = needle + pi
      a = a0
      at(a)
      do { a += dir * 0.05 } while (2 * radius * sin(dir * (a - a0) / 2) <= 12)
      at(a)
      for (k = 1; k <= steps; ++k) at(a + dir * k * step * pi / 180)
    }'
}
positions >"$work/positions"
read -r px py < <(sed -n 1p "$work/positions")
read -r bx by < <(sed -n 2p "$work/positions")

# The lower half of the dial, in window pixels, and the dial's centre in it.
radius=$(awk -v d="$diameter" 'BEGIN { printf "%d", d / 2 }')
left=$(awk -v c="$cx" -v r="$radius" 'BEGIN { printf "%d", c - r }')
top=$(awk -v c="$cy" 'BEGIN { printf "%d", c }')
crop="$((2 * radius))x${radius}+$left+$top"
pivot=$(awk -v x="$cx" -v y="$cy" -v l="$left" -v t="$top" 'BEGIN { print x - l "," y - t }')
angle=$(awk -v d="$dir" -v s="$step" 'BEGIN { print -d * s }')  # clockwise on screen

frame() { printf '%s/frame_%02d.ppm' "$work" "$1"; }
shot() { import -window "$window" -crop "$crop" +repage "$1" || fail "no screenshot"; }
distance() {
  compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p' || true
}
# turn FILE DEGREES OUTPUT: the picture turned about the dial's centre, clockwise on screen.
turn() {
  cp "$1" "$3"
  mogrify -virtual-pixel edge -distort SRT "$pivot $2" "$3"
}
# closer A B C: whether A looks more like B than like C.
closer() {
  local b c
  b=$(distance "$1" "$2") c=$(distance "$1" "$3")
  [[ -n $b && -n $c ]] || fail "cannot compare $1 with $2 and $3"
  awk -v b="$b" -v c="$c" 'BEGIN { exit !(b < c) }'
}


# Let go, and 50 ms later press again and move past the slop, all in one xdotool run.
drag_then=(sleep 0.05 mousemove --window "$window" "$px" "$py" mousedown 1 sleep 0.016
  mousemove --window "$window" "$bx" "$by" sleep 0.016)
drag "$work/gesture"
# When the finger let go: the commands after the release took 82 ms.
released=$(($(date +%s%N) / 1000000 - 82))
shot "$(frame 0)"

# The steps. After each move the host needs a moment to take the touch and draw it: the
# screenshot is the first that looks more like the one before the move turned by the
# step than like it unturned, or the last one before the time is up. A host that stalls
# behind the spring would show the turn once the spring is over, 1 s after the release;
# a wait that may run past that tells nothing, so the check of a stall waits less (see
# the end for the check of a drag that follows).
patience=$([[ $expect == follows ]] && echo 800 || echo 400)
k=0
while read -r x y; do
  k=$((k + 1))
  previous=$(frame $((k - 1))) current=$(frame "$k")
  turn "$previous" "$angle" "$work/expected.ppm"
  xdotool mousemove --window "$window" "$x" "$y"
  moved=$(date +%s%N)
  while :; do
    shot "$current"
    waited=$((($(date +%s%N) - moved) / 1000000))
    closer "$current" "$work/expected.ppm" "$previous" && break
    ((waited < patience)) || break
    sleep 0.01
  done
  ((k > 1)) || first_seen=$(($(date +%s%N) / 1000000 - released))
  echo "$waited" >"$work/waited_$k"
done < <(sed -n '3,$p' "$work/positions")
xdotool mouseup 1
((k == steps)) || fail "played $k steps of $steps"
kill -0 "$sim_pid" 2>/dev/null || fail "koravel-sim ended during the drag"
grep -q '^entry ' "$sim_out" || fail "letting go at the needle dialled nothing"

# --- How far the ring turned from each screenshot to the next: of the one before,
# turned the finger's way by 0, ¼, ½ … 2 steps, the one closest to the next. A frame
# whose closest is the unturned one shows the ring standing still (or turning back).
still=0
printf "%5s %6s %8s\n" frame after turned >"$out/steps.txt"
for ((k = 1; k <= steps; ++k)); do
  previous=$(frame $((k - 1))) current=$(frame "$k")
  best="" closest=""
  for quarters in 0 1 2 3 4 5 6 7 8; do
    turn "$previous" "$(awk -v q="$quarters" -v a="$angle" 'BEGIN { print q * a / 4 }')" \
      "$work/turned.ppm"
    d=$(distance "$current" "$work/turned.ppm")
    [[ -n $d ]] || fail "cannot compare screenshots $((k - 1)) and $k"
    if [[ -z $closest ]] || awk -v d="$d" -v c="$closest" 'BEGIN { exit !(d < c) }'; then
      closest=$d best=$quarters
    fi
  done
  turned=$(awk -v q="$best" -v s="$step" 'BEGIN { printf "%.3g°", q * s / 4 }')
  mark=""
  if ((best == 0)); then
    still=$((still + 1))
    mark="  still"
  fi
  printf "%5d %4dms %8s%s\n" "$k" "$(cat "$work/waited_$k")" "$turned" "$mark" >>"$out/steps.txt"
done
echo "the first step was seen $first_seen ms after the release" >>"$out/steps.txt"
mogrify -path "$out" -format png "$work"/frame_*.ppm
cat "$out/steps.txt"

# A frame that stood still settles it either way. Otherwise only a first step seen while
# the spring still ran tells whether the ring would have waited for it.
inconclusive() {
  echo "skipped: the host drew the first step $first_seen ms after the release, when the"
  echo "spring was (nearly) over; too slow to tell whether the ring waits for it"
  exit 77
}
if [[ $expect == follows ]]; then
  ((still == 0)) || fail "the ring stood still in $still of $steps screenshots of the drag"
  ((first_seen < 900)) || inconclusive
  echo "the ring turned in all $steps screenshots of a drag begun 50 ms after letting go"
else
  ((still > 0 || first_seen >= 900)) ||
    fail "the ring turned in every screenshot, though this system animates absolutely"
  ((still > 0)) || inconclusive
  echo "the ring stood still in $still of $steps screenshots, behind the spring"
fi
