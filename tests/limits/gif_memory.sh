#!/usr/bin/env bash
# A run recorded as a GIF holds the same memory however long it is: the peak of a run of
# 400 dialled actions stays within 5 MB of the peak of a run of 4.
#
#   gif_memory.sh PEAK_RSS KORAVEL_SIM
#
# The actions are taps, five at a time, and a clear (three turns) after them, so that no
# entry is ever complete: a wrong passcode would lock the screen out after a few. The
# sanitizer's quarantine of freed memory is kept small, as it would otherwise hold on to
# everything a long run frees, and it records no stack for each allocation: those records
# grow with the run's length, and are the sanitizer's memory, not the program's.
set -u
peak_rss=$1 sim=$2
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4:malloc_context_size=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run ACTIONS CLEARS SEQUENCE: dials SEQUENCE, which holds ACTIONS actions of which
# CLEARS are clears; sets $kb to the run's peak.
run() {
  "$peak_rss" "$work/kb" "$sim" --passcode 258025 --dial "$3" --gif "$work/run.gif" \
    >"$work/out" 2>&1
  local status=$? cleared
  kb=$(cat "$work/kb")
  cleared=$(grep -c -x 'entry ○○○○○○' "$work/out")
  echo "$1 actions: exit $status, $cleared times cleared, peak $kb kB"
  if ((status != 1 || cleared != $2)) || grep -q '^finger stopped' "$work/out" ||
    ! grep -q '^wrote .*run.gif' "$work/out"; then
    echo "FAILED: the run of $1 actions did not dial them all and write its GIF" >&2
    tail -n 20 "$work/out" >&2
    exit 1
  fi
}

run 4 1 "t1t1t1c"
short=$kb
long=""
for ((i = 0; i < 66; ++i)); do long+="t1t2t3t4t5c"; done
run 400 67 "${long}t1t1t1c"
if ((kb > short + 5 * 1024)); then
  echo "FAILED: 400 actions held $(((kb - short) / 1024)) MB more than 4; the limit is 5 MB" >&2
  exit 1
fi
