#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The tool's sources stay where a reader looks for them: each in a folder that the map
# (tools/oal-cpuinfo/README.md) names, none over 600 lines, no two units that include each
# other's headers, and nothing of the tool reaching into tests/.
# usage: source_layout_test.sh SOURCE_DIR
set -euo pipefail
cd "$1/tools/oal-cpuinfo"
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

shopt -s nullglob
loose=(*.cpp *.h)
((${#loose[@]} == 0)) || fail "sources outside a folder: ${loose[*]}"

folders=()
for dir in */; do
  dir=${dir%/}
  sources=("$dir"/*.cpp "$dir"/*.h)
  ((${#sources[@]})) || continue
  folders+=("$dir")
  grep -q "^| \`$dir/\`" README.md || fail "README.md does not name $dir/"
done
((${#folders[@]})) || fail "no folder holds a source"

# unit (folder/name, without the extension) -> the units its .cpp and .h include.
declare -A includes
for file in */*.cpp */*.h; do
  unit=${file%.*}
  while IFS= read -r included; do
    [ "$included" = "$unit" ] || includes[$unit]+=" $included "
  done < <(sed -n 's/^#include "\([a-z_]*\/[a-z_]*\)\.h"$/\1/p' "$file")
  lines=$(wc -l < "$file")
  ((lines <= 600)) || fail "$file has $lines lines"
done
for unit in "${!includes[@]}"; do
  for other in ${includes[$unit]}; do
    [[ $unit < $other ]] || continue
    [[ ${includes[$other]:-} == *" $unit "* ]] && fail "$unit and $other include each other's headers"
  done
done

# A test's header or file is the tests' own: no source or build rule of the tool names one.
if grep -rnE '^#include ".*tests/' --include='*.cpp' --include='*.h' . ||
   grep -n 'tests/' CMakeLists.txt; then
  fail "the tool reaches into tests/"
fi
((status == 0)) && echo "the tool's sources keep their layout (${#folders[@]} folders)"
exit "$status"
