#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# clang-tidy (.clang-tidy) over the library, the inspector and its probe, the re-rooting helper,
# the examples, the tests (the inspector's own among them), the fuzz targets and the benchmark,
# through the dev build's compile_commands.json; then clang-format's check over every C and C++
# file of the tree. Any finding fails. scripts/format.sh applies the formatting.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev > /dev/null
# The inspector's generated part table must exist before its sources are read.
cmake --build --preset dev --target oal-cpuinfo > /dev/null
# The C and C++ sources (the tool's at any depth); a pattern that matches nothing fails,
# so a moved folder cannot drop out of the check unseen.
files=()
for pattern in 'cpuinfo/*.cpp' 'oal/*.cpp' 'scoped_paths/*.cpp' 'tools/oal-cpuinfo/**/*.cpp' \
               'tools/oal-probe/*.c' 'examples/*.c' 'tests/*.cpp' 'tests/*.c' 'tests/support/*.cpp' \
               'tests/fuzz/*.cpp' 'tests/inspector/*.cpp' 'bench/*.cpp'; do
  mapfile -t found < <(git ls-files -- ":(glob)$pattern")
  ((${#found[@]})) || { echo "lint: no file matches $pattern"; exit 1; }
  files+=("${found[@]}")
done
run-clang-tidy -quiet -p build/dev "${files[@]}" > build/dev/clang-tidy.log 2>&1 || {
  grep -E "warning:|error:" build/dev/clang-tidy.log | sort -u
  echo "clang-tidy: findings above"
  exit 1
}
echo "clang-tidy: ${#files[@]} files, no finding"
git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "clang-format: the tree is formatted"
