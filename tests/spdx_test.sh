#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every tracked source, header, script and CMake file names its licence in an
# SPDX-License-Identifier line near its top. Data (tests/data, the fuzz corpora) and JSON, which
# has no comments, are not sources.
# usage: spdx_test.sh SOURCE_DIR   (exit 77 outside a git checkout)
set -euo pipefail
cd "$1"
git rev-parse --is-inside-work-tree > /dev/null 2>&1 || { echo "not a git checkout"; exit 77; }
missing=()
while IFS= read -r file; do
  case $file in
    tests/data/* | tests/fuzz/corpus/* | tests/fuzz/regressions/*) continue ;;
  esac
  name=${file##*/}
  case $name in
    *.c | *.cpp | *.h | *.sh | *.cmake | *.cmake.in | *.pc.in | CMakeLists.txt | Android.bp) ;;
    *) [ "$(head -c 2 "$file")" = "#!" ] || continue ;;
  esac
  head -n 3 "$file" | grep -q "SPDX-License-Identifier: " || missing+=("$file")
done < <(git ls-files)
if [ ${#missing[@]} -gt 0 ]; then
  printf 'no SPDX-License-Identifier line: %s\n' "${missing[@]}"
  exit 1
fi
echo "every source names its licence"
