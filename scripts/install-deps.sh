#!/usr/bin/env bash
# Installs the Debian 12 packages that Karvello builds, runs and tests with.
#   install-deps.sh [--fuzz]
# --fuzz adds clang 14 with its sanitizer and libFuzzer runtimes and the symbolizer of reports.
set -euo pipefail
packages=(
  qtbase5-dev libqt5opengl5-dev libqt5svg5-dev libvtk9-dev libvtk9-qt-dev
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev libocct-data-exchange-dev
  libcgns-dev libnetcdf-dev libcgal-dev libeigen3-dev libtbb-dev
  libgtest-dev libbenchmark-dev cmake g++ ccache make
  xvfb xauth libgl1-mesa-dri poppler-utils python3
)
[ "${1:-}" = --fuzz ] && packages+=(clang-14 libclang-rt-14-dev llvm-14)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
