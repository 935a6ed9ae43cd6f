#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# capture --adb of every corpus device through the stand-in adb, each adb invocation waiting a
# set latency first as a round trip over USB does. Prints per device the adb invocations, the
# wall seconds and the floor: one round trip. A benchmark, not a test: it prints figures and
# judges nothing.
# usage: bench/capture_adb.sh [BUILD_DIR [LATENCY]]
#   BUILD_DIR holds a release build (default build/release, configured and built if missing)
#   LATENCY   seconds per adb invocation (default 0.2)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/release}
latency=${2:-0.2}
tool=$build/tools/oal-cpuinfo/oal-cpuinfo
if [ ! -x "$tool" ]; then
  (cd "$src" && cmake --preset release -B "$build" > /dev/null)
  cmake --build "$build" --target oal-cpuinfo -j"$(nproc)" > /dev/null
fi
if ! bwrap --unshare-user --uid 2000 --gid 2000 --ro-bind / / true 2> /dev/null; then
  echo "bwrap cannot make a user namespace here: the stand-in phone cannot run" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$src/tools/standin-adb:$PATH" FAKE_ADB_SERIALS=phone FAKE_ADB_LATENCY=$latency
# Microseconds, from bash's own clock.
now() { local t=${EPOCHREALTIME/./}; echo "${t#0}"; }
seconds() { printf '%d.%02d' $(($1 / 1000000)) $(($1 % 1000000 / 10000)); }
printf '%-22s %11s %9s %7s %7s\n' device invocations seconds floor copied
total=0
for dir in "$src"/tests/data/devices/*/; do
  device=$(basename "$dir")
  rm -rf "$work/copy" "$work/count"
  start=$(now)
  FAKE_ADB_ROOT=$dir FAKE_ADB_COUNT=$work/count "$tool" capture "$work/copy" --adb > /dev/null
  took=$(($(now) - start))
  total=$((total + took))
  printf '%-22s %11d %9s %7s %7d\n' "$device" "$(wc -l < "$work/count")" "$(seconds $took)" \
    "$latency" "$(grep -c $'^copied\t' "$work/copy/CAPTURE" || true)"
done
echo "all devices: $(seconds $total) s"
