#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and explains what the query sees on the sample device.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/deps.sh
cmake --preset release
cmake --build --preset release -j "$JOBS"
build/release/tools/oal-cpuinfo/oal-cpuinfo explain --root tests/data/devices/sample
