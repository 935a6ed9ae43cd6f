#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Android.bp as a platform tree takes it: bpfmt finds nothing to change, its sources are the
# CMake library's, and Debian's mini-soong turns it into a Makefile that builds a library
# exporting exactly abi/symbols.txt and needing only libc and liblog.
# usage: soong_test.sh SOURCE_DIR "CMAKE_SOURCES" (a ;-list, relative to SOURCE_DIR)
set -euo pipefail
source=$1 cmake_sources=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$source"
diff=$(bpfmt -d Android.bp)
[ -z "$diff" ] || fail "bpfmt would change Android.bp:"$'\n'"$diff"

# The srcs of the library module, one a line.
sed -n '/^cc_library_shared {/,/^}/p' Android.bp |
  sed -n '/^    srcs: \[/,/^    \],/p' | grep -o '"[^"]*"' | tr -d '"' | sort > "$work/bp"
tr ';' '\n' <<< "$cmake_sources" | grep -v '^$' | sort > "$work/cmake"
diff -u "$work/cmake" "$work/bp" > "$work/sources" ||
  fail "the library's sources differ between CMake (-) and Android.bp (+):"$'\n'"$(cat "$work/sources")"

# mini-soong reads every Android.bp below its folder, so it gets a copy of just the library.
mkdir "$work/tree"
cp -r Android.bp include cpuinfo oal "$work/tree/"
cd "$work/tree"
mini-soong Android.bp Makefile 2> "$work/mini-soong.log" || fail "mini-soong: $(cat "$work/mini-soong.log")"
# What mini-soong lacks: cpp_std, and Debian's liblog headers below /usr/include/android.
make CXXFLAGS=-std=c++20 liblog_INCLUDES=-I/usr/include/android libjpeg-mirel-oal.so \
  > "$work/make.log" 2>&1 || fail "make: $(tail -20 "$work/make.log")"

nm -D --defined-only libjpeg-mirel-oal.so | awk '{print $3}' | sort > "$work/symbols"
sort "$source/abi/symbols.txt" | diff -u - "$work/symbols" > "$work/symbols.diff" ||
  fail "exported symbols differ from abi/symbols.txt:"$'\n'"$(cat "$work/symbols.diff")"
needed=$(readelf -d libjpeg-mirel-oal.so | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
[ "$needed" = "libc.so.6 liblog.so.0 " ] || fail "NEEDED is '$needed', not libc and liblog"
echo "Android.bp: formatted, same sources as CMake, builds with mini-soong; symbols and NEEDED as they must be"
