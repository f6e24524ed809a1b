#!/usr/bin/env bash
# The dial's digits take the colour of the lock screen's own text over any wallpaper: on
# a nearly white one both are dark, on a light grey one (light, but mid-grey under the
# lock screen's veil) both stay white. Runs koravel-sim with the plug-in on each
# wallpaper, reads where the dial stands from the recording's header, and compares the
# darkest and lightest pixels of the dial with those of the clock.
#
#   legibility.sh KORAVEL_SIM OUTPUT_DIR
#
# Exit status: 0 passed, 77 skipped (no ImageMagick on this machine), anything else
# failed.
set -euo pipefail

sim=$1
out=$2
for tool in convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (Debian package imagemagick)"; exit 77; }
done
mkdir -p "$out"

fail() {
  echo "FAIL: $*"
  exit 1
}

# grey_range PNG WxH+X+Y: the darkest and the lightest grey in the box, 0 to 1.
grey_range() {
  convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:minima] %[fx:maxima]' info:
}
field() {
  sed -n 's/.*"dial": {.*"'"$1"'": *\([-+0-9.eE]*\).*/\1/p' "$2" | head -n 1
}

# name grey text: the wallpaper's grey (hex) and the colour the text must have.
for row in "nearly-white f8f8f8 dark" "light-grey c8c8c8 white"; do
  read -r name grey text <<<"$row"
  convert -size 390x844 "xc:#$grey" "$out/$name-wallpaper.png"
  "$sim" --passcode 2580 --dial c --size 390x844 --scale 1 --wallpaper "$out/$name-wallpaper.png" \
    --png "$out/$name.png" --record "$out/$name.jsonl" >"$out/$name.out" 2>&1 ||
    [[ $? == 1 ]] || fail "$name: koravel-sim failed: $(tail -n 5 "$out/$name.out")"
  grep -q '^plug-in opened: Koravel.dylib$' "$out/$name.out" || fail "$name: no plug-in"
  cx=$(field centerX "$out/$name.jsonl") cy=$(field centerY "$out/$name.jsonl")
  d=$(field diameter "$out/$name.jsonl")
  [[ -n $cx && -n $cy && -n $d ]] || fail "$name: no dial in the recording's header"
  dial=$(awk -v cx="$cx" -v cy="$cy" -v d="$d" \
    'BEGIN { printf "%dx%d+%d+%d", d * 0.8, d * 0.8, cx - d * 0.4, cy - d * 0.4 }')
  read -r dial_min dial_max <<<"$(grey_range "$out/$name.png" "$dial")"
  # The clock: the time's line near the top of the screen.
  read -r clock_min clock_max <<<"$(grey_range "$out/$name.png" 390x92+0+63)"
  echo "$name: dial grey $dial_min..$dial_max, clock grey $clock_min..$clock_max"
  if [[ $text == dark ]]; then
    awk -v a="$dial_min" -v b="$clock_min" 'BEGIN { exit !(a < 0.25 && b < 0.25) }' ||
      fail "$name: the text is not dark on both (dial $dial_min, clock $clock_min)"
  else
    # Under white text the backdrop behind the keypad is dark and the dial's glass a mid
    # grey: only white digits are lighter than 0.85.
    awk -v a="$dial_max" -v b="$clock_max" 'BEGIN { exit !(a > 0.85 && b > 0.85) }' ||
      fail "$name: the text is not white on both (dial $dial_min..$dial_max, clock $clock_max)"
  fi
done
echo "the dial's digits have the clock's colour on both wallpapers"
