#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Rewrites the fuzz targets' seed corpora under tests/fuzz/corpus from the device trees of
# tests/data/devices, one seed per device whose tree holds any of the target's files (identical
# seeds once). Review the diff before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev > /dev/null
mapfile -t targets < <(grep '^[a-z]' tests/fuzz/targets.txt)
cmake --build --preset dev -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
for target in "${targets[@]}"; do
  corpus=tests/fuzz/corpus/$target
  rm -rf "$corpus"
  mkdir -p "$corpus"
  declare -A seen=()
  for device in tests/data/devices/*/; do
    name=$(basename "$device")
    seed=$(mktemp)
    "build/dev/tests/fuzz/fuzz_$target" --seed "$PWD/$device" > "$seed"
    sum=$(sha1sum < "$seed" | cut -c1-40)
    # A seed with no file record is only a header.
    if grep -q $'\xff' "$seed" && [ -z "${seen[$sum]:-}" ]; then
      seen[$sum]=1
      mv "$seed" "$corpus/$name"
    else
      rm -f "$seed"
    fi
  done
  unset seen
  echo "$target: $(ls "$corpus" | wc -l) seeds"
done
