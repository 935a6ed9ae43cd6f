#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The inspector on a tree whose /proc/cpuinfo is 100 MB: the sample device's 8 CPUs after
# padding of the lines arm64 kernels print, which every lookup of a CPU reads through, and
# after padding of processor lines, which the library scans one by one. Prints
# the wall seconds and the peak resident memory of show and explain. Aims: under a minute and
# under 64 MiB each. A benchmark, not a test: it prints figures and judges nothing.
# usage: bench/inspector_big_cpuinfo.sh [BUILD_DIR]
#   BUILD_DIR holds a release build (default build/release, configured and built if missing)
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

sample=$src/tests/data/devices/sample
cp -a "$sample" "$work/tree"
bash "$src/tests/inspector/padded_cpuinfo.sh" "$sample/proc/cpuinfo" 100000000 \
  > "$work/tree/proc/cpuinfo"
# The worst case: padding of processor lines naming no CPU of the device, which the library
# scans one by one, in every lookup.
cp -a "$sample" "$work/worst"
{ { yes $'processor\t: 99' || true; } | head -c 100000000 | sed '$d'; cat "$sample/proc/cpuinfo"; } \
  > "$work/worst/proc/cpuinfo"
for tree in tree worst; do
  echo "$tree: /proc/cpuinfo $(wc -c < "$work/$tree/proc/cpuinfo") bytes, $(grep -c '^processor' "$work/$tree/proc/cpuinfo") processor lines"
  for verb in show explain; do
    printf '  %-8s ' "$verb"
    # A failing verb is a figure too: its exit status is printed with the rest.
    "$work/maxrss" "$tool" "$verb" --root "$work/$tree" 2>&1 > /dev/null | tail -1 || true
  done
done
