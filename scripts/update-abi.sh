#!/usr/bin/env bash
# Rewrites the ABI baselines under abi/ from fresh dev (x86_64) and arm64 builds. Run it only
# for a change of the binary interface that is meant, and commit the result with that change.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in dev arm64; do
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target jpeg-mirel-oal
done
abidw --headers-dir include --no-corpus-path --no-show-locs --no-comp-dir-path \
  build/dev/libjpeg-mirel-oal.so --out-file abi/x86_64.abi
abidw --headers-dir include --no-corpus-path --no-show-locs --no-comp-dir-path \
  build/arm64/libjpeg-mirel-oal.so --out-file abi/aarch64.abi
git diff --stat -- abi/
