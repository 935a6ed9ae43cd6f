#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, then builds and runs the whole test suite in every configuration:
# GCC (then memcheck over its programs, clang-tidy and clang-format), GCC with AddressSanitizer and
# UndefinedBehaviorSanitizer, GCC with ThreadSanitizer, clang, arm64 under qemu, and the fuzz
# targets under libFuzzer for a fixed number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --all
lint_log=$(mktemp)
lint_pid=
# A lint still running on the way out goes with its whole process group.
trap '[ -z "$lint_pid" ] || kill -- -"$lint_pid" 2> /dev/null; rm -f "$lint_log"' EXIT
for preset in dev asan tsan clang arm64 fuzz; do
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset"
  if [ "$preset" = dev ]; then
    # clang-tidy and clang-format need only the dev build; they run beside the rest, whose
    # tests leave cores idle, and report at the end.
    setsid -w bash scripts/lint.sh > "$lint_log" 2>&1 &
    lint_pid=$!
    echo "== memcheck"
    bash scripts/valgrind.sh build/dev
  fi
done
echo "== lint"
lint_status=0
wait "$lint_pid" || lint_status=$?
lint_pid=
cat "$lint_log"
exit "$lint_status"
