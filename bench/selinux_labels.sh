#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# explain on the sample device with an SELINUX/labels just under replay's 1 MiB cap: some 32,000
# lines, each a path of its own, so a read that searched the lines kept so far for each new one
# would take seconds. Prints the wall seconds and peak resident memory of explain, and of
# explain on the same tree without the file. Aim: well under a second more. A benchmark, not a
# test.
# usage: bench/selinux_labels.sh [BUILD_DIR]   (default build/release, configured and built if missing)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/release}
tool=$build/tools/oal-cpuinfo/oal-cpuinfo
if [ ! -x "$tool" ]; then
  (cd "$src" && cmake --preset release -B "$build" > /dev/null)
  cmake --build "$build" --target oal-cpuinfo -j"$(nproc)" > /dev/null
fi
grep -q '^CMAKE_BUILD_TYPE:STRING=\(Release\|RelWithDebInfo\)$' "$build/CMakeCache.txt" ||
  echo "note: $build is not a release build; its figures say little" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -Wall -o "$work/maxrss" "$src/bench/maxrss.c"

cp -a "$src/tests/data/devices/sample" "$work/plain"
cp -a "$src/tests/data/devices/sample" "$work/tree"
mkdir -p "$work/tree/SELINUX"
awk 'BEGIN { for (n = 0; bytes < 1048512; ++n) { line = "u:object_r:sysfs:s0\t/sys/x/" n
                                                 print line; bytes += length(line) + 1 } }' \
  > "$work/tree/SELINUX/labels"
echo "SELINUX/labels: $(wc -c < "$work/tree/SELINUX/labels") bytes in $(wc -l < "$work/tree/SELINUX/labels") lines"
for tree in plain tree; do
  printf '  %-6s ' "$tree"
  "$work/maxrss" "$tool" explain --root "$work/$tree" 2>&1 > /dev/null | tail -1 || true
done
