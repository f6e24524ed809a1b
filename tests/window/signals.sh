#!/usr/bin/env bash
# Ends an idle koravel-sim window from outside, as a person or the system would, and
# checks how the run ends:
#   INT, TERM, HUP   the signal closes the window at once, as closing it does: the run
#                    ends with its result and writes its outputs whole
#   lost-display     the X server goes away: the run fails with exit status 3 and says
#                    so, and leaves none of its outputs
# Neither leaves a temporary file beside the outputs.
#
#   signals.sh KORAVEL_SIM OUTPUT_DIR HOW [KORAVEL_SIM_OPTIONS...]
#
# Exit status: 0 passed, 77 skipped (no Xvfb or xdotool on this machine), anything else
# failed.
set -euo pipefail

sim=$1
out=$2
how=$3
shift 3

source "$(dirname "$0")/session.sh"
# The leak checker's thread tracer crashed now and then at the exit of a run ended this
# early; the GL library's shader cache, written by a thread of its own while the window
# starts, is kept out of it.
export MESA_SHADER_CACHE_DISABLE=true
outputs=$out/outputs
rm -rf "$outputs"
mkdir -p "$outputs"
start_session "$sim" "$out" --gif "$outputs/run.gif" --record "$outputs/run.jsonl" \
  --png "$outputs/end.png" "$@"
wait_for 10 "first frame" drawn "$work/start.png"
# Idle: nothing moves, so the window waits for the next event as long as it may.
sleep 2

# ended_within SECONDS: the run has ended within SECONDS; its status in $status.
ended_within() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$sim_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "koravel-sim still runs $1 s after $how"
    sleep 0.05
  done
  status=0
  wait "$sim_pid" || status=$?
  sim_pid=""
}

case $how in
  INT | TERM | HUP)
    kill -s "$how" "$sim_pid"
    ended_within 5
    ((status == 1)) || fail "ended with status $status after SIG$how, not 1 (still locked)"
    grep -q '^result: still locked$' "$sim_out" || fail "no result after SIG$how"
    [[ $(ls "$outputs") == $'end.png\nrun.gif\nrun.jsonl' ]] ||
      fail "SIG$how: the outputs are not all there: $(ls "$outputs")"
    grep -q '"device"' "$outputs/run.jsonl" || fail "the recording has no device line"
    ;;
  lost-display)
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    ended_within 10
    ((status == 3)) || fail "ended with status $status once the display was gone, not 3"
    grep -q 'koravel-sim: the run failed (exit status 3)' "$sim_err" ||
      fail "the failure is not said on standard error"
    ! grep -q '^result:' "$sim_out" || fail "a run that did not end reports a result"
    [[ -z $(ls "$outputs") ]] || fail "outputs were written: $(ls "$outputs")"
    ;;
  *) fail "unknown way to end the run: $how" ;;
esac
[[ -z $(ls -A "$outputs" | grep '^[.]' || true) ]] ||
  fail "temporary files are left: $(ls -A "$outputs")"
echo "passed: $how"
