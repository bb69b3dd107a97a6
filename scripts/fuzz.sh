#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build folder of their own and runs each for a
# while on a copy of its seed corpus; fails on the first finding (crash, sanitizer report,
# leak, timeout), leaving the input that caused it in the findings folder.
#   FUZZ_SECONDS     how long each target runs (default 20)
#   FUZZ_BUILD_DIR   the build folder (default build-fuzz)
#   FUZZ_TARGETS     the targets to run, separated by spaces (default: all of fuzz/corpus)
#   FUZZ_FINDINGS    where findings are kept (default <build folder>/fuzz-findings)
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
seconds="${FUZZ_SECONDS:-20}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
findings="${FUZZ_FINDINGS:-$build/fuzz-findings}"
targets="${FUZZ_TARGETS:-$(cd fuzz/corpus && echo *)}"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUNBURST_BUILD_FUZZ=ON -DSUNBURST_BUILD_TESTS=OFF -DSUNBURST_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target sunburst $targets

# One thread: a team that starts for every small layout only slows the runs down.
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"
failed=0
for target in $targets; do
  corpus="$work/$target"
  mkdir -p "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  log="$work/$target.log"
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -detect_leaks=1 -artifact_prefix="$findings/$target-" "$corpus" >"$log" 2>&1; then
    echo "fuzz: $target: $(grep -o 'Done [0-9]* runs' "$log" | tail -1 | cut -d' ' -f2) executions, no finding"
  else
    echo "fuzz: $target: FINDING (input kept in $findings/)"
    tail -n 40 "$log"
    failed=1
  fi
done
exit "$failed"
