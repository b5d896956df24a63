#!/usr/bin/env bash
# Installs the Debian packages that building, testing and fuzzing need (Clang and its libFuzzer and
# sanitizer runtimes for scripts/fuzz.sh; strace, which the output tests use to stop a run at a
# system call or fail one), when any is missing.
# Idempotent and quiet when everything is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-filesystem-dev libboost-system-dev
  libalglib-dev libcminpack-dev
  libeigen3-dev libceres-dev
  libcairo2-dev librsvg2-dev libfreetype-dev libfontconfig-dev zlib1g-dev
  libcli11-dev
  fonts-dejavu-core fonts-wine fonts-liberation2
  clang libclang-rt-dev
  strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
