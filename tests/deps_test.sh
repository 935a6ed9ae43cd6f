#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/deps.sh against stand-ins for dpkg, dpkg-query, apt-get, id and sudo that keep a
# package state of their own: a multiarch package installed for both architectures counts as
# installed; a run installs only what is missing, and the next one installs nothing and asks no
# package list; a user without root goes through sudo, and without sudo is told the command.
# usage: deps_test.sh SOURCE_DIR
set -euo pipefail
deps=$1/scripts/deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bin=$work/bin
mkdir "$bin"
ln -s "$(command -v grep)" "$bin/grep"
ln -s "$(command -v env)" "$bin/env"
# Each stand-in logs its call; the state is one "name architecture" line per installed package.
# They run their own commands from the system, and what they run for the caller from its PATH.
stand_in() {
  { echo '#!/bin/bash'
    echo "caller_path=\$PATH PATH=/usr/bin:/bin state=$work/state log=$work/log"
    cat; } > "$bin/$1"
  chmod +x "$bin/$1"
}
stand_in dpkg-query <<'EOF'
echo "dpkg-query $*" >> "$log"
format=${2#-f=} status=0
shift 2
declare -A installed=()
while read -r n a; do installed[$n:$a]=1; done < "$state"
# As dpkg-query does: the format once per package and installed architecture, \n a newline;
# a name that matches nothing is said on standard error and makes the status 1.
for package in "$@"; do
  name=${package%%:*} arch=${package#*:} found=0
  [ "$arch" != "$package" ] || arch="amd64 arm64 all"
  for a in $arch; do
    [ -n "${installed[$name:$a]:-}" ] || continue
    found=1
    line=${format//'${Package}'/$name}
    line=${line//'${Architecture}'/$a}
    printf '%b' "${line//'${Status}'/install ok installed}"
  done
  [ $found -eq 1 ] || { echo "dpkg-query: no packages found matching $package" >&2; status=1; }
done
exit $status
EOF
stand_in dpkg <<'EOF'
echo "dpkg $*" >> "$log"
case $1 in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) cat "$state.foreign" 2> /dev/null || true ;;
  --add-architecture) echo "$2" >> "$state.foreign" ;;
esac
EOF
stand_in apt-get <<'EOF'
echo "apt-get $*" >> "$log"
[ "$1" = install ] || exit 0
for p in "$@"; do
  case $p in
    -*|install) ;;
    *:*) echo "${p%%:*} ${p#*:}" >> "$state" ;;
    *) echo "$p amd64" >> "$state" ;;
  esac
done
EOF
stand_in id <<'EOF'
echo "${FAKE_UID:-0}"
EOF

# Everything of --all, liblog for both architectures as a multiarch install has it, but for
# clang and arm64 GoogleTest.
all=(cmake make g++ pkg-config android-liblog-dev libcli11-dev nlohmann-json3-dev
     libturbojpeg0-dev libgtest-dev libclang-rt-14-dev clang-tidy clang-format
     abigail-tools valgrind libbenchmark-dev blueprint-tools mini-soong g++-aarch64-linux-gnu
     libc6-dev-arm64-cross qemu-user adb bubblewrap mksh toybox checkpolicy libsepol-dev
     libarchive-dev libcairo2-dev groff-base jq device-tree-compiler)
reset_state() {
  printf '%s amd64\n' "${all[@]}" > "$work/state"
  printf '%s arm64\n' android-liblog-dev libturbojpeg0-dev libsepol-dev libarchive-dev \
    >> "$work/state"
  echo arm64 > "$work/state.foreign"
  : > "$work/log"
}
run() { env -i PATH="$bin" FAKE_UID="${FAKE_UID:-0}" "$BASH" "$deps" "$@"; }

# As root: only the two missing packages, then nothing at all.
reset_state
out=$(run --all) || fail "first run: exit $?"
grep -qx 'apt-get update -qq' "$work/log" || fail "no package list asked before installing"
grep -qx 'apt-get install -y -qq --no-install-recommends clang libgtest-dev:arm64' "$work/log" ||
  fail "not exactly the missing packages installed: $(grep apt-get "$work/log")"
grep -q 'add-architecture' "$work/log" && fail "arm64 added although it is there"
: > "$work/log"
out=$(run --all) || fail "second run: exit $?"
[ -z "$out" ] || fail "second run said: $out"
grep -q '^apt-get' "$work/log" && fail "second run ran $(grep '^apt-get' "$work/log")"
[ "$(grep -c '^dpkg-query' "$work/log")" -eq 1 ] || fail "not one dpkg-query for all packages"
grep -q '^dpkg-query .* libgtest-dev:arm64 ' "$work/log" ||
  fail "the arm64 package was not queried by its own name"

# Without --all, only the build's own packages are looked at.
: > "$work/log"
run > /dev/null || fail "plain run: exit $?"
grep -q 'libgtest-dev' "$work/log" && fail "a plain run looked at the test packages"

# Not root: through sudo when there is one.
reset_state
stand_in sudo <<'EOF'
echo "sudo $*" >> "$log"
PATH=$caller_path exec "$@"
EOF
FAKE_UID=1000 run --all > /dev/null || fail "run through sudo: exit $?"
install='apt-get install -y -qq --no-install-recommends clang libgtest-dev:arm64'
grep -qx "sudo env DEBIAN_FRONTEND=noninteractive $install" "$work/log" ||
  fail "the install did not go through sudo: $(cat "$work/log")"
grep -qx "$install" "$work/log" || fail "sudo did not reach the stand-in apt-get"

# Not root and no sudo: the command to run, exit 1, and nothing run.
reset_state
rm "$bin/sudo"
status=0
out=$(FAKE_UID=1000 run --all 2>&1) || status=$?
[ $status -eq 1 ] || fail "without sudo: exit $status"
grep -qx "  $install" <<< "$out" ||
  fail "without sudo it did not print the command: $out"
grep -q '^apt-get' "$work/log" && fail "without sudo it ran apt-get"
echo "deps.sh installs what is missing once, then nothing; without root and sudo it says how"
