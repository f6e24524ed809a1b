# shellcheck shell=bash
# Shared by the window tests (sourced, not run): a virtual X server with koravel-sim's
# window on it, the dial's geometry as the host prints it, and the mouse as a finger.
#
#   source session.sh
#   start_session KORAVEL_SIM OUTPUT_DIR [KORAVEL_SIM_OPTIONS...]
#
# start_session exits 77 (skipped) when Xvfb or xdotool is missing, and fails when the
# ImageMagick tools are. Afterwards: $window (the window's id), $work (a scratch folder),
# $sim_out and $sim_err (what koravel-sim printed), $sim_pid, and the dial's geometry in
# window pixels: $cx $cy $diameter $inner $notch $needle $items $wheel. Everything is
# stopped and the scratch folder removed on the way out.

xvfb_pid="" sim_pid="" work=""

# Runs on every way out; a failing kill or wait (the process has gone, or ends with an
# error status) must not stop it before the X server is gone too.
cleanup() {
  set +e
  for pid in $sim_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  [[ -n $work ]] && rm -rf "$work"
}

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

# Sets $window once koravel-sim's window is there. One search both finds and names it: a
# second search, a moment later, may fail while the server is busy with other windows.
window_found() {
  window=$(xdotool search --name '^Koravel$' 2>/dev/null | head -n 1) && [[ -n $window ]]
}

start_session() {
  local sim=$1 out=$2
  shift 2
  local tool
  for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (Debian packages xvfb, xdotool)"
      exit 77
    fi
  done
  for tool in import compare identify mogrify; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian package imagemagick)"
  done

  mkdir -p "$out"
  work=$(mktemp -d)
  trap cleanup EXIT
  sim_out=$out/sim.out
  sim_err=$out/sim.err
  rm -f "$sim_out" "$sim_err"

  # The X server picks a free display itself and writes its number when ready.
  Xvfb -displayfd 3 -screen 0 1200x1200x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 20 "virtual X server" test -s "$work/display"
  DISPLAY=:$(tr -dc 0-9 <"$work/display")
  export DISPLAY
  # The software renderer needs no GL on the CI machine.
  export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software

  # The lock screen with the plug-in the build stages next to it.
  "$sim" --window "$@" >"$sim_out" 2>"$sim_err" &
  sim_pid=$!
  wait_for 30 "window" window_found
  grep -q '^plug-in opened: Koravel.dylib$' "$sim_out" || fail "the plug-in was not opened"
  wait_for 10 "dial geometry" grep -q '^dial {' "$sim_out"

  # Where the dial stands in the window, in its pixels, as the host reads it off the
  # screen.
  geometry=$(grep -m 1 '^dial {' "$sim_out")
  cx=$(field centerX) cy=$(field centerY) diameter=$(field diameter)
  inner=$(field innerDiameter) notch=$(field needleHeight) needle=$(field needleAngle)
  items=$(field items) wheel=$(field wheelRotation)
}

field() {
  local v
  v=$(sed -n 's/.*"'"$1"'": *\([-+0-9.eE]*\).*/\1/p' <<<"$geometry")
  [[ -n $v ]] || fail "the dial line has no $1"
  echo "$v"
}

# The window has drawn the lock screen once its picture has more than a few colours.
# drawn FILE: keeps that picture in FILE.
drawn() {
  import -window "$window" "$1" 2>/dev/null && (($(identify -format %k "$1") > 64))
}

# Positions the mouse goes through for one digit, one "x y" line each: the first is the
# press, the last the release, and a line "hold" where the digit stands under the needle.
# Angles are the dial's: counterclockwise from the right, with y up. The finger stays
# halfway across the ring between the hole and the notch's tip, so it never lands in
# either.
#
# The wheel follows the finger from where the drag began, which is the first position
# more than 10 pixels from the press (before that the press may still be a tap); the
# finger then turns on by the digit's way to the needle, and back a little, which is
# where the dial takes the digit. Each step moves 0.05 rad, about 3 rad/s at 60 Hz, and
# every position the mouse reports turns the same way as the drag: a repeated or
# backward pixel would read as a turn back and dial early.
gesture() {
  local digit=$1 wheel=$2
  awk -v cx="$cx" -v cy="$cy" -v inner="$inner" -v outer="$diameter" -v notch="$notch" \
    -v needle="$needle" -v items="$items" -v wheel="$wheel" -v digit="$digit" '
    function round(v) { return v < 0 ? -int(-v + 0.5) : int(v + 0.5) }
    function remainder(v) { return v - 2 * pi * round(v / (2 * pi)) }
    function measured(x, y, near) {  # the angle of pixel (x, y), unwrapped close to `near`
      return near + remainder(atan2(cy - y, x - cx) - near)
    }
    function emit(a, forced,   x, y, m) {
      x = round(cx + radius * cos(a)); y = round(cy - radius * sin(a))
      m = measured(x, y, last)
      if (!forced && dir * (m - last) < 0.01) return 0
      print x, y; last = m; px = x; py = y
      return 1
    }
    BEGIN {
      pi = atan2(0, -1)
      slice = 2 * pi / items
      radius = (inner / 2 + (outer / 2 - notch)) / 2
      seen = digit * slice - wheel            # where the digit stands now
      way = remainder(needle - seen)          # its shortest way to the needle
      if (way < 0.75 * slice && way > -0.75 * slice) way += way < 0 ? 2 * pi : -2 * pi
      dir = way > 0 ? 1 : -1
      step = 0.05
      x0 = round(cx + radius * cos(seen)); y0 = round(cy - radius * sin(seen))
      print x0, y0; last = measured(x0, y0, seen); px = x0; py = y0
      a = seen
      do { a += dir * step; emit(a, 0) } while ((px - x0) ^ 2 + (py - y0) ^ 2 <= 100)
      target = last + way
      while (dir * (target - a) > step) { a += dir * step; emit(a, 0) }
      emit(target, 0)
      print "hold"
      dir = -dir
      for (i = 1; i <= 3; ++i) emit(target + dir * 0.04 * i, 0)
      print px, py
    }'
}

# drag FILE [HOLD...]: presses, moves and releases the mouse at the positions of FILE at
# 60 Hz; at "hold" the finger rests while the command HOLD runs. The xdotool commands of
# the array drag_then, when set, follow the release in the same xdotool run, so that
# their timing after it is exact.
drag_then=()
drag() {
  local file=$1
  shift
  local -a cmd=()
  local n=0 total x y
  total=$(wc -l <"$file")
  while read -r x y; do
    n=$((n + 1))
    if [[ $x == hold ]]; then
      if (($# > 0)); then
        xdotool "${cmd[@]}"
        cmd=()
        "$@"
      fi
    elif ((n == 1)); then
      cmd+=(mousemove --window "$window" "$x" "$y" sleep 0.05 mousedown 1 sleep 0.05)
    elif ((n == total)); then
      cmd+=(sleep 0.05 mouseup 1)
    else
      cmd+=(mousemove --window "$window" "$x" "$y" sleep 0.016)
    fi
  done <"$file"
  xdotool "${cmd[@]}" "${drag_then[@]}"
}

# still_picture FILE WHEN: a screenshot of the window once two in a row are the same, so
# that it shows what the host has drawn of the last mouse moves.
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

# quit_unlocked KEY: presses KEY in the window, which must close it, and checks that the
# run then ends with the unlocked status and says so.
quit_unlocked() {
  xdotool key "$1"
  local deadline=$((SECONDS + 20)) status=0
  while kill -0 "$sim_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the window stayed open after $1"
    sleep 0.05
  done
  wait "$sim_pid" || status=$?
  sim_pid=""
  ((status == 0)) || fail "koravel-sim ended with status $status, not 0 (unlocked)"
  grep -q '^result: unlocked$' "$sim_out" || fail "koravel-sim did not report the result unlocked"
}

# never_printed SECRET: nothing koravel-sim printed or logged holds SECRET; the dial's
# line is only numbers of its geometry, so it is left out.
never_printed() {
  if grep -v '^dial {' "$sim_out" | grep -qF "$1" || grep -qF "$1" "$sim_err"; then
    fail "the passcode appears in what koravel-sim printed"
  fi
}
