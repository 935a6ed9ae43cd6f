#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Rewrites the ABI baselines under abi/ from fresh dev (x86_64) and arm64 builds. Run it only
# for a change of the binary interface that is meant, and commit the result with that change.
set -euo pipefail
cd "$(dirname "$0")/.."
for build in dev:x86_64 arm64:aarch64; do
  preset=${build%%:*} processor=${build##*:}
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target jpeg-mirel-oal
  abidw --headers-dir include --no-corpus-path --no-show-locs --no-comp-dir-path \
    "build/$preset/libjpeg-mirel-oal.so" --out-file "abi/$processor.abi"
done
git diff --stat -- abi/
