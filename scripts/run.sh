#!/usr/bin/env bash
# Builds what is needed and runs the main job on the embedded default input.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
exec build/tools/demo/demo "$@"
