#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A project that adds this one with add_subdirectory (as FetchContent does) gets the library and
# no tests; a plain configure on a machine without the test tools builds the library and says
# in one line what it left out; asking for the tests there fails and names the package; a
# configure with sanitizer flags given by hand builds the probe, linked dynamically.
# usage: configure_test.sh SOURCE_DIR TRIPLET   (exit 77: no mount namespace to hide tools in)
set -euo pipefail
source=$1 triplet=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/consumer"
cat > "$work/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer C CXX)
add_subdirectory($source oal)
add_executable(codec codec.c)
target_link_libraries(codec PRIVATE jpeg-mirel-oal)
CMAKE
cat > "$work/consumer/codec.c" <<'C'
#include <jpeg_oal.h>
int main(void) {
  jpeg_oal_funcs oal;
  return jpeg_queryOAL(JPEG_OAL_VERSION, JPEG_OAL_FUNCS_SIZE, &oal);
}
C
cmake -S "$work/consumer" -B "$work/consumer-build" > "$work/consumer.log" 2>&1 ||
  fail "the consumer does not configure: $(tail -20 "$work/consumer.log")"
cmake --build "$work/consumer-build" -j "$(nproc)" > "$work/consumer-build.log" 2>&1 ||
  fail "the consumer does not build: $(tail -20 "$work/consumer-build.log")"
"$work/consumer-build/codec" || fail "the consumer's codec cannot negotiate"
[ ! -e "$work/consumer-build/oal/tests" ] || fail "a subproject built the tests"
[ ! -e "$work/consumer-build/oal/tools" ] || fail "a subproject built the inspector"
! grep -q "left out" "$work/consumer.log" || fail "a subproject talks about what it left out"

# Sanitizer flags given by hand forbid a static link: the probe is then linked dynamically, and
# the configure says so.
flags=-fsanitize=address,undefined
cmake -S "$source" -B "$work/flags" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$work/flags.log" 2>&1 ||
  fail "a configure with $flags fails: $(tail -20 "$work/flags.log")"
grep -qx -- "-- oal-probe: linked dynamically: a static link fails with the flags given" \
  "$work/flags.log" || fail "the configure does not say how the probe is linked"
cmake --build "$work/flags" --target oal-probe -j "$(nproc)" > "$work/flags-build.log" 2>&1 ||
  fail "the probe does not build with $flags: $(tail -20 "$work/flags-build.log")"
"$work/flags/tools/oal-probe/oal-probe" --root "$source/tests/data/devices/sample" > /dev/null ||
  fail "the probe built with $flags does not run"

# The test tools, hidden from the configure below.
unshare -m --propagation private true 2> /dev/null || { echo "no mount namespace"; exit 77; }
mkdir "$work/empty"
touch "$work/not-a-program"
hidden=(/usr/include/CLI /usr/include/nlohmann /usr/include/gtest /usr/include/gmock
        /usr/include/benchmark /usr/lib/$triplet/cmake/GTest /usr/lib/$triplet/cmake/benchmark)
script="set -e"
for dir in "${hidden[@]}"; do
  [ -d "$dir" ] && script+="; mount --bind '$work/empty' '$dir'"
done
abidiff=$(command -v abidiff || true)
[ -n "$abidiff" ] && script+="; mount --bind '$work/not-a-program' '$abidiff'"
unshare -m --propagation private bash -c "$script
  cmake -S '$source' -B '$work/plain' > '$work/plain.log' 2>&1
  cmake --build '$work/plain' -j $(nproc) > '$work/plain-build.log' 2>&1
  if cmake -S '$source' -B '$work/asked' -DOAL_BUILD_TESTS=ON > '$work/asked.log' 2>&1; then
    echo asked-configured > '$work/asked.status'
  fi" || fail "the plain configure or build failed: $(tail -20 "$work"/plain*.log)"

[ -f "$work/plain/libjpeg-mirel-oal.so" ] || fail "the plain build made no library"
[ ! -e "$work/plain/tests" ] || fail "the plain build has tests without their tools"
grep -x -- "-- libjpeg-mirel-oal: left out the tests (no CLI11 (libcli11-dev), nlohmann/json (nlohmann-json3-dev), GoogleTest (libgtest-dev), abidiff (abigail-tools)); oal-cpuinfo and the example client (no CLI11 (libcli11-dev), nlohmann/json (nlohmann-json3-dev)); the benchmark (no Google Benchmark (libbenchmark-dev))" \
  "$work/plain.log" > /dev/null || fail "no line saying what was left out:"$'\n'"$(cat "$work/plain.log")"
[ ! -e "$work/asked.status" ] || fail "asking for the tests without their tools configured"
grep -q "libgtest-dev" "$work/asked.log" || fail "the refusal names no package: $(cat "$work/asked.log")"
echo "subproject: the library only; plain configure: the library, and one line on what is left out"
