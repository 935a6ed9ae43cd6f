#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# verify over the stand-in phone (tools/standin-adb), whose /data/local/tmp is kept between
# invocations so that what verify leaves there shows.
# usage: verify_test.sh MODE DEVICES SOURCE_DIR PROBE CRASHES ENDS ANSWERS -- RUN... -- TOOL...
#   CRASHES and ENDS are probes that crash, and that kill the phone's shell; ANSWERS prints
#   what follows "OALANSWER" in its own file.
#   RUN is what runs a program of the build; the stand-in phone runs the probe natively, so
#   an emulated build skips (77).
#   plain     without a kit: the phone's result and record are the library's on the tree, in
#             at most 2 adb invocations, and nothing is left in /data/local/tmp; the domain
#             and folder it ran in are said, in the JSON and in the text
#   kit       with plan's kit: kit.json's expected record, matches true, 2 invocations; with
#             --probe the session alone; the same over a pty; a kit.json that differs is named
#             and exits 1
#   failures  a crashing probe, probes of each ELF machine against phones of each ABI, a
#             phone that goes away in the session, no phone, no probe for the ABI, a 32-bit
#             phone, no base64: each exits 1 in words that say so, and the next verify leaves
#             /data/local/tmp empty; an answer that is not a record, however deep, exits 1
#             saying so
#   usage     no --adb, a kit without kit.json or of another schema, a kit naming a path no
#             entry holds, a kit's file linked out of the kit, an unreadable --probe, a probe
#             that is no ELF program: exit 2
#             before any adb invocation
set -euo pipefail
mode=$1 devices=$2 source=$3 probe=$4 crashes=$5 ends=$6 answers=$7
shift 7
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
      grep -q '^    "ran_as": "u:r:shell:s0",$' "$work/out" || fail "$device: ran_as is not id -Z's"
      grep -q '^    "from": "/data/local/tmp/oal-verify\.[^"/]*",$' "$work/out" ||
        fail "$device: the folder is not said: $(grep '"from"' "$work/out")"
      grep -q '^    "codec_domain": "answered by the policy, not exercised",$' "$work/out" ||
        fail "$device: the codec's domain is not said to be the policy's answer"
      left_nothing "verify on $device"
    done
    # The text says the same, and a phone without id -Z says it did not say.
    verify "$devices/sample"
    expect 0 text
    grep -qx "the probe ran as u:r:shell:s0 from /data/local/tmp/oal-verify\.[^ /]*" "$work/out" ||
      fail "the text does not say where the probe ran:"$'\n'"$(cat "$work/out")"
    grep -q "^the codec's domain was not exercised: .*explain --domain" "$work/out" ||
      fail "the text does not say the codec's domain was not exercised"
    cp -r "$source/tools/standin-adb/phone" "$work/phone"
    rm "$work/phone/context"
    FAKE_ADB_PHONE=$work/phone verify "$devices/sample"
    expect 0 without id -Z
    grep -q "^the probe ran as a domain the phone did not say" "$work/out" ||
      fail "a phone without id -Z: $(cat "$work/out")"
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
    host_abi=$(case $(uname -m) in aarch64) echo arm64-v8a ;; *) uname -m ;; esac)
    FAKE_ADB_ABI=$'arm\xff' FAKE_ADB_ABILIST=$host_abi verify "$tree" --kit "$work/kit" \
      --probe "$probe" --json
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
    # A probe that crashes: the phone's words, exit 1, no folder.
    verify "$tree" --probe "$crashes"
    expect 1 crashing probe
    grep -q "the probe did not run on the phone (exit status 139)" "$work/err" ||
      fail "a crash is not told: $(cat "$work/err")"
    left_nothing "a crashing probe"
    # ELF headers against phones: a probe the phone cannot execute is said in one line after
    # the session alone, and the phone takes nothing; one of its own machine that is cut short
    # reaches it and fails there. The stand-in's ABI is this machine's unless FAKE_ADB_ABI says.
    own=$(od -An -j18 -N2 -tu2 "$probe" | tr -d ' ')
    own_class=$(od -An -j4 -N1 -tu1 "$probe" | tr -d ' ')
    while IFS='|' read -r name class machine env want words; do
      { printf '\177ELF'; printf "\\$(printf %o "$class")\001\001"; head -c 9 /dev/zero
        printf '\002\000'
        printf "\\$(printf %o $((machine % 256)))\\$(printf %o $((machine / 256)))"
        head -c 200 /dev/zero | tr '\0' 'x'; } > "$work/elf"
      : > "$work/count"
      env $env FAKE_ADB_ROOT=$tree "${tool[@]}" verify --adb --probe "$work/elf" \
        > "$work/out" 2> "$work/err" && status=0 || status=$?
      [ "$status" = "$want" ] || fail "$name: exits $status, not $want: $(cat "$work/err")"
      [ "$(wc -l < "$work/count")" = 1 ] || fail "$name: not the session alone"
      if [ -n "$words" ]; then
        [ "$(cat "$work/err")" = "oal-cpuinfo: verify: $words" ] ||
          fail "$name: '$(cat "$work/err")', not '$words'"
      else
        grep -q "the probe did not run on the phone (exit status 12[67])" "$work/err" ||
          fail "$name: not told in the phone's words: $(cat "$work/err")"
      fi
      left_nothing "$name"
    done <<EOF
X86_64OnArm64|2|62|FAKE_ADB_ABI=arm64-v8a|1|the probe is an x86-64 program; this phone is arm64-v8a
X86OnArm64|1|3|FAKE_ADB_ABI=arm64-v8a|1|the probe is an x86 program; this phone is arm64-v8a
Arm64On32Bit|2|183|FAKE_ADB_32BIT=1|1|the probe is an arm64 program; this phone is armeabi-v7a
RiscvOnArm64|2|243|FAKE_ADB_ABI=arm64-v8a|1|the probe is a riscv64 program; this phone is arm64-v8a
UnknownMachine|2|4660|FAKE_ADB_ABI=arm64-v8a|1|the probe is a 64-bit program for ELF machine 4660, which no Android ABI runs; this phone is arm64-v8a
CutOwnMachine|$own_class|$own||1|
EOF
    # The phone goes away in the session: the shell dies before the end. The folder stays, and
    # the next verify removes it.
    verify "$tree" --probe "$ends"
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
      # A probe of this machine that prints the answer appended to its own file.
      { cat "$answers"; printf '\nOALANSWER\n{"result": 0, "record": %s}\n' "$record"; } > "$work/answer"
      chmod +x "$work/answer"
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
    printf '#!/system/bin/sh\necho {}\n' > "$work/script"
    check "the probe $work/script is not an ELF program" --probe "$work/script"
    printf '\177ELF\002\001\001' > "$work/cut"
    check "is not an ELF program" --probe "$work/cut"
    check "is empty" --kit ""
    ;;
  *) fail "unknown mode $mode" ;;
esac
