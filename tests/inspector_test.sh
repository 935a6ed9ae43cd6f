#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The inspector against the device corpus, and on trees and folders that are bad input.
# usage: inspector_test.sh MODE DEVICES_DIR [DEVICE] -- TOOL...
#   golden DEVICE   explain --json equals DEVICE/expected.json, and the exit status its result
#   replay DEVICE   capture --root, then capture over the stand-in adb; explain on each copy
#                   gives DEVICE/expected.json
#   bad-roots       a missing root, a file and "" are refused, naming the root
#   refused-dir     a capture folder that is not empty is refused and left alone
#   empty-dir       an empty capture folder is taken
#   folder-entries  folders and null table entries are listed, not copied
#   adb-failures    no phone, two phones, an unknown serial: adb's words, nothing written
#   adb-denial      a file the phone refuses is listed so, and explain on the copy says so
#   adb-crlf        old adb's CR LF lines leave no CR in the list or the files
#   paths           every library path once, then the context files
#   fifo            a FIFO in a tree: show and explain refuse the tree, capture lists it
#   device          a character device, or a link to one: the same
#   links-out       links out of the tree: refused, and never followed by a capture
#   links-inside    links that stay in the tree, relative or absolute, work everywhere
#   sizes           a file over 1 MiB is listed too large and left out; smaller ones copy whole
#   unprivileged    as a user without privileges: a denied file, an unreadable root
#   large-cpuinfo   a 3 MB /proc/cpuinfo is explained as the query sees it
# Exits 77 when the machine cannot make what a case needs.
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
sample=$devices/sample
passwd_line=$(head -1 /etc/passwd)

# Runs the tool, keeping its output, standard error and exit status; a tree must never make
# it hang.
run() {
  set +e
  timeout 20 "${tool[@]}" "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -e
  [ "$status" != 124 ] || fail "hung: ${tool[*]} $*"
}

expect_status() {
  [ "$status" = "$1" ] || fail "exit $status, expected $1: ${tool[*]} ${*:2}"$'\n'"$(cat "$work/err")"
}

# Standard error holds this text.
expect_said() {
  grep -qF -- "$1" "$work/err" || fail "not said: $1"$'\n'"said: $(cat "$work/err")"
}

# DIR/CAPTURE lists path with this status.
expect_listed() {
  grep -qxF -- "$2"$'\t'"$3" "$1/CAPTURE" || fail "$3 not listed as $2 in $1/CAPTURE:"$'\n'"$(cat "$1/CAPTURE")"
}

# explain --json on ROOT gives DEVICE's golden. On a capture, whose JSON names the capture's
# source and time where the golden has null, SOURCE is the source it must name.
explain_equals_golden() {
  local root=$1 what=$2 source=${3:-}
  run explain --json --root "$root"
  local want=1
  grep -q '^  "result": 0,$' "$devices/$device/expected.json" && want=0
  expect_status $want
  if [ -n "$source" ]; then
    grep -qxF "    \"source\": \"$source\"," "$work/out" ||
      fail "$what of $device does not name its source $source"
    sed -i '/^  "capture": {$/,/^  },$/c\  "capture": null,' "$work/out"
  fi
  diff -u "$devices/$device/expected.json" "$work/out" > "$work/diff" ||
    fail "$what of $device differs from its expected.json:"$'\n'"$(head -40 "$work/diff")"
}

# A fresh copy of a corpus device at $work/NAME, links kept as links.
tree_of() {
  rm -rf "${work:?}/$2"
  cp -a "$devices/$1" "$work/$2"
  echo "$work/$2"
}

# Puts something else at a device path of a tree: replace TREE PATH COMMAND ARGS... runs
# COMMAND ARGS... TREE/PATH.
replace() {
  local tree=$1 path=$2
  shift 2
  rm -rf "${tree:?}$path"
  mkdir -p "$(dirname "$tree$path")"
  "$@" "$tree$path"
}

# show and explain refuse TREE, naming PATH and what it is; a capture lists PATH as STATUS and
# copies none of it.
refused_and_listed() {
  local tree=$1 path=$2 what=$3 listed=$4
  for verb in show explain; do
    run $verb --root "$tree"
    expect_status 2
    expect_said "oal-cpuinfo: --root $tree: $path is $what"
  done
  rm -rf "$work/copy"
  run capture "$work/copy" --root "$tree"
  expect_status 0
  expect_listed "$work/copy" "$listed" "$path"
  if [ -e "$work/copy$path" ] || [ -L "$work/copy$path" ]; then fail "$path was copied"; fi
}

# The status/path lines of a CAPTURE, without its source and time.
listed_paths() { grep $'\t' "$1/CAPTURE"; }

# Every copied file of a capture equals the same file of the source tree.
copies_equal() {
  local source=$1 copy=$2
  while IFS=$'\t' read -r state path; do
    [ "$state" = copied ] || continue
    cmp -s "$source$path" "$copy$path" || fail "$path differs after capture of $source"
  done < "$copy/CAPTURE"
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
    explain_equals_golden "$work/local" "a capture" "root $devices/$device"
    export PATH="$here/support:$PATH" FAKE_ADB_ROOT="$devices/$device" FAKE_ADB_SERIALS="phone1"
    run capture "$work/adb" --adb --serial phone1
    expect_status 0
    explain_equals_golden "$work/adb" "an adb capture" "adb, serial phone1"
    # Byte for byte, NUL bytes of device-tree strings included.
    while IFS=$'\t' read -r state path; do
      [ "$state" = copied ] || continue
      cmp -s "$devices/$device$path" "$work/adb$path" || fail "$path differs after adb capture"
      cmp -s "$devices/$device$path" "$work/local$path" || fail "$path differs after capture"
    done < "$work/adb/CAPTURE"
    ;;
  bad-roots)
    touch "$work/file"
    for verb in show explain; do
      run $verb --root "$work/none"
      expect_status 2
      expect_said "$work/none does not exist"
      run $verb --root "$work/file"
      expect_status 2
      expect_said "$work/file is not a directory"
      run $verb --root ""
      expect_status 2
      expect_said "oal-cpuinfo: --root is empty"
    done
    run capture "$work/c0" --root "$work/none"
    expect_status 2
    [ ! -e "$work/c0" ] || fail "a refused capture made its folder"
    ;;
  refused-dir)
    mkdir "$work/full" && echo keep > "$work/full/keep"
    run capture "$work/full" --root "$sample"
    expect_status 2
    expect_said "exists and is not empty"
    [ "$(ls "$work/full")" = keep ] || fail "a refused capture wrote into DIR"
    touch "$work/file"
    run capture "$work/file" --root "$sample"
    expect_status 2
    expect_said "is not a directory"
    ;;
  empty-dir)
    mkdir "$work/empty"
    run capture "$work/empty" --root "$sample"
    expect_status 0
    expect_listed "$work/empty" copied /proc/cpuinfo
    copies_equal "$sample" "$work/empty"
    ;;
  folder-entries)
    run capture "$work/folder" --root "$devices/synth-cpuinfo-folder"
    expect_status 0
    expect_listed "$work/folder" directory /proc/cpuinfo
    [ -d "$work/folder/proc/cpuinfo" ] || fail "a folder was not made in its place"
    [ -z "$(ls -A "$work/folder/proc/cpuinfo")" ] || fail "a folder was copied"
    expect_listed "$work/folder" "null entry" "path_cpu_freq_oppidx_table[0][3]"
    ! find "$work" -name '*.partial' | grep -q . || fail "a half-written file was left"
    ;;
  adb-failures)
    export PATH="$here/support:$PATH" FAKE_ADB_ROOT="$sample"
    for crlf in 0 1; do
      export FAKE_ADB_CRLF=$crlf
      FAKE_ADB_SERIALS="" run capture "$work/a1" --adb
      expect_status 1
      expect_said "no devices/emulators found"
      FAKE_ADB_SERIALS="p1 p2" run capture "$work/a2" --adb
      expect_status 1
      expect_said "more than one device"
      FAKE_ADB_SERIALS="p1" run capture "$work/a3" --adb --serial p9
      expect_status 1
      expect_said "device 'p9' not found"
      ! grep -q $'\r' "$work/err" || fail "adb's CR was passed on"
      for dir in a1 a2 a3; do [ ! -e "$work/$dir" ] || fail "adb failure wrote $dir"; done
    done
    ;;
  adb-denial)
    export PATH="$here/support:$PATH" FAKE_ADB_ROOT="$sample" FAKE_ADB_SERIALS="p1"
    FAKE_ADB_DENY="/proc/cpuinfo" run capture "$work/a4" --adb
    expect_status 0
    expect_listed "$work/a4" "permission denied" /proc/cpuinfo
    [ ! -e "$work/a4/proc/cpuinfo" ] || fail "a denied file was written"
    grep -qx 'source: adb' "$work/a4/CAPTURE" || fail "source not listed"
    grep -q '^time: ' "$work/a4/CAPTURE" || fail "time not listed"
    # The replay refuses it as the phone did: the library meets EACCES.
    run explain --root "$work/a4"
    grep -q "^  denied   /proc/cpuinfo: not opened: permission denied, as under an SELinux policy (at capture: permission denied)" "$work/out" ||
      fail "explain does not say the capture was denied"$'\n'"$(cat "$work/out")"
    run explain --json --root "$work/a4"
    grep -q '"error": "EACCES"' "$work/out" || fail "the replay did not refuse with EACCES"
    ;;
  adb-crlf)
    export PATH="$here/support:$PATH" FAKE_ADB_ROOT="$sample" FAKE_ADB_SERIALS="p1"
    FAKE_ADB_CRLF=1 FAKE_ADB_DENY="/sys/devices/system/cpu/cputopo/nr_clusters" \
      run capture "$work/crlf" --adb
    expect_status 0
    ! grep -rlq $'\r' "$work/crlf" || fail "a CR was kept in: $(grep -rl $'\r' "$work/crlf")"
    # The same list as without CR, statuses of denied and missing files included.
    FAKE_ADB_DENY="/sys/devices/system/cpu/cputopo/nr_clusters" run capture "$work/lf" --adb
    expect_status 0
    diff <(listed_paths "$work/lf") <(listed_paths "$work/crlf") ||
      fail "CR LF lines gave another list"
    expect_listed "$work/crlf" "permission denied" /sys/devices/system/cpu/cputopo/nr_clusters
    expect_listed "$work/crlf" copied /proc/cpuinfo
    copies_equal "$sample" "$work/crlf"
    ;;
  paths)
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
  fifo)
    # Nobody writes to these: a blocking open would wait for ever.
    for path in /sys/devices/system/cpu/cputopo/nr_clusters /proc/cpuinfo; do
      tree=$(tree_of sample fifo)
      replace "$tree" "$path" mkfifo
      refused_and_listed "$tree" "$path" "a FIFO" "not a regular file"
    done
    ;;
  device)
    tree=$(tree_of sample device)
    replace "$tree" /proc/cpuinfo ln -s /dev/zero
    refused_and_listed "$tree" /proc/cpuinfo "a link that leaves the tree (to /dev/zero)" \
      "link leaves the tree"
    # A device that reads without end: read, it would be listed too large.
    zero() { mknod -m 644 "$1" c 1 5 2> /dev/null; }
    if replace "$tree" /proc/cpuinfo zero; then
      refused_and_listed "$tree" /proc/cpuinfo "a character device" "not a regular file"
    else
      echo "mknod refused here: the device in the tree is not tried"
    fi
    ;;
  links-out)
    printf '2\noutside the tree\n' > "$work/outside"
    outside=$(realpath "$work/outside")
    nr_clusters=/sys/devices/system/cpu/cputopo/nr_clusters
    # device path|link target|where it leads
    cases=("/proc/cpuinfo|/etc/passwd|/etc/passwd"
           "$nr_clusters|../../../../../../outside|$outside"
           "/sys/devices/system/cpu/possible|../../../../../../../../../../../../../etc/passwd|/etc/passwd")
    for c in "${cases[@]}"; do
      IFS='|' read -r path target leads <<< "$c"
      tree=$(tree_of sample links-out)
      replace "$tree" "$path" ln -s "$target"
      refused_and_listed "$tree" "$path" "a link that leaves the tree (to $leads)" \
        "link leaves the tree"
    done
    # All of them at once: the copy holds nothing from outside.
    tree=$(tree_of sample links-out)
    for c in "${cases[@]}"; do
      IFS='|' read -r path target leads <<< "$c"
      replace "$tree" "$path" ln -s "$target"
    done
    rm -rf "$work/copy"
    run capture "$work/copy" --root "$tree"
    expect_status 0
    for c in "${cases[@]}"; do
      IFS='|' read -r path target leads <<< "$c"
      expect_listed "$work/copy" "link leaves the tree" "$path"
    done
    ! grep -rqF -e "$passwd_line" -e "outside the tree" "$work/copy" ||
      fail "the copy holds text from outside the tree"
    [ -z "$(find "$work/copy" -type l)" ] || fail "the copy holds links"
    ;;
  links-inside)
    device=synth-device-tree
    tree=$(tree_of $device linked)
    cpus=$tree/sys/devices/system/cpu
    # An absolute link that names a place inside, through the tree's real path; a relative
    # one that climbs out of the tree and comes back into it; a topology file behind a link.
    ln -sfn "$(realpath "$tree")/sys/firmware/devicetree/base/cpus/cpu@400" "$cpus/cpu4/of_node"
    ln -sfn "../../../../../../linked/sys/firmware/devicetree/base/cpus/cpu@500" \
      "$cpus/cpu5/of_node"
    mv "$cpus/cputopo/nr_clusters" "$tree/nr_clusters"
    ln -s ../../../../../nr_clusters "$cpus/cputopo/nr_clusters"
    # Through a root that is itself a link.
    ln -s "$tree" "$work/alias"
    for root in "$tree" "$work/alias"; do
      explain_equals_golden "$root" "explain through links"
      run show --root "$root"
      expect_status 0
    done
    run capture "$work/copy" --root "$work/alias"
    expect_status 0
    run capture "$work/plain" --root "$devices/$device"
    expect_status 0
    diff <(listed_paths "$work/plain") <(listed_paths "$work/copy") ||
      fail "a capture through links lists other statuses"
    expect_listed "$work/copy" copied /sys/devices/system/cpu/cpu4/of_node/compatible
    expect_listed "$work/copy" copied /sys/devices/system/cpu/cputopo/nr_clusters
    copies_equal "$devices/$device" "$work/copy"
    ;;
  sizes)
    tree=$(tree_of sample sizes)
    cpus=/sys/devices/system/cpu
    bash "$here/inspector/padded_cpuinfo.sh" "$sample/proc/cpuinfo" $((2 * 1024 * 1024)) \
      > "$work/big"
    mv "$work/big" "$tree/proc/cpuinfo"
    # Any byte values, so nothing is taken for text: 10 KiB, and exactly the 1 MiB cap.
    mkdir -p "$tree$cpus/cpu0" "$tree$cpus/cpu1"
    head -c 10240 /dev/urandom > "$tree$cpus/cpu0/cpu_capacity"
    head -c $((1024 * 1024)) /dev/urandom > "$tree$cpus/cpu1/cpu_capacity"
    run capture "$work/copy" --root "$tree"
    expect_status 0
    expect_listed "$work/copy" "too large" /proc/cpuinfo
    [ ! -e "$work/copy/proc/cpuinfo" ] || fail "a file over the cap was copied"
    for cpu in cpu0 cpu1; do
      expect_listed "$work/copy" copied "$cpus/$cpu/cpu_capacity"
      cmp "$tree$cpus/$cpu/cpu_capacity" "$work/copy$cpus/$cpu/cpu_capacity" ||
        fail "$cpus/$cpu/cpu_capacity was not copied whole"
    done
    # The library finds no cpuinfo in the copy, and explain says why.
    run explain --root "$work/copy"
    expect_status 1
    grep -qF "(at capture: too large)" "$work/out" ||
      fail "explain does not say the file was too large"$'\n'"$(cat "$work/out")"
    ;;
  unprivileged)
    as_user=(bwrap --bind / / --dev /dev --unshare-user --uid 2000 --gid 2000)
    if ! "${as_user[@]}" true 2> /dev/null; then
      echo "bwrap cannot make a user namespace here"
      exit 77
    fi
    tool=("${as_user[@]}" "${tool[@]}")
    chmod 755 "$work"
    tree=$(tree_of sample denied)
    chmod 000 "$tree/proc/cpuinfo"
    mkdir -m 777 "$work/out-dir"
    run capture "$work/out-dir/copy" --root "$tree"
    expect_status 0
    expect_listed "$work/out-dir/copy" "permission denied" /proc/cpuinfo
    [ ! -e "$work/out-dir/copy/proc/cpuinfo" ] || fail "a denied file was written"
    mkdir -m 000 "$work/locked"
    for verb in show explain; do
      run $verb --root "$work/locked"
      expect_status 2
      expect_said "--root $work/locked cannot be read"
    done
    ;;
  large-cpuinfo)
    tree=$(tree_of sample large)
    bash "$here/inspector/padded_cpuinfo.sh" "$sample/proc/cpuinfo" 3000000 > "$work/big"
    mv "$work/big" "$tree/proc/cpuinfo"
    run explain --json --root "$sample"
    want=$status
    grep '^  "result":' "$work/out" > "$work/want"
    run explain --json --root "$tree"
    expect_status "$want"
    grep '^  "result":' "$work/out" | cmp -s - "$work/want" || fail "the result is not the query's"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
