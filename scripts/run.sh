#!/usr/bin/env bash
# Builds what is needed and runs the main job: the sunburst command on its embedded example
# tree (arguments are passed on), writing ./sunburst.svg unless told otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
(cd "$root" && BUILD_DIR="$build" scripts/setup.sh --target sunburst-cli sunburst >&2)
exec "$build/tools/sunburst/sunburst" "$@"
