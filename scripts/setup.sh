#!/usr/bin/env bash
# Installs what building and testing need (Debian packages, only those missing), then
# configures and builds into build/ (or $BUILD_DIR). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang-format libomp-dev libgtest-dev libgmock-dev libsimdjson-dev libcli11-dev libpng-dev)
# PNG and PDF pictures through cairo, in the font the picture's labels are measured for; the
# picture tests also draw SVG with librsvg and PDF with poppler.
packages+=(pkg-config libcairo2-dev fonts-dejavu-core librsvg2-bin poppler-utils)
# The tools whose JSON outputs the reader tests make and read back; npm is also what installs
# the browser tests' packages. Debian packs npm apart from node; some node builds bring their own.
packages+=(tree ncdu)
# The fuzzers (scripts/fuzz.sh) and the sanitizer build (scripts/sanitize.sh): clang with its
# libFuzzer and sanitizer runtimes.
packages+=(clang libclang-rt-14-dev)
command -v npm >/dev/null 2>&1 || packages+=(npm)
if [ "${WITH_BROWSER:-0}" = 1 ]; then packages+=(chromium nodejs); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}" >&2
fi

# The page's browser tests drive Chromium with puppeteer-core, installed from the lock file into
# tests/browser/node_modules when missing or out of date; it never downloads a browser.
if [ "${WITH_BROWSER:-0}" = 1 ]; then
  stamp=tests/browser/node_modules/.installed-lock.json
  if ! cmp -s tests/browser/package-lock.json "$stamp"; then
    echo "installing the browser tests' node packages" >&2
    (cd tests/browser && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >&2)
    cp tests/browser/package-lock.json "$stamp"
  fi
fi

build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" "$@"
