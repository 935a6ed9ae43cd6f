#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, then builds and runs the whole test suite in every configuration:
# GCC (then memcheck over its programs, clang-tidy and clang-format), GCC with AddressSanitizer and
# UndefinedBehaviorSanitizer, GCC with ThreadSanitizer, clang, arm64 under qemu, and the fuzz
# targets under libFuzzer for a fixed number of inputs. A failing configuration does not stop the
# others; the end lists each one's time and result, and the exit status is 1 if any failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source scripts/jobs.sh
bash scripts/deps.sh --all || exit 1
lint_log=$(mktemp)
lint_pid=
lint_start=
# A lint still running on the way out goes with its whole process group.
trap '[ -z "$lint_pid" ] || kill -- -"$lint_pid" 2> /dev/null; rm -f "$lint_log"' EXIT

summary=()
failed=0
# Records one step's result and time for the summary.
record() {
  local name=$1 status=$2 seconds=$3 word=passed
  if [ "$status" != 0 ]; then
    word="FAILED (exit $status)"
    failed=1
  fi
  summary+=("$(printf '%-9s %5ds  %s' "$name" "$seconds" "$word")")
}

preset_step() {
  cmake --preset "$1" && cmake --build --preset "$1" -j "$JOBS" && ctest --preset "$1" -j "$JOBS"
}

for preset in dev asan tsan clang arm64 fuzz; do
  echo "== $preset"
  start=$SECONDS
  status=0
  preset_step "$preset" || status=$?
  record "$preset" "$status" $((SECONDS - start))
  if [ "$preset" = dev ]; then
    # clang-tidy and clang-format need only the dev build; they run beside the rest, whose
    # tests leave cores idle, and report at the end.
    lint_start=$SECONDS
    setsid -w bash scripts/lint.sh > "$lint_log" 2>&1 &
    lint_pid=$!
    echo "== memcheck"
    start=$SECONDS
    status=0
    bash scripts/valgrind.sh build/dev || status=$?
    record memcheck "$status" $((SECONDS - start))
  fi
done
echo "== lint"
status=0
wait "$lint_pid" || status=$?
lint_pid=
cat "$lint_log"
record lint "$status" $((SECONDS - lint_start))

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
