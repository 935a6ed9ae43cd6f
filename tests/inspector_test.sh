#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The inspector against the device corpus and on bad input.
# usage: inspector_test.sh MODE DEVICES_DIR [DEVICE] -- TOOL...
#   golden DEVICE   explain --json equals DEVICE/expected.json, and the exit status its result
#   replay DEVICE   capture --root, then capture over the stand-in adb; explain on each copy
#                   gives DEVICE/expected.json
#   cases           bad roots, a refused DIR, adb failures, denied and folder entries, usage
set -euo pipefail
mode=$1 devices=$2
shift 2
device=
if [ "$1" != -- ]; then device=$1; shift; fi
shift
tool=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the tool, keeping its output, standard error and exit status.
run() {
  set +e
  "${tool[@]}" "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -e
}

expect_status() {
  [ "$status" = "$1" ] || fail "exit $status, expected $1: ${tool[*]} ${*:2}"$'\n'"$(cat "$work/err")"
}

explain_equals_golden() {
  local root=$1 what=$2
  run explain --json --root "$root"
  local want=1
  grep -q '^  "result": 0,$' "$devices/$device/expected.json" && want=0
  expect_status $want
  diff -u "$devices/$device/expected.json" "$work/out" > "$work/diff" ||
    fail "$what of $device differs from its expected.json:"$'\n'"$(head -40 "$work/diff")"
}

case $mode in
  golden)
    # From inside the corpus, so that a relative root is what is tried.
    cd "$devices"
    explain_equals_golden "$device" "explain"
    ;;
  replay)
    run capture "$work/local" --root "$devices/$device"
    expect_status 0
    explain_equals_golden "$work/local" "a capture"
    export PATH="$here/support:$PATH" FAKE_ADB_ROOT="$devices/$device" FAKE_ADB_SERIALS="phone1"
    run capture "$work/adb" --adb --serial phone1
    expect_status 0
    explain_equals_golden "$work/adb" "an adb capture"
    # Byte for byte, NUL bytes of device-tree strings included.
    while IFS=$'\t' read -r state path; do
      [ "$state" = copied ] || continue
      cmp -s "$devices/$device$path" "$work/adb$path" || fail "$path differs after adb capture"
      cmp -s "$devices/$device$path" "$work/local$path" || fail "$path differs after capture"
    done < "$work/adb/CAPTURE"
    ;;
  cases)
    sample=$devices/sample
    # Bad roots: exit 2, naming the root.
    for verb in show explain; do
      run $verb --root "$work/none"
      expect_status 2
      grep -q "$work/none does not exist" "$work/err" || fail "$verb: missing root not named"
      touch "$work/file"
      run $verb --root "$work/file"
      expect_status 2
      grep -q "$work/file is not a directory" "$work/err" || fail "$verb: file root not named"
    done
    run capture "$work/c0" --root "$work/none"
    expect_status 2
    [ ! -e "$work/c0" ] || fail "a refused capture made its folder"

    # A DIR that exists and is not empty is refused and left alone.
    mkdir "$work/full" && echo keep > "$work/full/keep"
    run capture "$work/full" --root "$sample"
    expect_status 2
    grep -q "exists and is not empty" "$work/err" || fail "non-empty DIR not refused in words"
    [ "$(ls "$work/full")" = keep ] || fail "a refused capture wrote into DIR"
    # An empty one is taken.
    mkdir "$work/empty"
    run capture "$work/empty" --root "$sample"
    expect_status 0

    # Folder entries and null table entries are listed, not copied; a folder stays a folder.
    run capture "$work/folder" --root "$devices/synth-cpuinfo-folder"
    expect_status 0
    grep -qx $'directory\t/proc/cpuinfo' "$work/folder/CAPTURE" || fail "folder not listed"
    [ -d "$work/folder/proc/cpuinfo" ] && [ -z "$(ls -A "$work/folder/proc/cpuinfo")" ] ||
      fail "a folder was copied, or not made"
    grep -qx $'null entry\tpath_cpu_freq_oppidx_table\\[0\\]\\[3\\]' "$work/folder/CAPTURE" ||
      fail "null entry not listed"
    ! find "$work" -name '*.partial' | grep -q . || fail "a half-written file was left"

    # adb: each failure is adb's own words and exit 1, and nothing is written.
    export PATH="$here/support:$PATH" FAKE_ADB_ROOT="$sample"
    FAKE_ADB_SERIALS="" run capture "$work/a1" --adb
    expect_status 1
    grep -q "no devices/emulators found" "$work/err" || fail "no device not reported"
    FAKE_ADB_SERIALS="p1 p2" run capture "$work/a2" --adb
    expect_status 1
    grep -q "more than one device" "$work/err" || fail "two devices not reported"
    FAKE_ADB_SERIALS="p1" run capture "$work/a3" --adb --serial p9
    expect_status 1
    grep -q "device 'p9' not found" "$work/err" || fail "unknown serial not reported"
    [ ! -e "$work/a1" ] && [ ! -e "$work/a2" ] && [ ! -e "$work/a3" ] || fail "adb failure wrote"
    # A file the phone's policy denies is listed as such, and explain on the copy says so.
    FAKE_ADB_SERIALS="p1" FAKE_ADB_DENY="/proc/cpuinfo" run capture "$work/a4" --adb
    expect_status 0
    grep -qx $'permission denied\t/proc/cpuinfo' "$work/a4/CAPTURE" || fail "denial not listed"
    [ ! -e "$work/a4/proc/cpuinfo" ] || fail "a denied file was written"
    grep -qx $'source: adb' "$work/a4/CAPTURE" || fail "source not listed"
    grep -q '^time: ' "$work/a4/CAPTURE" || fail "time not listed"
    run explain --root "$work/a4"
    grep -q "/proc/cpuinfo: not opened: missing (at capture: permission denied)" "$work/out" ||
      fail "explain does not say the capture was denied"$'\n'"$(cat "$work/out")"

    # Usage: wrong words exit 2 with what is wrong; --help works on every command.
    run --no-such-option
    expect_status 2
    grep -q "no-such-option" "$work/err" || fail "unknown option not named"
    run capture
    expect_status 2
    run capture "$work/x" --root "$sample" --adb
    expect_status 2
    run capture "$work/x" --serial s
    expect_status 2
    for verb in "" show explain capture paths; do
      run $verb --help
      expect_status 0
      grep -qi "usage" "$work/out" || fail "no help for '$verb'"
    done

    # paths: every library path once, then the context files.
    run paths
    expect_status 0
    [ "$(grep -c . "$work/out")" = "$(sort -u "$work/out" | grep -c .)" ] || fail "a path twice"
    for p in /sys/devices/system/cpu/cputopo/is_big_little /proc/cpufreq/cpufreq_oppidx \
             /proc/cpufreq/ZQ_CPU_DVFS_B/cpufreq_oppidx /proc/ppm/dump_cluster_3_dvfs_table \
             /sys/devices/system/cpu/cpu15/of_node/compatible /proc/cpuinfo \
             /sys/devices/system/cpu/possible /sys/devices/system/cpu/cpu15/cpufreq/cpuinfo_max_freq; do
      grep -qx "$p" "$work/out" || fail "paths lacks $p"
    done
    [ "$(grep -n -x /sys/devices/system/cpu/possible "$work/out" | cut -d: -f1)" -gt \
      "$(grep -n -x /proc/cpuinfo "$work/out" | cut -d: -f1)" ] || fail "context before library"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
