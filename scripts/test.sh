#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, then builds and runs the whole test suite in every configuration:
# GCC (then memcheck over its programs, clang-tidy and clang-format), GCC with AddressSanitizer and
# UndefinedBehaviorSanitizer, GCC with ThreadSanitizer, clang, arm64 under qemu, and the fuzz
# targets under libFuzzer for a fixed number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --all
for preset in dev asan tsan clang arm64 fuzz; do
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset"
  if [ "$preset" = dev ]; then
    echo "== memcheck"
    bash scripts/valgrind.sh build/dev
    echo "== lint"
    bash scripts/lint.sh
  fi
done
