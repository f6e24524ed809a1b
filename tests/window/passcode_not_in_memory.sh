#!/usr/bin/env bash
# While koravel-sim's window is open, the passcode it was given is nowhere in its
# writable memory: once the digest is made, every copy of the digits has been
# overwritten. Runs under a virtual X server and reads the process's memory through
# /proc, as its parent may.
#
#   passcode_not_in_memory.sh KORAVEL_SIM OUTPUT_DIR
#
# Exit status: 0 passed, 77 skipped (no Xvfb, or the memory cannot be read), anything
# else failed.
set -euo pipefail

sim=$1
out=$2
passcode=739146
# Something the process surely keeps, to show that the search finds what is there.
marker=kept-for-the-search-$$

if ! command -v Xvfb >/dev/null; then
  echo "skipped: Xvfb is not installed (Debian package xvfb)"
  exit 77
fi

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

display=""
for n in $(seq 120 160); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$n ]] && break
    sleep 0.1
  done
  if [[ -e /tmp/.X11-unix/X$n ]]; then
    display=":$n"
    break
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[[ -n $display ]] || { echo "FAIL: no virtual X server could be started"; exit 1; }

DISPLAY=$display "$sim" --window --passcode "$passcode" --record "$work/$marker.jsonl" \
  >"$out/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 300); do
  grep -q '^window open' "$out/sim.out" && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^window open' "$out/sim.out"; then
  echo "FAIL: the window did not open"
  cat "$out/sim.out"
  exit 1
fi

# How often TEXT occurs in the process's writable mappings (the sanitizers' shadow
# reservations, far larger than anything the program holds, are left out).
occurrences() {
  local text=$1 found=0 range perms start end size n
  while read -r range perms _; do
    [[ $perms == rw* && $range =~ ^[0-9a-f]+-[0-9a-f]+$ ]] || continue
    start=$((16#${range%-*}))
    end=$((16#${range#*-}))
    size=$((end - start))
    ((size > 512 * 1024 * 1024)) && continue
    n=$(dd if="/proc/$sim_pid/mem" bs=1M skip="$start" count="$size" \
      iflag=skip_bytes,count_bytes status=none 2>/dev/null | grep -a -o -F -- "$text" | wc -l)
    found=$((found + n))
  done <"/proc/$sim_pid/maps"
  echo "$found"
}

if ! dd if="/proc/$sim_pid/mem" bs=1 count=0 status=none 2>/dev/null; then
  echo "skipped: the memory of koravel-sim cannot be read here"
  exit 77
fi
if [[ $(occurrences "$marker") -eq 0 ]]; then
  echo "skipped: the search finds nothing in the memory of koravel-sim"
  exit 77
fi
copies=$(occurrences "$passcode")
if [[ $copies -ne 0 ]]; then
  echo "FAIL: the passcode is in the memory of koravel-sim $copies time(s) while the window is open"
  exit 1
fi
echo "ok: no copy of the passcode while the window is open"
