#!/usr/bin/env bash
# Installs what is missing, builds, and shows the record of the sample device.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
build/release/tools/oal-cpuinfo/oal-cpuinfo --root tests/data/devices/sample
