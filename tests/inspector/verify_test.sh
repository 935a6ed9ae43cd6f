#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# verify over the stand-in phone (tools/standin-adb), whose /data/local/tmp is kept between
# invocations so that what verify leaves there shows.
# usage: verify_test.sh MODE DEVICES SOURCE_DIR PROBE -- RUN... -- TOOL...
#   RUN is what runs a program of the build; the stand-in phone runs the probe natively, so
#   an emulated build skips (77).
#   plain     without a kit: the phone's result and record are the library's on the tree, in
#             at most 2 adb invocations, and nothing is left in /data/local/tmp
#   kit       with plan's kit: kit.json's expected record, matches true, 2 invocations; with
#             --probe the session alone; the same over a pty; a kit.json that differs is named
#             and exits 1
#   failures  a crashing probe, a probe the phone cannot run, a phone that goes away in the
#             session, no phone, no probe for the ABI, a 32-bit phone, no base64: each exits 1
#             in words that say so, and the next verify leaves /data/local/tmp empty; an
#             answer that is not a record, however deep, exits 1 saying so
#   usage     no --adb, a kit without kit.json or of another schema, a kit naming a path no
#             entry holds, a kit's file linked out of the kit, an unreadable --probe: exit 2
#             before any adb invocation
set -euo pipefail
mode=$1 devices=$2 source=$3 probe=$4
shift 4
[ "$1" = -- ] && shift
run=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do run+=("$1"); shift; done
shift
tool=("$@")
# usage is refused before any adb invocation, so it needs no phone.
if [ "$mode" != usage ]; then
  [ ${#run[@]} -eq 0 ] || { echo "SKIP: the stand-in phone cannot run an emulated probe"; exit 77; }
  bwrap --unshare-user --uid 2000 --gid 2000 --ro-bind / / true 2> /dev/null ||
    { echo "SKIP: bwrap cannot make a user namespace here"; exit 77; }
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export PATH=$source/tools/standin-adb:$PATH
export FAKE_ADB_DATA=$work/data FAKE_ADB_COUNT=$work/count
mkdir "$work/data"

# Runs verify on a tree, keeping its output, standard error, exit status and adb invocations.
verify() {
  local tree=$1
  shift
  : > "$work/count"
  set +e
  FAKE_ADB_ROOT=$tree "${tool[@]}" verify --adb "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -e
  invocations=$(wc -l < "$work/count")
}
expect() {
  [ "$status" = "$1" ] || fail "verify ${*:2} exits $status, not $1:"$'\n'"$(cat "$work/err")"
}
left_nothing() { [ -z "$(ls -A "$work/data")" ] || fail "$1 left $(ls -A "$work/data")"; }
# Blocks of the tool's JSON, two spaces a level, made alike.
block() { sed -n "/^$1\"$2\": {/,/^$1},\{0,1\}\$/p" "$3" | sed "s/^$1//; s/^},\$/}/"; }

case $mode in
  plain)
    for device in sample nexus5x pixel-8; do
      tree=$devices/$device
      verify "$tree" --json
      "${tool[@]}" show --json --root "$tree" > "$work/show" || true
      want=$([ "$(sed -n 's/^  "result": \(.*\),$/\1/p' "$work/show")" = 0 ] && echo 0 || echo 1)
      expect "$want" --json
      [ "$invocations" -le 2 ] || fail "$device: $invocations adb invocations"
      [ -n "$(block "    " record "$work/out")" ] || fail "$device: no record"
      [ "$(block "    " record "$work/out")" = "$(block "  " record "$work/show")" ] ||
        fail "$device: the phone's record is not show's on its files"
      grep -q "^    \"result\": $(sed -n 's/^  "result": \(.*\),$/\1/p' "$work/show"),$" "$work/out" ||
        fail "$device: the phone's result is not show's"
      grep -q '^    "kit": null,$' "$work/out" || fail "kit is not null without a kit"
      grep -q '^    "matches": null$' "$work/out" || fail "matches is not null without a kit"
      left_nothing "verify on $device"
    done
    ;;

  kit)
    tree=$devices/nexus9
    "${tool[@]}" plan --root "$tree" --write-kit "$work/kit" > /dev/null
    verify "$tree" --kit "$work/kit" --json
    expect 0 --kit
    [ "$invocations" = 2 ] || fail "$invocations adb invocations, not 2"
    grep -q '^    "matches": true$' "$work/out" || fail "the kit does not match"$'\n'"$(cat "$work/out")"
    [ "$(block "    " record "$work/out")" = "$(block "    " record "$work/kit/kit.json")" ] ||
      fail "the phone's record is not kit.json's expected one"
    left_nothing "verify with a kit"
    # Without the kit the same phone fails: the kit's files did the work.
    verify "$tree"
    expect 1
    # --probe: the session alone, and it still says the ABI.
    verify "$tree" --kit "$work/kit" --probe "$probe" --json
    expect 0 --probe
    [ "$invocations" = 1 ] || fail "with --probe, $invocations adb invocations"
    grep -q '^    "abi": "[^"]' "$work/out" || fail "with --probe the ABI is not said"
    # A phone's ABI that is not UTF-8: the JSON is printed whole, the byte replaced.
    FAKE_ADB_ABI=$'arm\xff' verify "$tree" --kit "$work/kit" --probe "$probe" --json
    expect 0 an ABI that is not UTF-8
    grep -q $'^    "abi": "arm\xef\xbf\xbd",$' "$work/out" ||
      fail "an ABI that is not UTF-8: $(cat "$work/out" "$work/err")"
    # A phone without shell v2: a pty echoes the input and ends lines with CR LF.
    FAKE_ADB_NO_SHELL_V2=1 FAKE_ADB_CRLF=1 verify "$tree" --kit "$work/kit" --json
    expect 0 over a pty
    grep -q '^    "matches": true$' "$work/out" || fail "over a pty the kit does not match"
    left_nothing "verify over a pty"
    # A kit.json that expects another record: named, exit 1.
    sed -i 's/^          "nr_cpus": 2,$/          "nr_cpus": 3,/' "$work/kit/kit.json"
    verify "$tree" --kit "$work/kit"
    expect 1 --kit
    grep -q "differs from kit.json's expected result and record: record.clusters\[0\].nr_cpus" \
      "$work/out" || fail "the difference is not named:"$'\n'"$(cat "$work/out")"
    left_nothing "a verify that differs"
    ;;

  failures)
    tree=$devices/sample
    # A probe that crashes, and one the phone cannot run: the phone's words, exit 1, no folder.
    printf '#!/system/bin/sh\nkill -SEGV $$\n' > "$work/crash"
    verify "$tree" --probe "$work/crash"
    expect 1 crashing probe
    grep -q "the probe did not run on the phone (exit status 139)" "$work/err" ||
      fail "a crash is not told: $(cat "$work/err")"
    left_nothing "a crashing probe"
    printf '\177ELF\002\001\001garbage' > "$work/garbage"
    verify "$tree" --probe "$work/garbage"
    expect 1 unrunnable probe
    grep -q "the probe did not run on the phone (exit status 12[67]): .*oal-probe" "$work/err" ||
      fail "an unrunnable probe is not told in the phone's words: $(cat "$work/err")"
    left_nothing "an unrunnable probe"
    # The phone goes away in the session: the shell dies before the end. The folder stays, and
    # the next verify removes it.
    printf '#!/system/bin/sh\nkill -9 -1\n' > "$work/gone"
    verify "$tree" --probe "$work/gone"
    expect 1 a phone that goes away
    grep -q "verify: " "$work/err" || fail "a cut session is not told"
    [ -n "$(ls -A "$work/data")" ] || fail "a cut session left no folder; the clean-up is not checked"
    verify "$tree"
    expect 0 after a cut session
    left_nothing "verify after a cut session"
    # No phone at all, in adb's words.
    FAKE_ADB_SERIALS='' verify "$tree"
    expect 1 no phone
    grep -q "no devices/emulators found" "$work/err" || fail "no phone: $(cat "$work/err")"
    # No probe for the phone's ABI: named, with --probe, after getprop alone.
    FAKE_ADB_ABI=mips64 verify "$tree"
    expect 1 mips64
    grep -q "mips64.*--probe" "$work/err" || fail "a missing probe: $(cat "$work/err")"
    [ "$invocations" = 1 ] || fail "a missing probe took $invocations invocations"
    # A 32-bit phone: the library cannot load there, which no probe changes; said after getprop
    # alone, with nothing sent.
    FAKE_ADB_32BIT=1 verify "$tree"
    expect 1 a 32-bit phone
    grep -qx "oal-cpuinfo: verify: the library and its kit are for arm64 (arm64-v8a) and cannot load on this phone: its ABI list is armeabi-v7a,armeabi, with no arm64-v8a" \
      "$work/err" || fail "a 32-bit phone: $(cat "$work/err")"
    ! grep -q -- "--probe" "$work/err" || fail "a 32-bit phone is told to give a probe"
    [ "$invocations" = 1 ] || fail "a 32-bit phone took $invocations invocations"
    left_nothing "a 32-bit phone"
    # Answers that are JSON but not a record, one nested 200000 deep among them: exit 1, said.
    deep=$(printf '%*s' 200000 '' | tr ' ' '[')
    while IFS='|' read -r name record; do
      printf '#!/system/bin/sh\necho '"'"'{"result": 0, "record": %s}'"'"'\n' "$record" > "$work/answer"
      verify "$tree" --probe "$work/answer"
      expect 1 "$name"
      grep -qx "oal-cpuinfo: verify: the probe's answer is not a record" "$work/err" ||
        fail "$name: $(head -c 300 "$work/err")"
      left_nothing "an answer with $name"
    done << EOF
a number|5
a text count|{"nr_clusters": "x", "is_big_little": 0, "clusters": []}
a cluster that is a number|{"nr_clusters": 1, "is_big_little": 0, "clusters": [7]}
a negative mask|{"nr_clusters": 1, "is_big_little": 0, "clusters": [{"cpumask": -1, "nr_cpus": 1, "nr_opps": 0, "opp_table": [], "capacity": 0}]}
a deep record|$deep
EOF
    # No base64 on the phone.
    FAKE_ADB_NO_BASE64=1 verify "$tree"
    expect 1 no base64
    grep -q "base64" "$work/err" || fail "no base64: $(cat "$work/err")"
    left_nothing "a phone without base64"
    ;;

  usage)
    tree=$devices/sample
    check() {
      local why=$1
      shift
      verify "$tree" "$@"
      expect 2 "$@"
      grep -q -- "$why" "$work/err" || fail "verify $*: '$(cat "$work/err")' does not say '$why'"
      [ "$invocations" = 0 ] || fail "verify $*: $invocations adb invocations"
    }
    : > "$work/count"
    set +e
    "${tool[@]}" verify > /dev/null 2> "$work/err"
    status=$?
    set -e
    expect 2 without --adb
    grep -q "verify needs --adb" "$work/err" || fail "without --adb: $(cat "$work/err")"
    mkdir "$work/empty" "$work/other" "$work/bad"
    check "no readable kit.json" --kit "$work/empty"
    echo '{"schema": "oal-cpuinfo/2"}' > "$work/other/kit.json"
    check "schema oal-cpuinfo-kit/1" --kit "$work/other"
    record='{"nr_clusters": 0, "is_big_little": 0, "clusters": []}'
    printf '{"schema": "oal-cpuinfo-kit/1", "expected": {"result": 0, "record": %s}, "entries": [{"kernel_path": "%s"}]}' \
      "$record" '/x\"; reboot; \"' > "$work/bad/kit.json"
    check "no entry of the library holds" --kit "$work/bad"
    echo '{"schema": 1}' > "$work/other/kit.json"
    check "is not a kit of schema oal-cpuinfo-kit/1" --kit "$work/other"
    # A kit's file that leads out of the kit, to a file of this machine: refused and named.
    path=/sys/devices/system/cpu/cputopo/nr_clusters
    mkdir -p "$work/linked/files${path%/*}"
    printf '{"schema": "oal-cpuinfo-kit/1", "expected": {"result": 0, "record": %s}, "entries": [{"kernel_path": "%s"}]}' \
      "$record" "$path" > "$work/linked/kit.json"
    echo host secret > "$work/secret"
    for target in "$work/secret" ../../../../../../.. /etc/shadow; do
      ln -sfn "$target" "$work/linked/files$path"
      check "$work/linked/files$path is a link that leaves the kit" --kit "$work/linked"
    done
    check "cannot read the probe" --probe "$work/none"
    check "is empty" --kit ""
    ;;
  *) fail "unknown mode $mode" ;;
esac
