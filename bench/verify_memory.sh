#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# verify --adb's peak resident memory on heavy input through the stand-in adb: a kit with three
# 60 MiB files, a kit with every entry's file at 1 MiB, and a 48 MiB --probe. Prints per case
# verify's exit status, wall seconds and peak resident memory, by maxrss. A benchmark, not a
# test: it prints figures and judges nothing.
# usage: bench/verify_memory.sh [BUILD_DIR]
#   BUILD_DIR holds a release build (default build/release, configured and built if missing)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/release}
source "$src/bench/standin_phone.sh"
cc -O2 -Wall -o "$work/maxrss" "$src/bench/maxrss.c"
mkdir "$work/data"
export PATH="$src/tools/standin-adb:$PATH" FAKE_ADB_DATA=$work/data
tree=$src/tests/data/devices/nexus9
"$tool" plan --root "$tree" --write-kit "$work/kit" > /dev/null
# A kit whose files are each as large as given, in MiB.
sized_kit() {
  rm -rf "$work/sized"
  cp -r "$work/kit" "$work/sized"
  find "$work/sized/files" -type f | head -n "$2" | while read -r f; do
    head -c "$(($1 << 20))" /dev/zero | tr '\0' '1' > "$f"
  done
}
run() {
  local name=$1
  shift
  printf '%-30s %s\n' "$name" "$(FAKE_ADB_ROOT=$tree "$work/maxrss" "$tool" verify --adb "$@" \
    2>&1 > /dev/null | tail -1)"
}
run "the plain kit" --kit "$work/kit"
sized_kit 60 3
run "three 60 MiB kit files" --kit "$work/sized"
sized_kit 1 1000
run "every kit file at 1 MiB" --kit "$work/sized"
# This machine's probe, padded past its end: an ELF program of this machine's ABI that verify
# sends whole.
cp "$build/tools/oal-probe/oal-probe" "$work/probe"
head -c $((48 << 20)) /dev/urandom >> "$work/probe"
run "a 48 MiB --probe" --kit "$work/kit" --probe "$work/probe"
