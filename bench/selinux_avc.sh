#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# explain on the sample device with an SELINUX/avc under replay's 1 MiB cap: two lines of about
# 512 KiB, each the worst shape for the denial parse: "avc:" over and over, and a cut record
# before every one, so a parse that re-read the rest of the line at each "avc:" would take
# minutes. Prints the wall seconds and peak resident memory of explain, and of explain on the
# same tree without the log. Aim: well under a second more. A benchmark, not a test.
# usage: bench/selinux_avc.sh [BUILD_DIR]   (default build/release, configured and built if missing)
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
echo Enforcing > "$work/tree/SELINUX/enforce"
awk 'BEGIN {
  for (n = 0; n < 524288; n += 5) printf "avc: "; print ""
  for (n = 0; n < 524288; n += 20) printf "avc: denied { read "; print ""
}' > "$work/tree/SELINUX/avc"
echo "SELINUX/avc: $(wc -c < "$work/tree/SELINUX/avc") bytes in $(wc -l < "$work/tree/SELINUX/avc") lines"
for tree in plain tree; do
  printf '  %-6s ' "$tree"
  "$work/maxrss" "$tool" explain --root "$work/$tree" 2>&1 > /dev/null | tail -1 || true
done
