#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Rewrites every device's expected.json (oal-cpuinfo explain --json) and the inspector's text
# goldens from a fresh dev build. Run it when the tool's words or a device tree change on
# purpose, then review the diff before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev > /dev/null
cmake --build --preset dev -j "$(nproc)" --target oal-cpuinfo
tool=$PWD/build/dev/tools/oal-cpuinfo/oal-cpuinfo
cd tests/data/devices
for device in */; do
  device=${device%/}
  "$tool" explain --json --root "$device" > "$device/expected.json" || true
done
for device in sample oppo-r15 meizu-pro-6; do
  "$tool" --root "$device" > "../expected/oal-cpuinfo-$device.txt" || true
done
mkdir -p /tmp/oal-empty-root.$$/empty-root
(cd /tmp/oal-empty-root.$$ && "$tool" --root empty-root > "$OLDPWD/../expected/oal-cpuinfo-empty-root.txt" || true)
rm -rf /tmp/oal-empty-root.$$
cd ../../..
git status --short -- tests/data
