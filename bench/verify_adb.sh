#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# verify --adb with each corpus device's kit through the stand-in adb, each adb invocation
# waiting a set latency first as a round trip over USB does. Prints per device the adb
# invocations, the wall seconds, the floor (two round trips), whether the phone's record
# matched the kit and what was left in /data/local/tmp. A benchmark, not a test: it prints
# figures and judges nothing.
# usage: bench/verify_adb.sh [BUILD_DIR [LATENCY]]
#   BUILD_DIR holds a release build (default build/release, configured and built if missing)
#   LATENCY   seconds per adb invocation (default 0.2)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/release}
latency=${2:-0.2}
source "$src/bench/standin_phone.sh"
mkdir "$work/data"
export PATH="$src/tools/standin-adb:$PATH" FAKE_ADB_LATENCY=$latency FAKE_ADB_DATA=$work/data
# Microseconds, from bash's own clock.
now() { local t=${EPOCHREALTIME/./}; echo "${t#0}"; }
seconds() { printf '%d.%02d' $(($1 / 1000000)) $(($1 % 1000000 / 10000)); }
printf '%-22s %11s %9s %7s %8s %5s\n' device invocations seconds floor matches left
total=0
for dir in "$src"/tests/data/devices/*/; do
  device=$(basename "$dir")
  rm -rf "$work/kit" "$work/count"
  "$tool" plan --root "$dir" --write-kit "$work/kit" > /dev/null || true
  start=$(now)
  FAKE_ADB_ROOT=$dir FAKE_ADB_COUNT=$work/count "$tool" verify --adb --kit "$work/kit" --json \
    > "$work/out" || true
  took=$(($(now) - start))
  total=$((total + took))
  matches=$(sed -n 's/^    "matches": \(.*\)$/\1/p' "$work/out")
  printf '%-22s %11d %9s %7s %8s %5d\n' "$device" "$(wc -l < "$work/count")" \
    "$(seconds $took)" "$(awk "BEGIN { print 2 * $latency }")" "${matches:-none}" \
    "$(ls -A "$work/data" | wc -l)"
done
echo "all devices: $(seconds $total) s"
