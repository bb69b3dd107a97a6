#!/usr/bin/env bash
# Fails when any tracked C++ source differs from what the repository's .clang-format makes of
# it, naming the places; installs clang-format first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq clang-format >&2
fi
git ls-files -z '*.cpp' '*.h' '*.cxx' | xargs -0 clang-format --dry-run --Werror
