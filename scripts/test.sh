#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite in every configuration:
# GCC, GCC with AddressSanitizer and UndefinedBehaviorSanitizer, GCC with ThreadSanitizer,
# clang, and arm64 under qemu.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --all
for preset in dev asan tsan clang arm64; do
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset"
done
