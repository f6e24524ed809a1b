#!/usr/bin/env bash
# Makes sure the Debian packages a job needs are installed.
#   scripts/deps.sh run    what building and running the simulator needs
#   scripts/deps.sh test   that, plus what the test suite and its tools need
#   scripts/deps.sh docs   that of run, plus what makes the README's picture
# As root it installs what is missing with apt-get; otherwise it names the
# packages and the command that installs them, and fails.
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config
  libcairo2-dev libpango1.0-dev libsdl2-dev libplist-dev libgif-dev libimagequant-dev libpng-dev
  nlohmann-json3-dev libssl-dev
  fonts-dejavu-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libobjc-12-dev qtbase5-dev
  clang libclang-rt-14-dev clang-format clang-tidy xvfb xdotool imagemagick valgrind
)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
  docs) wanted=("${run_packages[@]}" imagemagick) ;;
  *) echo "usage: scripts/deps.sh [run|test|docs]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Koravel needs these Debian packages, which are not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
