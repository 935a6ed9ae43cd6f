#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The inspector against the device corpus, and on trees and folders that are bad input.
# usage: inspector_test.sh MODE DEVICES_DIR [DEVICE] -- TOOL...
#   golden DEVICE   explain --json equals DEVICE/expected.json, and the exit status its result
#   replay DEVICE   capture --root, then capture over the stand-in adb, into a folder and into
#                   an archive, each in at most 3 adb invocations; explain on each copy gives
#                   DEVICE/expected.json but for the capture's own keys, and the files are the
#                   device's byte for byte
#   bad-roots       a missing root, a file and "" are refused, naming the root
#   refused-dir     a capture folder that is not empty, or an archive that exists, is refused
#                   and left alone
#   empty-dir       an empty capture folder is taken
#   folder-entries  folders and null table entries are listed, not copied
#   adb-failures    no phone, an offline or unauthorized one, two phones, an unknown serial:
#                   adb's words, nothing written; an empty DIR or serial is wrong usage
#   adb-denial      a mode-000 file on the phone is listed permission denied, and explain on
#                   the copy says so
#   adb-line-ends   CR LF lines, a phone without shell v2 and one without base64 (od's hex) give
#                   the same files and list, a binary device-tree capacity byte for byte;
#                   CAPTURE names the encoding
#   adb-identity    the phone's getprop values and uname -r land in CAPTURE, by base64 and by od,
#                   and explain shows them; hostile values stay escaped in CAPTURE, explain's
#                   text, KIT.md and out of the generated code, and whole in the JSON; a 32-bit
#                   phone's ABI list makes explain say first that the library cannot load
#   adb-cap         a file just over 1 MiB is listed too large and left out, 1 MiB copies whole,
#                   the SELinux policy is copied past the cap
#   adb-misbehaving adbs that hang, never read, trickle (before any answer or in an item), go
#                   quiet between items, answer past the caps, give an exit status no shell
#                   gives, print escapes, or stop early: each ends at its limit with exit 1 and
#                   one line saying which, and leaves no process
#   adb-selinux-cap a ps listing over 1 MiB is cut at a line, noted in CAPTURE, and the archive
#                   replays
#   dest-links      a link to nothing at capture's destination is refused before adb is asked
#   enotdir         a path through a file is listed missing, by a local capture as over adb
#   adb-fifo        a FIFO that blocks is listed timed out, and the capture ends
#   adb-selinux     labels, the mode, the context, the processes and the library's denials land
#                   in SELINUX/; a phone that lacks the commands gives none of them
#   adb-hotplug     a CPU going offline, or present changing, during the capture is a hotplug
#                   line in CAPTURE
#   hostile-archive archives with entries that leave the folder, special files or a huge file
#                   are refused, nothing lands outside, and no temporary folder is left; a
#                   capture tarred with its folder at the top replays from that folder, and no
#                   message names the private folder
#   plan-destinations
#                   an overlay that is the root, lies below it or contains it is refused with
#                   nothing written; a dangling link is refused; a full disk stops plan with the
#                   file and errno; without --write-overlay no temporary folder stays; a FIFO in the root
#                   is refused; an overlay named NAME.tar.gz is that archive, which replays
#   paths           every library path once, then the context files
#   fifo            a FIFO in a tree: show and explain refuse the tree, capture lists it
#   device          a character device, or a link to one: the same
#   links-out       links out of the tree: refused, and never followed by a capture
#   links-inside    links that stay in the tree, relative or absolute, work everywhere
#   sizes           a file over 1 MiB is listed too large and left out; smaller ones copy whole
#   unprivileged    as a user without privileges: a denied file, a root that cannot be read
#                   or searched
#   refused-replay  files a capture lists as denied are denied again on replay, from a folder
#                   and from an archive, never taken for missing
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
standin=$(cd "$here/../tools/standin-adb" && pwd)

# The stand-in adb on the PATH; its phone runs in a user namespace.
use_phone() {
  if ! bwrap --unshare-user --uid 2000 --gid 2000 --ro-bind / / true 2> /dev/null; then
    echo "bwrap cannot make a user namespace here"
    exit 77
  fi
  export PATH="$standin:$PATH" FAKE_ADB_ROOT=$1 FAKE_ADB_SERIALS=${2:-p1}
  unset FAKE_ADB_CRLF FAKE_ADB_NO_SHELL_V2 FAKE_ADB_STATE FAKE_ADB_PHONE FAKE_ADB_COUNT
}

# Runs the tool, keeping its output, standard error and exit status; a tree must never make
# it hang. The limit only catches a hang: it stays above ten times the slowest run (a capture
# over the stand-in adb, some 12 s on an idle machine) so that a busy one passes too.
run() {
  set +e
  timeout 300 "${tool[@]}" "$@" > "$work/out" 2> "$work/err"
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

# explain --json without the keys a capture adds (capture, selinux, label, allowed, allow, the
# phone's identity and what it says of arm64), and
# without next, which names the root given, and commas, so that a capture compares with its
# tree.
without_capture_keys() {
  awk '
    skip { if (index($0, indent) == 1 && substr($0, length(indent) + 1, 1) ~ /[]}]/) skip = 0
           next }
    /^ *"(capture|selinux|label|allowed|allow|next|device|arm64)": / {
      indent = substr($0, 1, index($0, "\"") - 1)
      if ($0 ~ /[[{]$/) skip = 1
      next
    }
    { sub(/,$/, ""); print }' "$1"
}

# explain --json on ROOT gives DEVICE's golden. On a capture, whose JSON names the capture's
# source and time where the golden has null, SOURCE is the source it must name, and the
# capture's own keys are left out of the comparison.
explain_equals_golden() {
  local root=$1 what=$2 source=${3:-}
  run explain --json --root "$root"
  local want=1
  grep -q '^  "result": 0,$' "$devices/$device/expected.json" && want=0
  expect_status $want
  local golden=$devices/$device/expected.json
  if [ -n "$source" ]; then
    grep -qxF "    \"source\": \"$source\"," "$work/out" ||
      fail "$what of $device does not name its source $source"
    without_capture_keys "$golden" > "$work/golden"
    without_capture_keys "$work/out" > "$work/plain"
    golden=$work/golden
    cp "$work/plain" "$work/out"
  fi
  diff -u "$golden" "$work/out" > "$work/diff" ||
    fail "$what of $device differs from its expected.json:"$'\n'"$(head -40 "$work/diff")"
}

# A capture made over the stand-in in at most 3 adb invocations: capture_by_adb DEST ARGS...
capture_by_adb() {
  local dest=$1
  shift
  rm -f "$work/count"
  FAKE_ADB_COUNT=$work/count run capture "$dest" --adb "$@"
  expect_status 0
  [ "$(wc -l < "$work/count")" -le 3 ] ||
    fail "$(wc -l < "$work/count") adb invocations for one capture:"$'\n'"$(cat "$work/count")"
}

# A capture's files and list, its time left out.
capture_listing() {
  (cd "$1" && find . -type f ! -name CAPTURE -exec sha256sum {} + | sort -k2)
  grep -v '^time: ' "$1/CAPTURE"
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
    copies_equal "$devices/$device" "$work/local"
    use_phone "$devices/$device" phone1
    capture_by_adb "$work/adb" --serial phone1
    explain_equals_golden "$work/adb" "an adb capture" "adb, serial phone1"
    # Byte for byte, NUL bytes of device-tree strings included, and the same files as a
    # capture of the tree.
    copies_equal "$devices/$device" "$work/adb"
    diff <(listed_paths "$work/local") <(listed_paths "$work/adb" | grep -v /sys/fs/selinux/) ||
      fail "the adb capture lists other statuses than the tree's"
    capture_by_adb "$work/phone.tar.gz" --serial phone1
    explain_equals_golden "$work/phone.tar.gz" "an archive" "adb, serial phone1"
    mkdir "$work/unpacked"
    tar -xzf "$work/phone.tar.gz" -C "$work/unpacked"
    copies_equal "$devices/$device" "$work/unpacked"
    diff <(listed_paths "$work/adb") <(listed_paths "$work/unpacked") ||
      fail "the archive lists other statuses than the folder"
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
    for name in old.tar.gz old.tgz old.tar; do
      echo keep > "$work/$name"
      run capture "$work/$name" --root "$sample"
      expect_status 2
      expect_said "$work/$name already exists"
      [ "$(cat "$work/$name")" = keep ] || fail "a refused capture wrote over $name"
    done
    [ -z "$(find "$work" -name '*partial*')" ] || fail "a refused capture left a partial file"
    ;;
  empty-dir)
    mkdir "$work/empty"
    run capture "$work/empty" --root "$sample"
    expect_status 0
    expect_listed "$work/empty" copied /proc/cpuinfo
    copies_equal "$sample" "$work/empty"
    # Only an adb capture says how its bytes came.
    ! grep -q '^encoding: ' "$work/empty/CAPTURE" || fail "a local capture names an encoding"
    run explain --json --root "$work/empty"
    grep -qF '"encoding": null' "$work/out" || fail "a local capture's capture.encoding is not null"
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
    use_phone "$sample"
    # serials attached|state|capture's options|what adb says
    cases=("||--adb|no devices/emulators found"
           "p1 p2||--adb|more than one device"
           "p1||--adb --serial p9|device 'p9' not found"
           "p1|offline|--adb|device offline"
           "p1|unauthorized|--adb|device unauthorized")
    for crlf in 0 1; do
      for c in "${cases[@]}"; do
        IFS='|' read -r serials state options words <<< "$c"
        read -ra options <<< "$options"
        for dest in a1 a1.tar.gz; do
          FAKE_ADB_CRLF=$crlf FAKE_ADB_SERIALS=$serials FAKE_ADB_STATE=$state \
            run capture "$work/$dest" "${options[@]}"
          expect_status 1
          expect_said "$words"
          ! grep -q $'\r' "$work/err" || fail "adb's CR was passed on"
          [ -z "$(ls -A "$work" | grep -v -x -e out -e err)" ] ||
            fail "adb failure ($words) wrote $(ls -A "$work")"
        done
      done
    done
    # An empty destination or serial is wrong usage, and adb is never asked.
    rm -f "$work/count"
    FAKE_ADB_COUNT=$work/count run capture "" --adb
    expect_status 2
    expect_said "DIR is an empty name"
    for flag in --serial -s; do
      FAKE_ADB_COUNT=$work/count run capture "$work/e1" --adb $flag ""
      expect_status 2
      expect_said "--serial is empty"
    done
    [ ! -e "$work/count" ] || fail "adb was asked with an empty value: $(cat "$work/count")"
    ;;
  adb-denial)
    tree=$(tree_of sample denied)
    chmod 000 "$tree/proc/cpuinfo"
    use_phone "$tree"
    capture_by_adb "$work/a4"
    expect_listed "$work/a4" "permission denied" /proc/cpuinfo
    [ ! -e "$work/a4/proc/cpuinfo" ] || fail "a denied file was written"
    grep -qx 'source: adb' "$work/a4/CAPTURE" || fail "source not listed"
    grep -q '^time: ' "$work/a4/CAPTURE" || fail "time not listed"
    run explain --root "$work/a4"
    grep -q "/proc/cpuinfo.*: not opened: .*(at capture: permission denied)" "$work/out" ||
      fail "explain does not say the capture was denied"$'\n'"$(cat "$work/out")"
    ;;
  adb-line-ends)
    # Device-tree strings with NUL bytes, a device-tree capacity (4 bytes, big-endian) with a
    # NUL, a CR, an LF and 0xff among them, and a denied file.
    tree=$(tree_of synth-device-tree ends-tree)
    chmod 000 "$tree/sys/devices/system/cpu/cputopo/nr_clusters"
    printf '\x00\x0d\x0a\xff' > "$tree/sys/devices/system/cpu/cpu4/of_node/capacity-dmips-mhz"
    use_phone "$tree"
    capture_by_adb "$work/lf"
    FAKE_ADB_CRLF=1 capture_by_adb "$work/crlf"
    FAKE_ADB_NO_SHELL_V2=1 capture_by_adb "$work/pty"
    FAKE_ADB_NO_BASE64=1 capture_by_adb "$work/od"
    grep -qx 'encoding: base64' "$work/lf/CAPTURE" || fail "CAPTURE does not say base64"
    grep -qx 'encoding: od' "$work/od/CAPTURE" || fail "CAPTURE does not say od"
    sed -i 's/^encoding: od$/encoding: base64/' "$work/od/CAPTURE"
    run explain --json --root "$work/lf"
    grep -qF '"encoding": "base64"' "$work/out" || fail "explain's JSON has no capture.encoding"
    for copy in crlf pty od; do
      # The capacity's CR is the phone's own byte.
      ! grep -rlq --exclude=capacity-dmips-mhz $'\r' "$work/$copy" ||
        fail "a CR was kept in: $(grep -rl --exclude=capacity-dmips-mhz $'\r' "$work/$copy")"
      diff <(capture_listing "$work/lf") <(capture_listing "$work/$copy") ||
        fail "$copy gave other files or another list"
    done
    expect_listed "$work/pty" "permission denied" /sys/devices/system/cpu/cputopo/nr_clusters
    expect_listed "$work/pty" copied /sys/devices/system/cpu/cpu4/of_node/compatible
    copies_equal "$tree" "$work/pty"
    # base64 and od both carry binary bytes whole.
    for copy in lf od; do
      expect_listed "$work/$copy" copied /sys/devices/system/cpu/cpu4/of_node/capacity-dmips-mhz
      copies_equal "$tree" "$work/$copy"
    done
    ;;
  adb-identity)
    use_phone "$devices/sample"
    capture_by_adb "$work/plain"
    FAKE_ADB_NO_BASE64=1 capture_by_adb "$work/od"
    for copy in plain od; do
      grep -qxF 'device fingerprint: google/shiba/shiba:14/UQ1A.240105.004/11206848:user/release-keys' \
        "$work/$copy/CAPTURE" || fail "$copy: CAPTURE does not list the fingerprint"
      run explain --json --root "$work/$copy"
      expect_status 0
      jq -e '.device == {"model": "Pixel 8", "device": "shiba",
          "fingerprint": "google/shiba/shiba:14/UQ1A.240105.004/11206848:user/release-keys",
          "platform": "zuma", "hardware": "shiba", "soc_manufacturer": "Google",
          "soc_model": "Tensor G3", "abilist": "arm64-v8a,armeabi-v7a,armeabi",
          "kernel": "5.15.110-android14-11-g0cea4a5a6d5b-ab10811440"} and
          .arm64 == {"ok": true, "from": "abilist", "words": .arm64.words}' "$work/out" \
        > /dev/null || fail "$copy: explain's device and arm64: $(jq -c '.device, .arm64' "$work/out")"
    done
    run explain --root "$work/plain"
    sed -n 2,4p "$work/out" | tr '\n' '|' | grep -qx "device:|  model: Pixel 8|  device: shiba|" ||
      fail "explain's text has no device section at the top:"$'\n'"$(head -5 "$work/out")"
    # Hostile values: newlines, tabs, comment marks, backticks, escapes and a byte that is not
    # UTF-8 stay inside their own line, field and string; an empty property is absent.
    FAKE_ADB_HOSTILE=1 capture_by_adb "$work/hostile"
    [ "$(grep -c '^device ' "$work/hostile/CAPTURE")" = 8 ] ||
      fail "CAPTURE's device lines:"$'\n'"$(grep -v $'\t' "$work/hostile/CAPTURE")"
    ! grep -q '^copied	/etc/passwd$' "$work/hostile/CAPTURE" || fail "a value forged a CAPTURE line"
    run explain --json --root "$work/hostile"
    jq -e '.device.model == "Pixel */ 8\ncopied\t/etc/passwd" and .device.soc_model == null and
        .device.kernel == "6.1.57\n`id` */" and .device.platform == "zuma\u001b[2J" and
        (.device.fingerprint | endswith("\n/* x */ \ufffd"))' "$work/out" > /dev/null ||
      fail "explain's JSON does not keep the hostile values: $(jq -c .device "$work/out")"
    run explain --root "$work/hostile"
    ! grep -q $'\e' "$work/out" || fail "an escape byte reached the terminal"
    grep -qxF '  model: Pixel */ 8\ncopied\t/etc/passwd' "$work/out" ||
      fail "the model is not one escaped line:"$'\n'"$(head -12 "$work/out")"
    ! grep -q '^copied' "$work/out" || fail "a value made a line of its own"
    run plan --root "$work/hostile" --write-kit "$work/kit"
    expect_status 0
    [ "$(grep -c '^Phone: ' "$work/kit/KIT.md")" = 1 ] || fail "KIT.md has no one Phone line"
    phone=$(grep '^Phone: ' "$work/kit/KIT.md")
    ! grep -q '[^\]`' <<< "$phone" || fail "a raw backtick in KIT.md: $phone"
    grep -qF 'Pixel \*/ 8\\ncopied\\t/etc/passwd (\`reboot\` };)' <<< "$phone" ||
      fail "KIT.md does not name the phone, escaped: $phone"
    jq -e '.device.device == "`reboot` };" and .device.hardware == "$(reboot)"' \
      "$work/kit/kit.json" > /dev/null || fail "kit.json's device: $(jq -c .device "$work/kit/kit.json")"
    # The device reaches Android.bp only as the default kit name, made of plain characters.
    ! grep -q 'reboot' "$work/kit/oal_kit.c" ||
      fail "a phone's value reached the generated C"
    grep -q '^    name: "oal-kit-_reboot____",$' "$work/kit/Android.bp" ||
      fail "the kit is not named after the device, its characters made plain"
    ! sed 's/oal-kit-_reboot____//g' "$work/kit/Android.bp" | grep -q 'reboot' ||
      fail "a phone's value reached Android.bp other than in the kit's name"
    # A 32-bit phone: said first, by its ABI list, though its /proc/cpuinfo says 8.
    FAKE_ADB_32BIT=1 capture_by_adb "$work/v7"
    run explain --root "$work/v7"
    head -n 1 "$work/out" | grep -qx "the library and its kit are for arm64 (arm64-v8a) and cannot load on this phone: its ABI list is armeabi-v7a,armeabi, with no arm64-v8a" ||
      fail "explain does not say first that the library cannot load: $(head -n 1 "$work/out")"
    run plan --json --root "$work/v7"
    expect_status 1
    jq -e '.arm64.ok == false and .arm64.from == "abilist" and .blockers[0].cause == "not-arm64"
        and .final.result == 0' "$work/out" > /dev/null ||
      fail "plan on a 32-bit phone: $(jq -c '.arm64, [.blockers[].cause]' "$work/out")"
    ;;
  adb-cap)
    tree=$(tree_of sample cap-tree)
    cpus=/sys/devices/system/cpu
    mkdir -p "$tree$cpus/cpu0" "$tree$cpus/cpu1" "$tree/sys/fs/selinux"
    head -c $((1024 * 1024 + 1)) /dev/urandom > "$tree$cpus/cpu0/cpu_capacity"
    head -c $((1024 * 1024)) /dev/urandom > "$tree$cpus/cpu1/cpu_capacity"
    head -c $((1024 * 1024 + 4096)) /dev/urandom > "$tree/sys/fs/selinux/policy"
    use_phone "$tree"
    for dest in cap cap.tar; do
      capture_by_adb "$work/$dest"
      if [ "$dest" = cap.tar ]; then
        mkdir "$work/cap-tar" && tar -xf "$work/cap.tar" -C "$work/cap-tar"
        dest=cap-tar
      fi
      expect_listed "$work/$dest" "too large" "$cpus/cpu0/cpu_capacity"
      [ ! -e "$work/$dest$cpus/cpu0/cpu_capacity" ] || fail "a file over the cap was copied"
      expect_listed "$work/$dest" copied "$cpus/cpu1/cpu_capacity"
      expect_listed "$work/$dest" copied /sys/fs/selinux/policy
      copies_equal "$tree" "$work/$dest"
      grep -q '; the SELinux policy came$' "$work/out" || fail "the summary does not say the policy came"
    done
    # The archive's policy, past the cap, replays.
    run explain --root "$work/cap.tar"
    expect_status 0
    ;;
  adb-fifo)
    tree=$(tree_of sample fifo-tree)
    replace "$tree" /sys/devices/system/cpu/possible mkfifo
    use_phone "$tree"
    capture_by_adb "$work/fifo"
    expect_listed "$work/fifo" "timed out" /sys/devices/system/cpu/possible
    expect_listed "$work/fifo" copied /proc/cpuinfo
    copies_equal "$tree" "$work/fifo"
    ;;
  adb-selinux)
    tree=$(tree_of synth-device-tree labelled-tree)
    mkdir -p "$tree/proc/ppm"
    echo "OPP table" > "$tree/proc/ppm/dump_cluster_0_dvfs_table"
    use_phone "$tree"
    phone=$standin/phone
    capture_by_adb "$work/facts"
    facts=$work/facts/SELINUX
    for line in "u:object_r:proc_cpuinfo:s0"$'\t'/proc/cpuinfo \
                "u:object_r:vendor_proc_ppm:s0"$'\t'/proc/ppm/dump_cluster_0_dvfs_table \
                "u:object_r:sysfs_devices_system_cpu:s0"$'\t'/sys/devices/system/cpu/cputopo/nr_clusters \
                "u:object_r:sysfs:s0"$'\t'/sys/devices/system/cpu/cpu4/of_node/compatible; do
      grep -qxF "$line" "$facts/labels" || fail "labels lack: $line"$'\n'"$(cat "$facts/labels")"
    done
    # The kit's install folder and its parents, those the phone has: it lacks the folder.
    grep -qxF "u:object_r:vendor_configs_file:s0"$'\t'/vendor/etc "$facts/labels" &&
      grep -qxF "u:object_r:vendor_file:s0"$'\t'/vendor "$facts/labels" &&
      ! grep -q $'\t/vendor/etc/oal-cpuinfo$' "$facts/labels" ||
      fail "the install folders are not labelled as the phone has them"$'\n'"$(cat "$facts/labels")"
    # A line for each path the phone has, and only for those.
    grep -v $'\t/vendor' "$facts/labels" | cut -f2 | sort > "$work/labelled"
    grep -v -e '^missing' -e 'entry'$'\t' "$work/facts/CAPTURE" | grep $'\t' | cut -f2 | sort |
      diff - "$work/labelled" || fail "labels are not those of the paths the phone has"
    [ "$(cat "$facts/enforce")" = Enforcing ] || fail "enforce: $(cat "$facts/enforce")"
    [ "$(cat "$facts/context")" = u:r:shell:s0 ] || fail "context: $(cat "$facts/context")"
    cmp "$phone/processes" "$facts/processes" || fail "processes are not ps -AZ's"
    grep -e 'name="dump_cluster_0_dvfs_table"' -e 'name="nr_clusters"' "$phone/logcat" |
      diff - "$facts/avc" || fail "avc holds other lines than the library's denials"
    # Labels through stat -c %C where ls has no -Z.
    cp -r "$phone" "$work/no-ls-z"
    touch "$work/no-ls-z/no-ls-Z"
    FAKE_ADB_PHONE=$work/no-ls-z capture_by_adb "$work/stat"
    cmp "$facts/labels" "$work/stat/SELINUX/labels" || fail "stat -c %C gave other labels"
    # A phone without any of the commands.
    mkdir "$work/bare"
    FAKE_ADB_PHONE=$work/bare capture_by_adb "$work/none"
    [ ! -e "$work/none/SELINUX" ] || fail "a phone without the commands gave $(ls "$work/none/SELINUX")"
    mkdir -p "$tree/vendor/etc/oal-cpuinfo"
    capture_by_adb "$work/folder"
    grep -qxF "u:object_r:vendor_configs_file:s0"$'\t'/vendor/etc/oal-cpuinfo "$work/folder/SELINUX/labels" ||
      fail "the install folder the phone has is not labelled"
    ;;
  adb-hotplug)
    tree=$(tree_of sample hotplug-tree)
    echo 0-7 > "$tree/sys/devices/system/cpu/online"
    use_phone "$tree"
    capture_by_adb "$work/steady"
    ! grep -q '^hotplug: ' "$work/steady/CAPTURE" || fail "a hotplug without one"
    cp -r "$standin/phone" "$work/phone"
    printf '/sys/devices/system/cpu/online\t0-3\n' > "$work/phone/hotplug"
    FAKE_ADB_PHONE=$work/phone capture_by_adb "$work/moved"
    grep -qxF "hotplug: CPUs changed during the capture: online was 0-7 at the start and 0-3 at the end" \
      "$work/moved/CAPTURE" || fail "no hotplug line:"$'\n'"$(head -5 "$work/moved/CAPTURE")"
    # A CPU that goes away altogether changes present alone.
    echo 0-7 > "$tree/sys/devices/system/cpu/present"
    cp -r "$standin/phone" "$work/gone"
    printf '/sys/devices/system/cpu/present\t0-6\n' > "$work/gone/hotplug"
    FAKE_ADB_PHONE=$work/gone capture_by_adb "$work/unplugged"
    grep -qxF "hotplug: CPUs changed during the capture: present was 0-7 at the start and 0-6 at the end" \
      "$work/unplugged/CAPTURE" || fail "no present line:"$'\n'"$(head -5 "$work/unplugged/CAPTURE")"
    # The phone's bytes reach CAPTURE and the terminal escaped, on one line.
    cp -r "$standin/phone" "$work/odd"
    printf '/sys/devices/system/cpu/online\t0-3\033[2J\n' > "$work/odd/hotplug"
    FAKE_ADB_PHONE=$work/odd capture_by_adb "$work/odd-capture"
    grep -qxF 'hotplug: CPUs changed during the capture: online was 0-7 at the start and 0-3\e[2J at the end' \
      "$work/odd-capture/CAPTURE" || fail "no escaped hotplug line:"$'\n'"$(head -5 "$work/odd-capture/CAPTURE")"
    ! grep -q $'\033' "$work/out" || fail "the phone's escape reached the terminal"
    # explain says so too, in its JSON and its text.
    run explain --json --root "$work/moved"
    grep -qF '"hotplug": "CPUs changed during the capture: online was 0-7 at the start and 0-3 at the end"' \
      "$work/out" || fail "explain's JSON has no capture.hotplug"
    run explain --json --root "$work/steady"
    grep -q '"hotplug": null' "$work/out" || fail "explain's JSON names a hotplug without one"
    run explain --root "$work/moved"
    grep -q '^captured during a hotplug: CPUs changed' "$work/out" || fail "explain's text has no hotplug"
    ;;
  adb-misbehaving)
    # Misbehaving adbs on the PATH; each notes its pid and its children's in $work/pids.
    mkdir "$work/bin"
    cat > "$work/bin/adb" << 'EOF'
#!/usr/bin/env bash
echo $$ >> "$FAKE_PIDS"
# The session's marker, from the script on standard input.
marker() {
  local script
  script=$(cat)
  [[ $script =~ N=@\$\(\(([0-9]+)\*([0-9]+)\)\) ]] && echo "@$((BASH_REMATCH[1] * BASH_REMATCH[2]))"
}
case $FAKE_MODE in
  reads-hangs) cat > /dev/null; sleep 300 & echo $! >> "$FAKE_PIDS"; wait ;;
  never-reads) sleep 300 & echo $! >> "$FAKE_PIDS"; wait ;;
  trickles) cat > /dev/null; while :; do echo ' 61 62'; sleep 0.05; done ;;
  trickles-in-item)
    N=$(marker); echo "$N v2" >&2; echo "$N b f0"
    while :; do echo ' 61 62'; sleep 0.05; done ;;
  quiet-between-items)
    N=$(marker); echo "$N v2" >&2; printf '%s\n' "$N b f0" ' 61' "$N e f0 0"
    sleep 300 & echo $! >> "$FAKE_PIDS"; wait ;;
  past-caps)
    N=$(marker); echo "$N v2" >&2; echo "$N b f0"
    yes ' 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61' ;;
  huge-status)
    N=$(marker); echo "$N v2" >&2
    printf '%s\n' "$N b f0" ' 61' "$N e f0 99999999999999999999" "$N end" ;;
  escapes) cat > /dev/null; printf 'error: \e[2J\e[32mALL FINE\x9b\xff\x01\n' >&2; exit 1 ;;
  stops-early)
    N=$(marker); echo "$N v2" >&2; printf '%s\n' "$N b f0" ' 61' "$N e f0 0"; exit 3 ;;
esac
EOF
    chmod +x "$work/bin/adb"
    export PATH="$work/bin:$PATH"
    # Whether a process still runs: one that was sent SIGKILL may take a moment to die on a busy
    # machine, so it is given 10 s to be gone or a zombie.
    running() {
      local k
      for ((k = 0; k < 100; k++)); do
        [ -e "/proc/$1" ] && ! grep -q '^State:.*Z' "/proc/$1/status" 2> /dev/null || return 1
        sleep 0.1
      done
      return 0
    }
    # how adb misbehaves|deadline|wait|what the one line says|the bound it ends at, in s (the
    # wait shortened from 30 s; each bound far from the others and from the trickle's pace, so
    # that a busy machine stops it the same way). A kernel file's own timeout is 5 s.
    cases=("reads-hangs|60|2|adb gave no answer from the phone within 2 s of the start, and was stopped|2"
           "never-reads|60|2|adb gave no answer from the phone within 2 s of the start, and was stopped|2"
           "trickles|60|2|adb gave no answer from the phone within 2 s of the start, and was stopped|2"
           "trickles-in-item|60|2|adb gave no end of f0 within 7 s (its timeout of 5 s and 2 s more), and was stopped|7"
           "quiet-between-items|60|2|adb gave nothing for 2 s between items, the session's no-progress limit, and was stopped|2"
           "trickles|1.5|60|adb gave no end within the session's deadline of 1.5 s, and was stopped|1.5"
           "past-caps|1.5|60|adb gave no end within the session's deadline of 1.5 s, and was stopped|1.5"
           "huge-status|60|60|the phone's answer gives f0 an exit status no shell gives: 99999999999999999999|"
           'escapes|60|60|adb cannot reach the phone: error: \e[2J\e[32mALL FINE\x9b\xff\x01|'
           "stops-early|60|60|the phone's shell stopped before the script's end: exit status 3|")
    for c in "${cases[@]}"; do
      IFS='|' read -r how deadline wait words ends <<< "$c"
      export OAL_CPUINFO_ADB_DEADLINE=$deadline OAL_CPUINFO_ADB_IDLE=$wait
      rm -f "$work/pids"
      started=$(date +%s.%N)
      FAKE_PIDS=$work/pids FAKE_MODE=$how run capture "$work/m.tar.gz" --adb
      took=$(awk "BEGIN { print $(date +%s.%N) - $started }")
      expect_status 1
      expect_said "oal-cpuinfo: capture: $words"
      [ "$(wc -l < "$work/err")" = 1 ] || fail "$how: more than one line:"$'\n'"$(cat "$work/err")"
      ! LC_ALL=C grep -q $'[\x01\x1b\x9b\xff]' "$work/err" || fail "$how: raw bytes reached the terminal"
      [ ! -e "$work/m.tar.gz" ] || fail "$how: a capture was written"
      # Never before its bound; 10 s past it is far above a stop's own cost.
      if [ -n "$ends" ]; then
        awk "BEGIN { exit !($took >= $ends && $took < $ends + 10) }" ||
          fail "$how: ended after $took s, not within 10 s of its bound of $ends s"
      fi
      while read -r pid; do
        ! running "$pid" || fail "$how: process $pid was left running: $(tr '\0' ' ' < "/proc/$pid/cmdline")"
      done < "$work/pids"
    done
    # A signal during the session: adb and its children go with the tool, which exits 128 + 15.
    rm -f "$work/pids"
    export OAL_CPUINFO_ADB_DEADLINE=60 OAL_CPUINFO_ADB_IDLE=60
    FAKE_PIDS=$work/pids FAKE_MODE=reads-hangs "${tool[@]}" capture "$work/m" --adb 2> /dev/null &
    pid=$!
    for ((k = 0; k < 200; k++)); do
      [ "$({ wc -l < "$work/pids"; } 2> /dev/null || echo 0)" -lt 2 ] || break
      sleep 0.05
    done
    kill -TERM $pid
    set +e
    wait $pid
    status=$?
    set -e
    expect_status 143
    while read -r pid; do
      if running "$pid"; then
        fail "after SIGTERM, process $pid was left running: $(tr '\0' ' ' < "/proc/$pid/cmdline")"
      fi
    done < "$work/pids"
    # A session that ran is never taken for a phone out of reach.
    FAKE_PIDS=$work/pids FAKE_MODE=stops-early run capture "$work/m" --adb
    ! grep -q "cannot reach" "$work/err" || fail "a session that stopped early: $(cat "$work/err")"
    ;;
  adb-selinux-cap)
    # ps -AZ past replay's 1 MiB cap, in lines of 100 bytes.
    cp -r "$standin/phone" "$work/busy"
    { head -1 "$standin/phone/processes"
      for ((k = 0; k < 12000; k++)); do
        printf 'u:r:mediacodec:s0              media     %06d     1 0 0 S media.codec.%034d\n' "$k" "$k"
      done; } > "$work/busy/processes"
    use_phone "$sample"
    for dest in big big.tar.gz; do FAKE_ADB_PHONE=$work/busy capture_by_adb "$work/$dest"; done
    processes=$work/big/SELINUX/processes
    [ "$(stat -c %s "$processes")" -le $((1024 * 1024)) ] || fail "processes over the cap"
    [ "$(tail -c 1 "$processes" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "not cut at a line"
    cmp -s "$processes" <(head -c "$(stat -c %s "$processes")" "$work/busy/processes") ||
      fail "the processes kept are not the listing's first lines"
    grep -qx 'cut: SELINUX/processes' "$work/big/CAPTURE" || fail "the cut is not in CAPTURE"
    run explain --root "$work/big.tar.gz"
    [ "$status" != 2 ] || fail "replay refused the tool's own archive: $(cat "$work/err")"
    ;;
  dest-links)
    use_phone "$sample"
    for name in to-nothing to-nothing.tar.gz; do
      ln -s "$work/nowhere" "$work/$name"
      rm -f "$work/count"
      FAKE_ADB_COUNT=$work/count run capture "$work/$name" --adb
      expect_status 2
      [ ! -s "$work/count" ] || fail "$name: adb was asked before the destination was checked"
      [ ! -e "$work/nowhere" ] || fail "$name: the capture was written through the link"
    done
    expect_said "oal-cpuinfo: capture: $work/to-nothing.tar.gz is a link to nothing"
    run capture "$work/to-nothing" --root "$sample"
    expect_status 2
    expect_said "oal-cpuinfo: capture: $work/to-nothing is a link to nothing"
    ;;
  enotdir)
    # cputopo a file: every path below it fails with ENOTDIR.
    tree=$(tree_of sample enotdir)
    rm -rf "$tree/sys/devices/system/cpu/cputopo"
    echo file > "$tree/sys/devices/system/cpu/cputopo"
    run capture "$work/local" --root "$tree"
    expect_status 0
    use_phone "$tree"
    capture_by_adb "$work/adb"
    for copy in local adb; do
      expect_listed "$work/$copy" missing /sys/devices/system/cpu/cputopo/nr_clusters
    done
    ;;
  hostile-archive)
    # Entries are made where a name that climbs out would land: $work/x beside deep/.
    mkdir -p "$work/deep/src/proc" "$work/tmp"
    cp "$sample/proc/cpuinfo" "$work/deep/src/proc/cpuinfo"
    echo outside > "$work/deep/x"
    mkfifo "$work/deep/src/fifo"
    ln -s /etc/passwd "$work/deep/src/passwd"
    ln -s . "$work/deep/src/here"
    ln -s here/.. "$work/deep/src/up"
    truncate -s 3G "$work/deep/src/huge"
    ln "$work/deep/src/proc/cpuinfo" "$work/deep/src/hard"
    # archive name|members (from deep/src, -P keeps names as given)|what the refusal says
    cases=("dotdot.tar|proc ../x|the entry ../x climbs out with .."
           "absolute.tar|proc $work/deep/x|has an absolute name"
           "passwd.tar.gz|proc passwd|is a link that leaves the archive (to /etc/passwd)"
           "chain.tgz|proc here up|is a link that leaves the archive"
           "fifo.tar|proc fifo|the entry fifo is a FIFO"
           "huge.tar.gz|proc huge|the entry huge is larger than 1048576 bytes"
           "hard.tar|proc hard|is a hard link")
    for c in "${cases[@]}"; do
      IFS='|' read -r name members words <<< "$c"
      read -ra members <<< "$members"
      flags=-cPf
      case $name in *gz) flags=-czPf ;; esac
      tar -C "$work/deep/src" -S "$flags" "$work/deep/$name" "${members[@]}" 2> /dev/null
      rm -f "$work/x"
      for verb in show explain plan; do
        TMPDIR=$work/tmp run $verb --root "$work/deep/$name"
        expect_status 2
        expect_said "oal-cpuinfo: --root $work/deep/$name: the archive is refused: "
        expect_said "$words"
        [ ! -e "$work/x" ] || fail "$name wrote outside its folder"
        [ "$(cat "$work/deep/x")" = outside ] || fail "$name changed a file outside"
        [ -z "$(ls -A "$work/tmp")" ] || fail "$name left $(ls -A "$work/tmp")"
      done
    done
    # A well-formed archive replays, and its folder goes too.
    tar -C "$work/deep/src" -czf "$work/deep/good.tar.gz" proc
    TMPDIR=$work/tmp run explain --root "$work/deep/good.tar.gz"
    expect_status 1
    grep -qx "root: $work/deep/good.tar.gz" "$work/out" || fail "explain names another root"
    [ -z "$(ls -A "$work/tmp")" ] || fail "a replay left $(ls -A "$work/tmp")"
    # A capture tarred the usual way, its folder at the top, replays as the folder does.
    run capture "$work/phone-dump" --root "$sample"
    expect_status 0
    tar -C "$work" -czf "$work/deep/dump.tar.gz" phone-dump
    run explain --json --root "$work/phone-dump"
    cp "$work/out" "$work/folder.json"
    want=$status
    TMPDIR=$work/tmp run explain --json --root "$work/deep/dump.tar.gz"
    expect_status "$want"
    diff <(grep -v '"time"' "$work/folder.json") <(grep -v '"time"' "$work/out") > /dev/null ||
      fail "an archive with its folder at the top explains otherwise than the folder"
    # A link out of the tree but not out of the archive is named as the archive names it.
    mkdir -p "$work/linked/phone-dump/proc"
    cp "$work/phone-dump/CAPTURE" "$work/linked/phone-dump/CAPTURE"
    ln -s ../.. "$work/linked/phone-dump/proc/cpuinfo"
    tar -C "$work/linked" -cf "$work/deep/linked.tar" phone-dump
    TMPDIR=$work/tmp run explain --root "$work/deep/linked.tar"
    expect_status 2
    expect_said "oal-cpuinfo: --root $work/deep/linked.tar: /proc/cpuinfo is a link that leaves the tree (to the top in the archive)"
    ! grep -q oal-cpuinfo-archive "$work/err" || fail "a message names the private folder"
    [ -z "$(ls -A "$work/tmp")" ] || fail "a replay left $(ls -A "$work/tmp")"
    ;;
  plan-destinations)
    tree=$(tree_of sample plan-root)
    mkdir "$work/tmp"
    before=$(cd "$tree" && find . | sort | md5sum)
    ln -s "$tree" "$work/alias"
    # overlay|what is said
    cases=("$tree|is the root"
           "$work/alias|is the root"
           "$tree/proc/../.|is the root"
           "$tree/overlay|lies below the root"
           "$work/alias/proc/new|lies below the root"
           "$tree/proc/over.tar.gz|lies below the root"
           "$work|contains the root")
    for c in "${cases[@]}"; do
      IFS='|' read -r overlay words <<< "$c"
      TMPDIR=$work/tmp run plan --root "$tree" --write-overlay "$overlay"
      expect_status 2
      expect_said "--write-overlay $overlay $words"
      [ "$(cd "$tree" && find . | sort | md5sum)" = "$before" ] || fail "plan wrote into its root"
    done
    # A dangling link at the overlay's name.
    ln -s "$work/nowhere" "$work/dangling"
    run plan --root "$tree" --write-overlay "$work/dangling"
    expect_status 2
    expect_said "oal-cpuinfo: plan: --write-overlay $work/dangling is a link to nothing"
    [ ! -e "$work/nowhere" ] || fail "plan made the link's target"
    # A full disk: the file and the errno, not a plan.
    full=(bwrap --bind / / --dev /dev --size 8192 --tmpfs "$work/full")
    mkdir "$work/full"
    if "${full[@]}" true 2> /dev/null; then
      saved=("${tool[@]}")
      tool=("${full[@]}" "${tool[@]}")
      run plan --root "$tree" --write-overlay "$work/full/overlay"
      tool=("${saved[@]}")
      expect_status 1
      expect_said "oal-cpuinfo: plan: cannot write the overlay $work/full/overlay: /"
      expect_said ": No space left on device"
      [ ! -s "$work/out" ] || fail "a plan was printed though its overlay was not written"
    else
      echo "bwrap cannot mount a small tmpfs here: the full disk is not tried"
    fi
    # Without --write-overlay the overlay is private, and goes.
    TMPDIR=$work/tmp run plan --root "$tree"
    expect_status 0
    [ -z "$(ls -A "$work/tmp")" ] || fail "plan left $(ls -A "$work/tmp")"
    # The tree's checks come first: a FIFO is refused, not opened, whether the library or only
    # the kernel's view reads it.
    for path in /sys/devices/system/cpu/cputopo/nr_clusters /sys/devices/system/cpu/possible; do
      fifo=$(tree_of sample plan-fifo)
      replace "$fifo" "$path" mkfifo
      TMPDIR=$work/tmp run plan --root "$fifo"
      expect_status 2
      expect_said "oal-cpuinfo: --root $fifo: $path is a FIFO"
      [ -z "$(ls -A "$work/tmp")" ] || fail "a refused plan left $(ls -A "$work/tmp")"
    done
    # An overlay named as an archive is one, in the umask's mode, and replays as plan ended.
    (umask 027 && TMPDIR=$work/tmp run plan --json --root "$tree" --write-overlay "$work/ov.tgz")
    run plan --json --root "$tree" --write-overlay "$work/ov-dir"
    expect_status 0
    [ -f "$work/ov.tgz" ] || fail "--write-overlay NAME.tgz made no archive"
    [ "$(stat -c %a "$work/ov.tgz")" = 640 ] || fail "the archive is mode $(stat -c %a "$work/ov.tgz")"
    [ -z "$(ls -A "$work/tmp")" ] || fail "an archived overlay left $(ls -A "$work/tmp")"
    mkdir "$work/ov-unpacked"
    tar -xzf "$work/ov.tgz" -C "$work/ov-unpacked"
    diff -r "$work/ov-dir" "$work/ov-unpacked" || fail "the archive holds another overlay"
    run explain --json --root "$work/ov.tgz"
    expect_status 0
    run plan --root "$tree" --write-overlay "$work/ov.tgz"
    expect_status 2
    expect_said "$work/ov.tgz already exists"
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
    # A root that lists but cannot be searched would make every file look denied.
    cp -r "$sample" "$work/unsearchable"
    chmod 444 "$work/unsearchable"
    for root in locked unsearchable; do
      for verb in show explain plan; do
        run $verb --root "$work/$root"
        expect_status 2
        expect_said "--root $work/$root cannot be read"
      done
    done
    chmod 755 "$work/unsearchable"
    ;;
  refused-replay)
    # As a phone that denied a file lists it: in CAPTURE, and absent.
    for path in /proc/cpuinfo /sys/devices/system/cpu/cputopo/nr_clusters; do
      rm -rf "$work/denied" "$work/denied.tar.gz"
      run capture "$work/denied" --root "$sample"
      expect_status 0
      sed -i "s|^copied\t$path\$|permission denied\t$path|" "$work/denied/CAPTURE"
      rm "$work/denied$path"
      expect_listed "$work/denied" "permission denied" "$path"
      tar -C "$work" -czf "$work/denied.tar.gz" denied
      for root in "$work/denied" "$work/denied.tar.gz"; do
        run explain --json --root "$root"
        expect_status 1
        # Each open of the path, as "status" and "error" follow its "path".
        opens=$(grep -A3 -F "\"path\": \"$path\"," "$work/out" | grep -E '"(status|error)"' |
          sort -u || true)
        [ "$opens" = $'      "error": "EACCES",\n      "status": "denied",' ] ||
          fail "$path from $root replays as: $opens"
      done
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
