#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build into a temporary prefix, then builds the example client against the
# installed files with pkg-config and with find_package, and runs both and the installed tool.
# usage: install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER [TOOLCHAIN_FILE [EMULATOR...]]
# A cross build passes its toolchain file and the emulator that runs its programs.
set -euo pipefail
build=$1 source=$2 cc=$3 toolchain=${4:-}
shift $(($# < 4 ? $# : 4))
emulator=("$@")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
sample=$source/tests/data/devices/sample

cmake --install "$build" --prefix "$prefix" > /dev/null
libdir=$(dirname "$(find "$prefix" -name libjpeg-mirel-oal.so -print -quit)")
test -f "$prefix/include/jpeg_oal.h"
# The example client re-roots the paths through the installed list of tables.
test -f "$prefix/include/jpeg_oal_paths.h"

"${emulator[@]}" "$prefix/bin/oal-cpuinfo" --root "$sample" | grep -qx 'result: 0 ok'

export PKG_CONFIG_PATH=$libdir/pkgconfig
"$cc" -std=c99 -Wall -Werror $(pkg-config --cflags libjpeg-mirel-oal) \
  "$source/examples/codec_client.c" -o "$prefix/client-pc" \
  $(pkg-config --libs libjpeg-mirel-oal) -ldl -pthread
# The prefix is not on the loader's path: a client linked against the library needs telling.
export LD_LIBRARY_PATH=$libdir
"${emulator[@]}" "$prefix/client-pc" --root "$sample" "$libdir/libjpeg-mirel-oal.so" \
  | grep -qx '64 of 64 blocks done'

cmake -S "$source/tests/install" -B "$prefix/consumer" -DCMAKE_C_COMPILER="$cc" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} \
  -DJpegMirelOal_DIR="$libdir/cmake/JpegMirelOal" \
  -DCLIENT_SOURCE="$source/examples/codec_client.c" > /dev/null
cmake --build "$prefix/consumer" > /dev/null
"${emulator[@]}" "$prefix/consumer/codec_client" --root "$sample" "$libdir/libjpeg-mirel-oal.so" \
  | grep -qx '64 of 64 blocks done'
echo "installed, and built against with pkg-config and find_package"
