#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# memcheck over the host test programs and examples of a build, over oal-cpuinfo's explain,
# plan and plan --write-kit on every device tree, and over its summary, a table and each
# picture: any error, or any block lost for good, fails the run. Programs run side by side,
# JOBS at a time (every core unless set).
# usage: valgrind.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
build=${1:-build/dev}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

runs=()
for program in cpuinfo_tests oal_tests stress_test interpose_model interpose_stages \
               interpose_compare interpose_stdio interpose_affinity interpose_malloc \
               interpose_pthread c_header_test_c99 c_header_test_c11; do
  runs+=("$build/tests/$program")
done
runs+=("$build/tests/inspector/inspector_tests" "$build/tests/inspector/inspector_interpose_openat2")
for target in $(grep '^[a-z]' tests/fuzz/targets.txt); do
  runs+=("$build/tests/fuzz/fuzz_$target tests/fuzz/corpus/$target")
done
library=$build/libjpeg-mirel-oal.so
runs+=("$build/examples/codec_client --root tests/data/devices/sample $library")
runs+=("$build/examples/jpeg_decode --root tests/data/devices/sample $library")
for device in tests/data/devices/*/; do
  runs+=("$build/tools/oal-cpuinfo/oal-cpuinfo explain --json --root $device")
  runs+=("$build/tools/oal-cpuinfo/oal-cpuinfo plan --json --root $device --write-kit $logs/kit.$(basename "$device")")
done
# The device at a glance: the summary of every tree, a table, and each picture format.
tool=$build/tools/oal-cpuinfo/oal-cpuinfo
runs+=("$tool show --summary $(echo tests/data/devices/*/)")
runs+=("$tool show --csv --root tests/data/devices/synth-offline")
for format in png svg pdf txt; do
  runs+=("$tool draw --plan --root tests/data/devices/huawei-mate-10 -o $logs/picture.$format")
done

# Exit 99 is memcheck's; the programs' own statuses (a failed query is 1) do not count.
printf '%s\n' "${runs[@]}" | nl -w1 -s' ' | xargs -P "$JOBS" -L1 bash -c '
  n=$0
  valgrind --quiet --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    "$@" > /dev/null 2> "'"$logs"'/$n.log"
  status=$?
  if [ $status -eq 99 ]; then echo "FAILED under memcheck: $*"; tail -40 "'"$logs"'/$n.log";
    touch "'"$logs"'/failed"; fi
  exit 0'
if [ -e "$logs/failed" ]; then exit 1; fi
echo "memcheck: ${#runs[@]} programs and device trees, no error and nothing lost"
