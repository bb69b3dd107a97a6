#!/usr/bin/env bash
# Builds the whole suite a second time with clang, AddressSanitizer (with its leak checker) and
# UndefinedBehaviorSanitizer, and runs it; any sanitizer report fails its test and so this
# script. -O1 keeps the build and the run within CI's time. Build folder: build-sanitize/ (or
# $SANITIZE_BUILD_DIR). Run after scripts/test.sh, which installs what the build needs.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${SANITIZE_BUILD_DIR:-build-sanitize}"
jobs="${SANITIZE_JOBS:-$(nproc)}"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" -DSUNBURST_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"

# Every report ends the process with a failure; leaks are reported at exit.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# The browser tests drive the page's own script, which no sanitizer sees; the ordinary run
# covers them.
ctest --test-dir "$build" --output-on-failure -j "$jobs" -E '^browser\.'

