#!/usr/bin/env bash
# Builds the command and the plug-in with clang's ThreadSanitizer and LLVM's OpenMP runtime, whose
# Archer tool tells ThreadSanitizer how OpenMP synchronises, then runs the command on a random
# tree large enough for every parallel loop to split (the plug-in's geometry, the SVG and table
# writers' ordered blocks, the page's encoding, the PNG), and on a folder, whose sub-folders are
# listed on several threads; any report fails. Build folder: build-tsan/ (or $TSAN_BUILD_DIR).
# Run after scripts/test.sh, which installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${TSAN_BUILD_DIR:-build-tsan}"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" -DSUNBURST_THREAD_SANITIZE=ON \
  -DSUNBURST_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target sunburst-cli sunburst

archer="$(clang -print-file-name=libarcher.so)"
case "$archer" in /*) ;; *) archer="/usr/lib/llvm-$(clang -dumpversion | cut -d. -f1)/lib/libarcher.so" ;; esac
if [ ! -f "$archer" ]; then
  echo "tsan: no libarcher.so for this clang; OpenMP would give false reports" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Folded stacks of a random recursive tree of 140,000 frames, enough for the plug-in to sum its
# weights and span its sectors subtree by subtree: each frame's parent is drawn among the earlier
# ones; frames without children are leaves.
awk 'BEGIN {
  srand(3); n = 140000
  for (i = 1; i < n; i++) { p[i] = int(rand() * i); kids[p[i]] = 1 }
  for (i = 1; i < n; i++) {
    if (i in kids) continue
    line = "f" i
    for (j = p[i]; j > 0; j = p[j]) line = "f" j ";" line
    print "f0;" line, 1 + int(rand() * 999)
  }
}' >"$work/tree.folded"

export OMP_NUM_THREADS="${TSAN_THREADS:-6}" OMP_TOOL_LIBRARIES="$archer"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:ignore_noninstrumented_modules=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
for format in svg html png; do
  status=0
  "$build/tools/sunburst/sunburst" "$work/tree.folded" --all-sectors -o "$work/out.$format" \
    --dump "$work/out-$format.tsv" >/dev/null 2>"$work/err" || status=$?
  if [ "$status" -ne 0 ] || grep -q "ThreadSanitizer" "$work/err"; then
    cat "$work/err" >&2
    echo "tsan: the $format run reported a fault (exit $status)" >&2
    exit 1
  fi
done
# A folder of 96 sub-folders, each with a few files and a sub-folder, some files hard-linked
# from other folders: the folders are listed on several threads at once.
for ((f = 0; f < 96; ++f)); do
  mkdir -p "$work/folder/d$f/s"
  for file in a b c d e f g h i j k l m n o p q r; do
    head -c $((f * 97)) /dev/zero >"$work/folder/d$f/$file"
  done
  echo z >"$work/folder/d$f/s/z"
  ((f > 0)) && ln "$work/folder/d0/a" "$work/folder/d$f/s/link"
done
status=0
"$build/tools/sunburst/sunburst" "$work/folder" -o "$work/folder.svg" >/dev/null 2>"$work/err" ||
  status=$?
if [ "$status" -ne 0 ] || grep -q "ThreadSanitizer" "$work/err"; then
  cat "$work/err" >&2
  echo "tsan: the folder scan reported a fault (exit $status)" >&2
  exit 1
fi
echo "tsan: no data race in the command's parallel paths on $(wc -l <"$work/tree.folded") leaves" \
  "and a folder of $(find "$work/folder" | wc -l) entries"
