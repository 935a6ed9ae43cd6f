# SPDX-License-Identifier: Apache-2.0
# Sourced by the benchmarks that run the stand-in phone, with src and build set: builds the tool
# and the probe in build when missing, checks that bwrap can make the phone's user namespace,
# and sets tool and work (a folder removed on exit).
tool=$build/tools/oal-cpuinfo/oal-cpuinfo
if [ ! -x "$tool" ] || [ ! -x "$build/tools/oal-probe/oal-probe" ]; then
  (cd "$src" && cmake --preset release -B "$build" > /dev/null)
  cmake --build "$build" --target oal-cpuinfo oal-probe -j"$(nproc)" > /dev/null
fi
if ! bwrap --unshare-user --uid 2000 --gid 2000 --ro-bind / / true 2> /dev/null; then
  echo "bwrap cannot make a user namespace here: the stand-in phone cannot run" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
