#!/usr/bin/env bash
# How long headless Chromium takes to load and draw the command's SVG of a folded profile with
# 1,000,000 leaves, and how large the SVG, PNG and PDF are; medians of RUNS screenshots.
# Usage: bench/picture/picture-draw.sh [build-dir]   (RUNS=5 by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
sunburst="$build/tools/sunburst/sunburst"
runs="${RUNS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The same shape as the command test's million leaves: tasks of very different sizes.
awk 'BEGIN { for (i = 0; i < 1000000; ++i) { s = i / 1e6;
       printf "main;worker%d;task%d;leaf%d %d\n", i % 7, int(3000 * s * s * s), i, 1 + i % 3 } }' \
  >"$work/million.folded"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N);
            echo "$end - $start" | bc; }

for format in svg png pdf; do
  t=$(for _ in $(seq "$runs"); do seconds "$sunburst" "$work/million.folded" -o "$work/m.$format"; done | median)
  echo "command -o m.$format: median $t s, $(stat -c %s "$work/m.$format") bytes"
done

chromium=$(command -v chromium || command -v chromium-browser)
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars --window-size=1000,1000)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
draw() { "$chromium" "${flags[@]}" --user-data-dir="$work/profile-$1" --screenshot="$work/shot.png" \
           "file://$work/m.svg"; }
t=$(for k in $(seq "$runs"); do seconds draw "$k"; done | median)
echo "chromium load and draw of m.svg: median $t s over $runs runs (a blank page: see below)"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>' >"$work/blank.svg"
blank() { "$chromium" "${flags[@]}" --user-data-dir="$work/profile-b$1" --screenshot="$work/shot.png" \
            "file://$work/blank.svg"; }
t=$(for k in $(seq "$runs"); do seconds blank "$k"; done | median)
echo "chromium load and draw of a blank SVG: median $t s"
