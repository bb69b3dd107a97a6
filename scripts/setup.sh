#!/usr/bin/env bash
# Installs what building and testing need (Debian packages, only those missing), then
# configures and builds into build/ (or $BUILD_DIR). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libomp-dev libgtest-dev libgmock-dev libsimdjson-dev libcli11-dev libpng-dev)
# The tools whose JSON outputs the reader tests make and read back.
packages+=(tree ncdu npm)
if [ "${WITH_BROWSER:-0}" = 1 ]; then packages+=(chromium); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
fi

build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" "$@"
