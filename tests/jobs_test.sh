#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# JOBS in scripts/test.sh, demo.sh and valgrind.sh, against stand-ins for cmake, ctest, xargs
# and the scripts they call: every build, CTest run and side-by-side run takes JOBS, every core
# when it is unset; a JOBS that is no number of jobs exits 2 in one line before anything runs.
# usage: jobs_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

repo=$work/repo
mkdir -p "$repo/scripts" "$repo/tests/fuzz" "$repo/build/release/tools/oal-cpuinfo" "$work/bin"
cp "$source"/scripts/{test,demo,valgrind,jobs}.sh "$repo/scripts/"
cp "$source/tests/fuzz/targets.txt" "$repo/tests/fuzz/"
for stub in scripts/deps.sh scripts/lint.sh build/release/tools/oal-cpuinfo/oal-cpuinfo; do
  printf '#!/bin/sh\nexit 0\n' > "$repo/$stub"
  chmod +x "$repo/$stub"
done
# Each stand-in logs its call; xargs takes its input, and runs nothing.
for tool in cmake ctest xargs; do
  printf '#!/bin/sh\necho "%s $*" >> "%s"\n' "$tool" "$work/log" > "$work/bin/$tool"
  [ "$tool" = xargs ] && echo 'cat > /dev/null' >> "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done

# Runs a script of the copy with JOBS set to $1 ("-": unset), keeping its log and status.
run() {
  local jobs=$1 script=$2
  : > "$work/log"
  set +e
  if [ "$jobs" = - ]; then
    env -u JOBS PATH="$work/bin:$PATH" bash "$repo/scripts/$script" > "$work/out" 2> "$work/err"
  else
    env JOBS="$jobs" PATH="$work/bin:$PATH" bash "$repo/scripts/$script" > "$work/out" 2> "$work/err"
  fi
  status=$?
  set -e
}

# Lines of the log that start with $1, and how many of them end in or hold $2.
count() { grep -c -- "^$1" "$work/log" || true; }
holding() { grep -- "^$1" "$work/log" | grep -cF -- "$2" || true; }

cores=$(nproc)
while read -r jobs want; do
  run "$jobs" test.sh
  [ "$status" = 0 ] || fail "test.sh with JOBS=$jobs exits $status: $(cat "$work/err")"
  [ "$(count "cmake --build")" = 6 ] || fail "test.sh builds $(count "cmake --build") times"
  [ "$(holding "cmake --build" "-j $want")" = 6 ] ||
    fail "JOBS=$jobs: the builds do not take -j $want:"$'\n'"$(cat "$work/log")"
  [ "$(count ctest)" = 6 ] || fail "test.sh runs CTest $(count ctest) times"
  [ "$(holding ctest "-j $want")" = 6 ] ||
    fail "JOBS=$jobs: CTest does not take -j $want:"$'\n'"$(cat "$work/log")"
  [ "$(holding xargs "-P $want")" = 1 ] ||
    fail "JOBS=$jobs: memcheck's runs do not take -P $want:"$'\n'"$(cat "$work/log")"
  run "$jobs" demo.sh
  [ "$status" = 0 ] || fail "demo.sh with JOBS=$jobs exits $status: $(cat "$work/err")"
  [ "$(holding "cmake --build" "-j $want")" = 1 ] ||
    fail "JOBS=$jobs: the demo's build does not take -j $want:"$'\n'"$(cat "$work/log")"
done <<TABLE
3 3
- $cores
TABLE

for script in test.sh demo.sh valgrind.sh; do
  for jobs in 0 x "2 3" -1; do
    run "$jobs" "$script"
    [ "$status" = 2 ] || fail "$script with JOBS='$jobs' exits $status"
    [ "$(cat "$work/err")" = "$script: JOBS must be a number of jobs, not '$jobs'" ] ||
      fail "$script with JOBS='$jobs' says: $(cat "$work/err")"
    [ ! -s "$work/log" ] || fail "$script with JOBS='$jobs' ran: $(cat "$work/log")"
  done
done
echo "JOBS reaches every build, CTest and memcheck run; a bad JOBS exits 2"
