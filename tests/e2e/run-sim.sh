#!/usr/bin/env bash
# Runs koravel-sim (or another of the project's programs, such as koravel-decode) once,
# as a person would from the shell, and checks what it did.
#
#   run-sim.sh SIM STATUS [check ...] -- [argument ...]
#
# STATUS is the exit status the run must end with. The checks read standard output and
# standard error together, as one stream:
#   --says LINE            some line is exactly LINE
#   --matches ERE          some line matches the extended regular expression ERE
#   --times N TEXT         TEXT occurs exactly N times in the whole output
#   --never TEXT           TEXT occurs nowhere in the output
#   --secret DIGITS        the digits never appear in order, together or with one
#                          character that is not a digit between each two ("2580",
#                          "2 5 8 0", "2-5-8-0")
#   --png FILE WxH         FILE is a PNG of W × H pixels
#   --gif FILE             FILE is a GIF
#   --file-has FILE TEXT   FILE contains TEXT
#   --file-lacks FILE TEXT FILE does not contain TEXT
# Pictures named in a check are removed before the run, so one left by an earlier run
# never passes for this run's. Every failed check is reported, then the output, and the
# script exits with 1. Neither the arguments nor a secret are ever repeated.
set -u

if [[ $# -lt 2 ]]; then
  echo "usage: run-sim.sh SIM STATUS [check ...] -- [argument ...]" >&2
  exit 2
fi
sim=$1
want_status=$2
shift 2

# Each check as three words: its kind and up to two values.
checks=()
while [[ $# -gt 0 && $1 != "--" ]]; do
  case $1 in
    --says | --matches | --never | --secret | --gif) n=1 ;;
    --times | --png | --file-has | --file-lacks) n=2 ;;
    *)
      echo "run-sim.sh: unknown check $1" >&2
      exit 2
      ;;
  esac
  if [[ $# -le $n ]]; then
    echo "run-sim.sh: $1 needs $n value(s)" >&2
    exit 2
  fi
  if [[ $n -eq 1 ]]; then
    checks+=("$1" "$2" "")
  else
    checks+=("$1" "$2" "$3")
  fi
  shift $((n + 1))
done
[[ $# -gt 0 ]] && shift

for ((i = 0; i < ${#checks[@]}; i += 3)); do
  case ${checks[$i]} in
    --png | --gif) rm -f -- "${checks[$((i + 1))]}" ;;
  esac
done

out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$sim" "$@" >"$out" 2>&1
status=$?

failures=0
leaked=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The big-endian 32-bit number at a byte offset of a file.
u32_at() {
  od -An -tu1 -j "$2" -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'
}

[[ $status == "$want_status" ]] || fail "exit status $status, expected $want_status"

for ((i = 0; i < ${#checks[@]}; i += 3)); do
  kind=${checks[$i]}
  a=${checks[$((i + 1))]}
  b=${checks[$((i + 2))]}
  case $kind in
    --says)
      grep -q -x -F -- "$a" "$out" || fail "no line reads \"$a\""
      ;;
    --matches)
      grep -q -E -- "$a" "$out" || fail "no line matches /$a/"
      ;;
    --times)
      got=$(grep -o -F -- "$b" "$out" | wc -l)
      [[ $got -eq $a ]] || fail "\"$b\" occurs $got times, expected $a"
      ;;
    --never)
      if grep -q -F -- "$a" "$out"; then fail "\"$a\" occurs in the output"; fi
      ;;
    --secret)
      pattern=""
      for ((k = 0; k < ${#a}; k++)); do
        [[ $k -gt 0 ]] && pattern+="[^0-9]?"
        pattern+=${a:$k:1}
      done
      if grep -q -E -- "$pattern" "$out"; then
        fail "the output holds a secret's digits in order"
        leaked=1
      fi
      ;;
    --png)
      if [[ ! -s $a ]]; then
        fail "$a was not written"
      elif [[ $(od -An -tx1 -N8 "$a" | tr -d ' \n') != 89504e470d0a1a0a ]]; then
        fail "$a is not a PNG"
      else
        got="$(u32_at "$a" 16)x$(u32_at "$a" 20)"
        [[ $got == "$b" ]] || fail "$a is $got pixels, expected $b"
      fi
      ;;
    --gif)
      if [[ ! -s $a ]]; then
        fail "$a was not written"
      elif [[ $(head -c 6 "$a") != GIF8[79]a ]]; then
        fail "$a is not a GIF"
      fi
      ;;
    --file-has)
      grep -q -F -- "$b" "$a" 2>/dev/null || fail "$a does not contain \"$b\""
      ;;
    --file-lacks)
      if [[ ! -e $a ]]; then
        fail "$a was not written"
      elif grep -q -F -- "$b" "$a"; then
        fail "$a contains \"$b\""
      fi
      ;;
  esac
done

if [[ $failures -gt 0 ]]; then
  echo "--- what $(basename -- "$sim") printed ---"
  if [[ $leaked -eq 1 ]]; then
    tr '0-9' '#' <"$out"
  else
    cat "$out"
  fi
  exit 1
fi
echo "ok: $((${#checks[@]} / 3)) checks, exit status $status"
