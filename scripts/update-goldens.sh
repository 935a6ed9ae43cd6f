#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Rewrites every device's expected.json (oal-cpuinfo explain --json) and plan.json (plan --json)
# and the inspector's text goldens from a fresh dev build, then the guide's worked example and
# its picture (update-guide.sh). Run it when the tool's words or a device tree change on
# purpose, then review the diff before committing it. A tool that exits other than 0 or 1 (a
# crash, a usage error) stops the run, names the device and writes no golden for it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev > /dev/null
cmake --build --preset dev -j "$(nproc)" --target oal-cpuinfo
tool=$PWD/build/dev/tools/oal-cpuinfo/oal-cpuinfo

# golden DEVICE FILE ARGS...: the tool's output for DEVICE into FILE.
golden() {
  local device=$1 file=$2 status=0
  shift 2
  "$tool" "$@" > "$file.new" || status=$?
  if [ $status -gt 1 ]; then
    rm -f "$file.new"
    echo "update-goldens: oal-cpuinfo exited with $status on $device; no golden written" >&2
    exit 1
  fi
  mv "$file.new" "$file"
}

cd tests/data/devices
for device in */; do
  device=${device%/}
  golden "$device" "$device/expected.json" explain --json --root "$device"
  golden "$device" "$device/plan.json" plan --json --root "$device"
done
for device in sample oppo-r15 meizu-pro-6; do
  golden "$device" "../expected/oal-cpuinfo-$device.txt" --root "$device"
done
for device in meizu-pro-6 synth-no-freq-list; do
  golden "$device" "../expected/oal-cpuinfo-explain-$device.txt" explain --root "$device"
done
expected=$PWD/../expected
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
mkdir "$empty/empty-root"
(cd "$empty" && golden empty-root "$expected/oal-cpuinfo-empty-root.txt" --root empty-root)
cd ../../..
git status --short -- tests/data
# The guide's worked example, and its picture.
bash scripts/update-guide.sh
