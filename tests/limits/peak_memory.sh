#!/usr/bin/env bash
# Runs koravel-decode and koravel-sim on hostile input and fails when one of them holds
# more memory than its limit at any one time.
#
#   peak_memory.sh PEAK_RSS KORAVEL_DECODE KORAVEL_SIM
#
# Limits are set against a run of the same program on a short, good trace, so that what
# the sanitizers add is the same on both sides. The sanitizer's quarantine of freed
# memory is kept small: it would otherwise hold on to everything a long run frees.
set -u
peak_rss=$1 decode=$2 sim=$3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

header='{"dial": {"centerX": 187.5, "centerY": 420.0, "diameter": 280.0, "innerDiameter": 126.0, "needleWidth": 38.5, "needleHeight": 19.25, "needleAngle": 1.5707963267948966, "items": 10, "itemWidth": 40.0, "itemHeight": 97.0, "wheelRotation": -1.5707963267948966}}'
# A trace of LINES samples: touches off the dial, a millisecond apart.
trace() {
  { echo "$header"; awk -v n="$1" 'BEGIN {
      for (i = 0; i < n; ++i) {
        phase = i % 10 == 0 ? "began" : (i % 10 == 9 ? "ended" : "moved")
        printf "{\"time\": %.3f, \"phase\": \"%s\", \"x\": 10.0, \"y\": %d.5, \"force\": 0.0}\n",
               i / 1000, phase, 10 + i % 10
      } }'; } >"$2"
}
trace 2000 "$work/short.jsonl"
trace 700000 "$work/long.jsonl"  # about 55 MB
cp "$work/long.jsonl" "$work/long-bad-end.jsonl"
echo '{"time": 1e9, "phase": "ended", "x": 1, "y": 1, "force": 0}' >>"$work/long-bad-end.jsonl"
# One line of 100 MB.
{ printf '{"time": 0, "phase": "'; head -c 100000000 /dev/zero | tr '\0' p; printf '"}\n'; } \
  >"$work/long-line.jsonl"
# A PNG header declaring 20000 × 20000 pixels, and a megabyte after it.
{ printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x4e\x20\x00\x00\x4e\x20\x08\x06\x00\x00\x00\x00\x00\x00\x00'
  head -c 1000000 /dev/zero; } >"$work/huge.png"
truncate -s 200M "$work/large.png"

# run NAME STATUS TEXT PROGRAM ARGUMENT...: runs it, checks its status and that its
# output holds TEXT; sets $kb to its peak.
run() {
  local name=$1 want=$2 text=$3
  shift 3
  "$peak_rss" "$work/kb" "$@" >"$work/out" 2>&1
  local status=$?
  kb=$(cat "$work/kb")
  echo "$name: exit $status, peak $((kb / 1024)) MB"
  if [[ $status != "$want" ]]; then
    echo "  FAILED: exit $status, not $want" >&2
    failures=$((failures + 1))
  fi
  if ! grep -qF -- "$text" "$work/out"; then
    echo "  FAILED: the output lacks \"$text\"" >&2
    head -c 2000 "$work/out" >&2
    failures=$((failures + 1))
  fi
  if [[ $(wc -L <"$work/out") -gt 300 ]]; then
    echo "  FAILED: a line of the output is longer than 300 bytes" >&2
    failures=$((failures + 1))
  fi
}
# within NAME BASE MB: the last run's peak is at most MB above BASE (kB).
within() {
  if ((kb > $2 + $3 * 1024)); then
    echo "  FAILED: $1 held $(((kb - $2) / 1024)) MB more than the short run; the limit is $3 MB" >&2
    failures=$((failures + 1))
  fi
}

run "decode, short trace" 0 "dialled: (nothing)" "$decode" "$work/short.jsonl"
base=$kb
run "decode, 55 MB trace" 0 "dialled: (nothing)" "$decode" "$work/long.jsonl"
within "decoding a long trace" "$base" 16
run "decode, one 100 MB line" 2 "line 1: longer than 4096 bytes" "$decode" "$work/long-line.jsonl"
within "refusing a long line" "$base" 16

run "sim, short replay" 1 "result: still locked" "$sim" --no-plugins --replay "$work/short.jsonl"
base=$kb
run "sim, 55 MB replay with a bad last line" 2 "line 700002: the time is later than a day" \
  "$sim" --no-plugins --replay "$work/long-bad-end.jsonl"
within "checking a long replay" "$base" 16
run "sim, one 100 MB line" 2 "line 1: longer than 4096 bytes" \
  "$sim" --no-plugins --replay "$work/long-line.jsonl"
within "refusing a long line" "$base" 16
run "sim, a 20000x20000 PNG" 2 "declares 20000×20000 pixels; the limit is 8192×8192" \
  "$sim" --no-plugins --wallpaper "$work/huge.png"
within "refusing a huge PNG" "$base" 16
run "sim, /dev/zero as the wallpaper" 2 "is a character device, not a PNG file" \
  "$sim" --no-plugins --wallpaper /dev/zero
within "refusing /dev/zero" "$base" 16
run "sim, a 200 MB file as the wallpaper" 2 "is larger than 64 MiB" \
  "$sim" --no-plugins --wallpaper "$work/large.png"
within "refusing a large file" "$base" 16

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
