#!/usr/bin/env bash
# The README's picture is the one scripts/docs-picture makes from this build: made again
# into the output folder, it matches docs/dialling.png but for rounding (a picture of
# another ring, notch, clock or screen differs by far more).
#
#   docs_picture.sh KORAVEL_SIM SOURCE_DIR OUTPUT_DIR
#
# Exit status: 0 passed, 77 skipped (no ImageMagick on this machine), anything else
# failed.
set -euo pipefail

sim=$1
source=$2
out=$3
command -v convert >/dev/null || { echo "skipped: convert is missing (Debian package imagemagick)"; exit 77; }
mkdir -p "$out"
"$source/scripts/docs-picture" "$sim" "$out/dialling.png"
# The root-mean-square difference, 0 to 1, of the two pictures.
difference=$(compare -metric RMSE "$source/docs/dialling.png" "$out/dialling.png" null: 2>&1 |
  sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p' || true)
[[ -n $difference ]] || { echo "FAIL: cannot compare the pictures (of different sizes?)"; exit 1; }
echo "docs/dialling.png differs from the picture made now by $difference (RMSE)"
awk -v d="$difference" 'BEGIN { exit !(d < 0.01) }' ||
  { echo "FAIL: docs/dialling.png is out of date: run scripts/docs-picture"; exit 1; }
