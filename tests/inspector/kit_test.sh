#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# plan --write-kit and the probe against the device corpus, the kit's C compiled and applied
# against the library as a codec would.
# usage: kit_test.sh MODE DEVICES DEVICE SOURCE_DIR LIBRARY PROBE CC -- RUN... -- TOOL...
#   RUN is what runs a program of the build (an emulator, or nothing); KIT_CFLAGS adds flags
#   to CC (the build's sanitizers).
#   device  the kit of DEVICE: its files are kit.json's entries, Android.bp is as bpfmt formats
#           it, oal_kit.c compiles with -std=c99 -pedantic -Werror, and applied by link and by
#           dlopen on the device's tree it gives kit.json's expected result and record, which
#           are plan's final ones; the probe on the tree prints show --json's result and record
#           byte for byte, and with the kit as its overlay what the applied kit gives; a device
#           that is not arm64 gets no kit, and plan says why
#   assume  as device, with plan --assume: on a real device (not synth-*) the kit's expected
#           result is 0, every entry that is no kernel fact says its assumption, and entries of
#           different tables never share one (the topology's files apart)
#   apply   oal_kit_apply(NULL) points exactly the kit's entries below the install folder,
#           --install-dir and --kit-name reach Android.bp, and a folder too long for the
#           kit's storage changes nothing; oal_kit_apply takes a folder whose longest join
#           just fits with its NUL and refuses one a byte longer, and --install-dir is
#           refused at the first length that leaves the library's longest path no such room
#   hostile a root named with comment marks and a newline, and a device-tree link whose
#           target holds a fence and markup: the kit's C compiles, KIT.md's fences hold
#   usage   refused kit folders (holding, below or on the root or the overlay, a link to
#           nowhere, one that cannot be made), install folders and names exit 2 and write
#           nothing; a folder beside the root named after it takes the kit; a full disk exits 1
#           naming the file, leaving nothing; an overlay around the root is refused, one
#           beside it named after it taken; a root whose name is not UTF-8 gets a whole kit
#   domain  plan --domain on DEVICE captured with SELinux facts under the policies in
#           KIT_POLICIES (mediacodec may not read the power-manager dumps): kit.json's selinux
#           for the default install folder, one capture did not label, and one labelled
#           shell_data_file; with --assume the refused dumps become kit entries of their
#           captured content, and the kit applied where the dumps cannot be read gives kit.json's
#           expected result and record; without --assume, or without the content, blocked
#   guard   the --assume kit of DEVICE checks the phone: oal_kit_apply_root on DEVICE's tree
#           gives kit.json's expected record, as the probe's --kit does; it is taken with a
#           listed CPU's block removed and with blocks for unlisted CPUs, and refused (-3, or
#           -4 where /proc/cpuinfo cannot be read; the probe exits 3 or 4) on every other corpus
#           tree but those of kit_twins, which the rule cannot tell apart, linked and by
#           dlopen (oal_kit_apply_from); a kit without CPU facts takes every tree
#   rootlength  oal_kit_apply_root takes a root whose longest joined path just fits its
#           storage with the NUL, and refuses one a byte longer, changing nothing
#   soong   two captures of DEVICE that name different phones: their kits' default names
#           come from the devices and share no module; each Android.bp is as bpfmt formats it,
#           its package applies its license module, whose text is the project's LICENSE, and
#           its phony module needs every prebuilt_etc, whose file the kit holds; mini-soong
#           builds the library and both kits' -apply and -apply-dlopen archives from one tree,
#           the dlopen archive references no path entry, and drivers linked with each give
#           kit.json's expected record
#   probes  the probe's wrong usage exits 2, and so does a kernel file that is a FIFO, a device
#           or a socket, or with --root a link out of the tree; the arm64 probe (ARM64_PROBE, when built) under qemu-aarch64 prints what the host's
#           does; the cross build left no other library or tool in the build tree (BUILD_DIR);
#           cmake --install puts the probes in libexec/oal-cpuinfo, where the installed tool
#           finds one for verify (INSTALL=1)
set -euo pipefail
mode=$1 devices=$2 device=$3 source=$4 library=$5 probe=$6 cc=$7
shift 7
[ "$1" = -- ] && shift
run=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do run+=("$1"); shift; done
shift
tool=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
tree=$devices/$device
read -ra cflags <<< "${KIT_CFLAGS:-}"

# Blocks of the tool's JSON, two spaces a level, made alike: the record of show or of the
# probe, and kit.json's expected and plan's final one, one level deeper.
top_record() { sed -n '/^  "record": {/,/^  },\{0,1\}$/p' "$1" | sed 's/^  },$/  }/'; }
deep_record() { sed -n '/^    "record": {/,/^    },\{0,1\}$/p' "$1" | sed 's/^  //; s/^  },$/  }/'; }
top_result() { sed -n 's/^  "result": \(-\{0,1\}[0-9]*\),$/\1/p' "$1"; }
# kit.json's expected result, and plan's final one.
deep_result() { sed -n 's/^    "result": \(-\{0,1\}[0-9]*\),$/\1/p' "$1" | tail -n 1; }

# Writes the kit of a tree into $work/kit, keeping plan's JSON and exit status.
write_kit() {
  set +e
  "${tool[@]}" plan --json --root "$1" --write-kit "$work/kit" "${@:2}" > "$work/plan" \
    2> "$work/plan-err"
  plan_status=$?
  set -e
  # A phone the library cannot load on gets no kit, and plan says so.
  if jq -e '.arm64.ok == false' "$work/plan" > /dev/null; then
    [ "$plan_status" = 1 ] || fail "plan --write-kit for a phone that is not arm64 exits $plan_status"
    [ ! -e "$work/kit" ] || fail "plan wrote a kit for a phone that is not arm64"
    grep -q "no kit written into $work/kit: " "$work/plan-err" ||
      fail "plan does not say why it wrote no kit: $(cat "$work/plan-err")"
    exit 0
  fi
  [ -f "$work/kit/kit.json" ] || fail "plan wrote no kit.json (exit $plan_status)"
}

# oal_kit.c as a vendor tree compiles it, then the driver linked with it and the library, and
# the driver that loads the library, with the kit built for that.
build_driver() {
  local flags=("${cflags[@]}" -std=c99 -Wall -Wextra -Werror -I "$work/kit" -I "$source/include")
  "$cc" "${flags[@]}" -pedantic -c "$work/kit/oal_kit.c" -o "$work/oal_kit.o" 2> "$work/cc" ||
    fail "oal_kit.c does not compile cleanly:"$'\n'"$(cat "$work/cc")"
  "$cc" "${flags[@]}" -pedantic -DOAL_KIT_DLOPEN_ONLY -c "$work/kit/oal_kit.c" \
    -o "$work/oal_kit_dlopen.o" 2> "$work/cc" ||
    fail "oal_kit.c for dlopen does not compile cleanly:"$'\n'"$(cat "$work/cc")"
  flags+=(-I "$source/tools/oal-probe" "$source/tests/inspector/kit_apply.c"
          "$source/tools/oal-probe/probe_json.c")
  "$cc" "${flags[@]}" "$source/tools/oal-probe/probe_paths.c" "$work/oal_kit.o" "$library" \
    -Wl,-rpath,"$(dirname "$library")" -o "$work/kit_apply" 2> "$work/cc" ||
    fail "the driver does not link:"$'\n'"$(cat "$work/cc")"
  "$cc" "${flags[@]}" -DKIT_APPLY_DLOPEN "$work/oal_kit_dlopen.o" -ldl \
    -o "$work/kit_apply_dlopen" 2> "$work/cc" ||
    fail "the loading driver does not link without the library:"$'\n'"$(cat "$work/cc")"
}

driver() { "${run[@]}" "$work/kit_apply" "$@"; }

# The corpus pairs "KIT TREE" whose /proc/cpuinfo facts are alike, so that the kit of KIT is
# taken on TREE: the same cores and revisions, and the same Hardware line or none. A CPU
# offline on either side is no mismatch, so synth-gki-offline, whose /proc/cpuinfo lists only
# its four online Cortex-A55s, is taken by the kits of trees with such CPUs 0-3, and the other
# way round.
kit_twins() {
  cat << 'EOF'
galaxy-a8-2018 xiaomi-mi-5c
huawei-mate-10 oppo-r15
huawei-mate-20 synth-gki-offline
iconia-one-10 meizu-pro-7-plus
meizu-pro-6 meizu-pro-6s
meizu-pro-6 meizu-pro-7-plus
meizu-pro-6 xiaomi-mi-5c
meizu-pro-6 xiaomi-redmi-note-4
meizu-pro-6s meizu-pro-6
meizu-pro-6s xiaomi-mi-5c
meizu-pro-6s xiaomi-redmi-note-4
meizu-pro-7-plus iconia-one-10
meizu-pro-7-plus meizu-pro-6
oppo-a37 xiaomi-redmi-note-3
oppo-r15 huawei-mate-10
oppo-r9 xperia-c4-dual
synth-big-three synth-five-clusters
synth-big-three synth-gki-offline
synth-cortex-x synth-gki-offline
synth-device-tree synth-little-mask
synth-device-tree synth-offline
synth-five-clusters synth-big-three
synth-five-clusters synth-gki-offline
synth-gki-offline huawei-mate-20
synth-gki-offline synth-big-three
synth-gki-offline synth-cortex-x
synth-gki-offline synth-five-clusters
synth-gki-offline synth-gki-x1
synth-gki-offline synth-little-big
synth-gki-offline synth-no-freq-list
synth-gki-offline synth-stats-only
synth-gki-offline synth-three-clusters
synth-gki-offline synth-unknown-part
synth-gki-x1 synth-gki-offline
synth-little-big synth-gki-offline
synth-little-big synth-no-freq-list
synth-little-big synth-stats-only
synth-little-big synth-three-clusters
synth-little-mask synth-device-tree
synth-little-mask synth-offline
synth-no-freq-list synth-gki-offline
synth-no-freq-list synth-little-big
synth-no-freq-list synth-stats-only
synth-no-freq-list synth-three-clusters
synth-offline synth-device-tree
synth-offline synth-little-mask
synth-stats-only synth-gki-offline
synth-stats-only synth-little-big
synth-stats-only synth-no-freq-list
synth-stats-only synth-three-clusters
synth-three-clusters synth-gki-offline
synth-three-clusters synth-little-big
synth-three-clusters synth-no-freq-list
synth-three-clusters synth-stats-only
synth-unknown-part synth-gki-offline
xiaomi-mi-5c galaxy-a8-2018
xiaomi-mi-5c meizu-pro-6
xiaomi-mi-5c meizu-pro-6s
xiaomi-mi-5c xiaomi-redmi-note-4
xiaomi-redmi-note-3 oppo-a37
xiaomi-redmi-note-4 meizu-pro-6
xiaomi-redmi-note-4 meizu-pro-6s
xiaomi-redmi-note-4 xiaomi-mi-5c
xperia-c4-dual oppo-r9
EOF
}

# A tree that is DEVICE's but for /proc/cpuinfo, which is standard input: $work/variant/NAME.
variant() {
  local dir=$work/variant/$1 entry
  mkdir -p "$dir/proc"
  # Copies: the probe refuses a link that leaves the tree it is rooted in.
  for entry in "$tree"/*; do [ "${entry##*/}" = proc ] || cp -r "$entry" "$dir/"; done
  for entry in "$tree"/proc/*; do [ "${entry##*/}" = cpuinfo ] || cp -r "$entry" "$dir/proc/"; done
  cat > "$dir/proc/cpuinfo"
  echo "$dir"
}

# What oal_kit_apply_root returned on a root; the driver's output in $work/out and $work/err.
applied_root() {
  driver root "$1" "$work/kit" > "$work/out" 2> "$work/err" ||
    fail "the driver on $1: $(cat "$work/err")"
  sed -n '1s/^applied //p' "$work/err"
}

# DEVICE as a phone's capture gives it in $work/phone: every file labelled, /proc/cpuinfo $1,
# the power-manager dumps $2, the install folder's parents labelled, the folder itself absent.
labelled_phone() {
  phone=$work/phone
  cp -r "$tree" "$phone"
  rm -f "$phone/expected.json" "$phone/plan.json"
  mkdir -p "$phone/SELINUX" "$phone/sys/fs/selinux"
  cp "$KIT_POLICIES/base.policy" "$phone/sys/fs/selinux/policy"
  { echo "# oal-cpuinfo capture"; echo "source: adb"; echo "time: 2026-12-30T10:00:00Z"
    (cd "$phone" && find proc sys -type f) | sed 's|^|copied\t/|'; } > "$phone/CAPTURE"
  (cd "$phone" && find proc sys/devices -type f) | while read -r f; do
    case /$f in
      /proc/cpuinfo) label=$1 ;;
      /proc/ppm/*) label=$2 ;;
      *) label=sysfs_devices_system_cpu ;;
    esac
    printf 'u:object_r:%s:s0\t/%s\n' "$label" "$f"
  done > "$phone/SELINUX/labels"
  printf 'u:object_r:vendor_configs_file:s0\t/vendor/etc\nu:object_r:vendor_file:s0\t/vendor\n' \
    >> "$phone/SELINUX/labels"
  echo Enforcing > "$phone/SELINUX/enforce"
}

case $mode in
  device | assume)
    plan_args=()
    [ "$mode" = assume ] && plan_args=(--assume)
    write_kit "$tree" "${plan_args[@]}"
    if [ "$mode" = assume ]; then
      # A real device gets a working kit, unless nothing orders a cluster that needs a
      # stand-in: then the kit writes no guess for it.
      if [[ $device != synth-* && $(deep_result "$work/kit/kit.json") != 0 ]]; then
        "${tool[@]}" plan --json --assume --root "$tree" > "$work/assumed" || true
        jq -e '.blockers != [] and all(.blockers[]; .cause == "rank-unknown")' "$work/assumed" \
          > /dev/null ||
          fail "with --assume the kit's expected result is $(deep_result "$work/kit/kit.json")"
      fi
      jq -e 'all(.entries[]; (.basis == "kernel" and .assumption == null) or
                             (.basis == "assumption" and (.assumption | length) > 0))' \
        "$work/kit/kit.json" > /dev/null || fail "a kit entry does not say its basis"
      # Each entry states its own assumption: only the topology's files, one fact, share one.
      jq -e '[.entries[] | select(.assumption != null)] | group_by(.assumption) |
             all(.[]; (map(.table) | unique | length == 1) or
                      all(.[]; .table | test("^path_(is_big_little|nr_clusters|cpus_per_cluster)$")))' \
        "$work/kit/kit.json" > /dev/null ||
        fail "entries of different tables share an assumption: $(jq -c '[.entries[] | {table, assumption}]' "$work/kit/kit.json")"
    fi
    want=1
    [ "$(deep_result "$work/plan")" = 0 ] && ! grep -q "\"cause\": \"rank-inverted\"" "$work/plan" && want=0
    [ "$plan_status" = "$want" ] || fail "plan --write-kit exits $plan_status, expected $want"
    [ -d "$work/kit/files" ] || fail "the kit has no files/ folder"
    grep -q '^  "schema": "oal-cpuinfo-kit/1",$' "$work/kit/kit.json" || fail "kit.json's schema"
    # A tree that is no phone's capture names no phone.
    jq -e '.device | keys_unsorted == ["model", "device", "fingerprint", "platform", "hardware",
        "soc_manufacturer", "soc_model", "abilist", "kernel"] and all(.[]; . == null)' \
      "$work/kit/kit.json" > /dev/null || fail "kit.json's device: $(jq -c .device "$work/kit/kit.json")"
    grep -qx 'Phone: not named (the capture holds no identity).' "$work/kit/KIT.md" ||
      fail "KIT.md does not say that no phone is named"
    # The files are the entries' files, and nothing else.
    (cd "$work/kit" && find files -type f | sort) > "$work/files"
    sed -n 's/^      "file": "\(.*\)",$/\1/p' "$work/kit/kit.json" | sort -u > "$work/listed"
    diff -u "$work/listed" "$work/files" > "$work/diff" ||
      fail "files/ and kit.json's entries differ:"$'\n'"$(cat "$work/diff")"
    diff=$(bpfmt -d "$work/kit/Android.bp") || fail "bpfmt cannot read Android.bp"
    [ -z "$diff" ] || fail "bpfmt would change Android.bp:"$'\n'"$diff"
    entries=$(grep -c '^      "table": ' "$work/kit/kit.json" || true)

    build_driver
    driver apply "$tree" "$work/kit/files" > "$work/linked" 2> "$work/err" ||
      fail "the kit applied by link: $(cat "$work/err")"
    [ "$(head -n 1 "$work/err")" = "applied $entries" ] ||
      fail "oal_kit_apply says '$(head -n 1 "$work/err")', and kit.json has $entries entries"
    [ "$(top_result "$work/linked")" = "$(deep_result "$work/kit/kit.json")" ] ||
      fail "with the kit the query returns $(top_result "$work/linked"), kit.json expects $(deep_result "$work/kit/kit.json")"
    [ -n "$(top_record "$work/linked")" ] || fail "the driver printed no record"
    [ "$(top_record "$work/linked")" = "$(deep_record "$work/kit/kit.json")" ] ||
      fail "the record with the kit is not kit.json's expected one:"$'\n'"$(diff <(top_record "$work/linked") <(deep_record "$work/kit/kit.json"))"
    [ "$(deep_record "$work/kit/kit.json")" = "$(deep_record "$work/plan")" ] ||
      fail "kit.json's expected record is not plan's final one"
    [ "$(deep_result "$work/kit/kit.json")" = "$(deep_result "$work/plan")" ] ||
      fail "kit.json's expected result is not plan's final one"
    "${run[@]}" "$work/kit_apply_dlopen" apply "$tree" "$work/kit/files" "$library" \
      > "$work/opened" 2> "$work/err" ||
      fail "the kit applied by dlopen: $(cat "$work/err")"
    [ "$(head -n 1 "$work/err")" = "applied $entries" ] ||
      fail "oal_kit_apply_from says '$(head -n 1 "$work/err")'"
    cmp -s "$work/linked" "$work/opened" || fail "oal_kit_apply_from gives another report"

    # The probe: show --json's first four keys, byte for byte, and the kit's report.
    set +e
    "${tool[@]}" show --json --root "$tree" > "$work/show"
    "${run[@]}" "$probe" --root "$tree" > "$work/probe"
    status=$?
    set -e
    { head -n 4 "$work/show"; top_record "$work/show"; echo "}"; } > "$work/expected"
    cmp -s "$work/expected" "$work/probe" ||
      fail "the probe and show --json differ:"$'\n'"$(diff "$work/expected" "$work/probe")"
    [ "$status" = "$([ "$(top_result "$work/show")" = 0 ] && echo 0 || echo 1)" ] ||
      fail "the probe exits $status on result $(top_result "$work/show")"
    "${run[@]}" "$probe" --root "$tree" --overlay "$work/kit/files" > "$work/probe" || true
    cmp -s "$work/linked" "$work/probe" || fail "the probe with the kit as overlay differs"
    ;;

  apply)
    write_kit "$tree" --install-dir /odm/etc/cpu-kit --kit-name acme-cpu
    entries=$(sed -n 's/^      "kernel_path": "\(.*\)",$/\1/p' "$work/kit/kit.json")
    [ -n "$entries" ] || fail "$device's kit has no entries"
    build_driver
    driver install "$tree" 2> "$work/err" > /dev/null
    while read -r path; do echo "changed $path /odm/etc/cpu-kit$path"; done <<< "$entries" |
      sort > "$work/want"
    grep '^changed ' "$work/err" | sed "s| $tree/| /|" | sort > "$work/got"
    diff -u "$work/want" "$work/got" > "$work/diff" ||
      fail "oal_kit_apply(NULL) changed other entries:"$'\n'"$(cat "$work/diff")"
    driver long "$tree" 2> "$work/err" > /dev/null
    applied=$(sed -n 's/^applied //p' "$work/err")
    [ "$applied" -lt 0 ] || fail "a folder too long for the kit gives $applied"
    ! grep -q '^changed ' "$work/err" || fail "a folder too long for the kit changed entries"
    # The join's storage: a folder that leaves just room for the NUL after the kit's longest
    # entry is taken, one a byte longer refused.
    storage=$(sed -n 's/^#define OAL_KIT_PATH_MAX \([0-9]*\)$/\1/p' "$work/kit/oal_kit.c")
    [ -n "$storage" ] || fail "oal_kit.c has no OAL_KIT_PATH_MAX"
    longest_entry=$(jq -r '[.entries[].kernel_path | length] | max' "$work/kit/kit.json")
    dir=/$(printf 'd%.0s' $(seq $((storage - 2 - longest_entry))))
    driver apply "$tree" "$dir" 2> "$work/err" > /dev/null || true
    [ "$(sed -n 's/^applied //p' "$work/err")" -ge 0 ] ||
      fail "a folder of ${#dir} bytes, the longest join then $((storage - 1)), is refused"
    driver apply "$tree" "${dir}d" 2> "$work/err" > /dev/null || true
    [ "$(sed -n 's/^applied //p' "$work/err")" = -1 ] ||
      fail "a folder of $((${#dir} + 1)) bytes, the longest join then $storage, is taken"
    # --install-dir: taken while the longest of the library's paths fits below it with its
    # NUL, refused a byte later.
    longest=$(driver longest "$tree")
    install=/odm/etc/$(printf 'i%.0s' $(seq $((storage - 1 - longest - 9))))
    "${tool[@]}" plan --root "$tree" --write-kit "$work/kit-long" --install-dir "$install" \
      > /dev/null 2> "$work/err" || true
    [ -s "$work/kit-long/kit.json" ] ||
      fail "--install-dir of ${#install} bytes is refused: $(cat "$work/err")"
    set +e
    "${tool[@]}" plan --root "$tree" --write-kit "$work/kit-longer" --install-dir "${install}i" \
      > /dev/null 2> "$work/err"
    status=$?
    set -e
    [ "$status" = 2 ] && grep -q -- "--install-dir .* is too long" "$work/err" ||
      fail "--install-dir of $((${#install} + 1)) bytes exits $status: $(cat "$work/err")"
    # Android.bp: every module named after the kit, the files installed below /odm/etc.
    bp=$work/kit/Android.bp
    ! grep '^    name: ' "$bp" | grep -qv '^    name: "acme-cpu' || fail "a module not named acme-cpu..."
    grep -q '^    name: "acme-cpu",$' "$bp" || fail "no phony module acme-cpu"
    [ "$(grep -c '^prebuilt_etc {$' "$bp")" = "$(wc -l <<< "$entries")" ] ||
      fail "not one prebuilt_etc a file"
    [ "$(grep -c '^    device_specific: true,$' "$bp")" = "$(wc -l <<< "$entries")" ] ||
      fail "the files are not put on the odm partition"
    while read -r path; do
      grep -q "^    sub_dir: \"cpu-kit${path%/*}\",$" "$bp" || fail "no sub_dir for $path"
    done <<< "$entries"
    ;;

  usage)
    expect_refused() {
      local why=$1
      shift
      set +e
      "${tool[@]}" plan --root "$tree" "$@" > /dev/null 2> "$work/err"
      status=$?
      set -e
      [ "$status" = 2 ] || fail "plan $* exits $status, not 2"
      grep -q -- "$why" "$work/err" || fail "plan $*: '$(cat "$work/err")' does not say '$why'"
    }
    mkdir "$work/full" && touch "$work/full/x"
    expect_refused "exists and is not empty" --write-kit "$work/full"
    [ "$(ls -A "$work/full")" = x ] || fail "a refused kit wrote into its folder"
    for dir in /data/local/tmp/kit /vendor/etc /vendor/etcx/kit /vendor/etc/../kit \
               /vendor/etc//kit '/vendor/etc/a"b' vendor/etc/kit /vendor/etc/a\\b; do
      expect_refused "install-dir" --write-kit "$work/kit" --install-dir "$dir"
    done
    expect_refused "kit-name" --write-kit "$work/kit" --kit-name 'a"b'
    expect_refused "kit-name" --write-kit "$work/kit" --kit-name ''
    expect_refused "needs --write-kit" --install-dir /vendor/etc/kit
    expect_refused "needs --write-kit" --kit-name k
    [ ! -e "$work/kit" ] || fail "a refused plan made the kit folder"
    cp -r "$tree" "$work/device"
    tree=$work/device
    expect_refused "--write-kit $work/device/kit lies below the root $tree" --write-kit "$work/device/kit"
    [ ! -e "$work/device/kit" ] || fail "a kit inside the root was made"
    expect_refused "overlap" --write-kit "$work/both" --write-overlay "$work/both"
    expect_refused "overlap" --write-kit "$work/both/kit" --write-overlay "$work/both"
    expect_refused "overlap" --write-kit "$work/both" --write-overlay "$work/both/overlay"
    [ ! -e "$work/both" ] || fail "a refused plan made the overlay or the kit"
    expect_refused "contains the root" --write-overlay "$work"
    "${tool[@]}" plan --root "$tree" --write-overlay "$work/device-overlay" > /dev/null ||
      fail "an overlay beside the root, named after it, is refused"
    # A root whose name is not UTF-8: the kit is written whole.
    cp -r "$tree" "$work/r"$'\xff'
    "${tool[@]}" plan --root "$work/r"$'\xff' --write-kit "$work/named" > /dev/null ||
      fail "a root whose name is not UTF-8: $(cat "$work/err")"
    [ -s "$work/named/kit.json" ] && [ -s "$work/named/KIT.md" ] ||
      fail "a root whose name is not UTF-8 left a kit without kit.json or KIT.md"
    # A folder that holds the root is refused as one below it is; one beside it whose name
    # begins with the root's is not below it, and takes the kit.
    expect_refused "--write-kit $work contains the root $tree" --write-kit "$work"
    "${tool[@]}" plan --root "$tree" --write-kit "$work/device-kit" > /dev/null ||
      fail "a kit beside the root, named after it, is refused"
    [ -s "$work/device-kit/kit.json" ] || fail "a kit beside the root was not written"
    # Refused before the plan runs: a link to nowhere, and a folder that cannot be made, as
    # another user would find it.
    ln -s "$work/nowhere/kit" "$work/dangling"
    expect_refused "--write-kit $work/dangling is a link to nothing" --write-kit "$work/dangling"
    [ ! -e "$work/nowhere" ] || fail "a dangling kit folder was made"
    if bwrap --unshare-user --uid 2000 --gid 2000 --ro-bind / / true 2> /dev/null; then
      mkdir "$work/closed" && chmod 555 "$work/closed"
      set +e
      bwrap --bind / / --dev /dev --unshare-user --uid 2000 --gid 2000 "${tool[@]}" plan \
        --root "$tree" --write-kit "$work/closed/new/kit" > /dev/null 2> "$work/err"
      status=$?
      set -e
      [ "$status" = 2 ] || fail "a folder that cannot be made exits $status, not 2"
      grep -qx "oal-cpuinfo: plan: the kit folder $work/closed/new/kit cannot be made in $work/closed: Permission denied" \
        "$work/err" || fail "a folder that cannot be made: $(cat "$work/err")"
      [ -z "$(ls -A "$work/closed")" ] || fail "a refused kit left $(ls -A "$work/closed")"
      # A full disk: exit 1, though the plan itself works, naming the file and the reason,
      # and nothing half-written is left.
      set +e
      bwrap --bind / / --dev /dev --unshare-user --size 16384 --tmpfs "$work/closed" \
        bash -c '"$@" > /dev/null 2> "'"$work/err"'"; status=$?; ls -A "'"$work/closed"'"; exit $status' \
        bash "${tool[@]}" plan --root "$tree" --write-kit "$work/closed/kit" > "$work/left"
      status=$?
      set -e
      [ "$status" = 1 ] || fail "a full disk exits $status, not 1"
      grep -q "^oal-cpuinfo: plan: cannot write the kit into $work/closed/kit: .*: No space left on device$" \
        "$work/err" || fail "a full disk: $(cat "$work/err")"
      [ ! -s "$work/left" ] || fail "a full disk left $(cat "$work/left")"
      # An empty folder of another user's in a sticky one takes every file, but not the kit put
      # in its place: exit 1 naming what failed and why, and nothing left beside it.
      mkdir -p "$work/shared/kit" && chmod 1777 "$work/shared" && chmod 777 "$work/shared/kit"
      if chown 1234:1234 "$work/shared" "$work/shared/kit" 2> /dev/null; then
        set +e
        bwrap --bind / / --dev /dev --unshare-user --uid 2000 --gid 2000 "${tool[@]}" plan \
          --root "$tree" --write-kit "$work/shared/kit" > /dev/null 2> "$work/err"
        status=$?
        set -e
        [ "$status" = 1 ] || fail "a kit that cannot be put in place exits $status, not 1"
        grep -qx "oal-cpuinfo: plan: cannot write the kit into $work/shared/kit: cannot rename $work/shared/\.kit\.[A-Za-z0-9]\{6\} to $work/shared/kit: Operation not permitted" \
          "$work/err" || fail "a kit that cannot be put in place: $(cat "$work/err")"
        [ "$(ls -A "$work/shared")" = kit ] && [ -z "$(ls -A "$work/shared/kit")" ] ||
          fail "a kit that cannot be put in place left $(ls -AR "$work/shared")"
      fi
    fi
    # Refusals name outside text escaped, in one line.
    esc=$'\e'
    mkdir "$work/full${esc}[2J" && touch "$work/full${esc}[2J/x"
    while IFS='|' read -r want args; do
      eval "set -- $args"
      expect_refused "" "$@"
      [ "$(wc -l < "$work/err")" = 1 ] && ! LC_ALL=C grep -qaP '[\x00-\x09\x0b-\x1f\x7f]' "$work/err" ||
        fail "plan $args: the refusal holds a control byte: $(od -c "$work/err" | head)"
      grep -qF -- "$want" "$work/err" || fail "plan $args: '$(cat "$work/err")' does not say '$want'"
    done <<'EOF'
full\e[2J exists and is not empty|--write-kit "$work/full$esc[2J"
--install-dir /vendor/etc/k\e[31m may hold|--write-kit "$work/kit" --install-dir "/vendor/etc/k$esc[31m"
--kit-name "k\nx" may hold|--write-kit "$work/kit" --kit-name $'k\nx'
device/k\e[2J lies below the root|--write-kit "$work/device/k$esc[2J"
both\e[2J and the overlay|--write-kit "$work/both$esc[2J" --write-overlay "$work/both$esc[2J"
EOF
    ;;
  hostile)
    # Outside text in the root's name and in a device-tree link's target stays plain where
    # the kit writes it: oal_kit.c still compiles with -Werror, and KIT.md's fences hold.
    node=sys/devices/system/cpu/cpu7/of_node
    while IFS= read -r name; do
      name=$(printf %b "$name")
      rm -rf "$work/roots" "$work/kit"
      mkdir -p "$work/roots/$(dirname "$name")"
      cp -r "$tree" "$work/roots/$name"
      ln -sfn "$(readlink "$tree/$node")"$'\n```\n# <b>owned</b> `x`' "$work/roots/$name/$node"
      write_kit "$work/roots/$name" --assume
      build_driver
      # Every fence closes, and the link's markup reached no line of its own.
      awk '/^```/ { open = !open } END { exit open }' "$work/kit/KIT.md" &&
        ! grep -qE '^# <b>|<b>owned</b>' "$work/kit/KIT.md" ||
        fail "root '$name': a fence of KIT.md breaks:"$'\n'"$(cat "$work/kit/KIT.md")"
      grep -q '^```$' "$work/kit/KIT.md" || fail "root '$name': KIT.md has no fence"
    done <<'EOF'
a/*b
c*/d
e\nf /* g
EOF
    ;;
  domain)
    labelled_phone proc_cpuinfo vendor_proc_ppm
    dumps=$(cd "$phone" && find proc/ppm -type f | sed 's|^|/|' | sort)
    [ -n "$dumps" ] || fail "$device has no power-manager dumps"
    selinux_is() {
      jq -e "$1" "$work/kit/kit.json" > /dev/null ||
        fail "$2: kit.json's selinux is $(jq -c .selinux "$work/kit/kit.json")"
    }

    # With --assume the dumps are kit entries of their captured content, in a folder the
    # policy lets mediacodec read.
    write_kit "$phone" --domain mediacodec --assume
    [ "$plan_status" = 0 ] || fail "plan --domain --assume exits $plan_status"
    selinux_is '.selinux == {"domain": "mediacodec", "install_dir_label": "u:object_r:vendor_configs_file:s0", "allowed": true, "allow": null, "reason": null}' \
      "the default install folder is not vendor_configs_file, readable"
    [ "$(jq -r '.entries[].kernel_path' "$work/kit/kit.json" | sort)" = "$dumps" ] ||
      fail "the kit's entries are not the dumps: $(jq -c '[.entries[].kernel_path]' "$work/kit/kit.json")"
    jq -e 'all(.entries[]; .replaces and .basis == "assumption" and (.assumption | test("is the capture.s")))' \
      "$work/kit/kit.json" > /dev/null || fail "a dump's entry does not say it assumes the capture's content"
    while read -r dump; do
      cmp -s "$phone$dump" "$work/kit/files$dump" || fail "the kit's $dump is not the captured one"
    done <<< "$dumps"
    grep -q "which the policy lets mediacodec open and read" "$work/kit/KIT.md" ||
      fail "KIT.md does not say mediacodec may read the installed files"
    # Where mediacodec runs the query the dumps cannot be read: the query fails there, and the
    # kit applied gives kit.json's expected result and record.
    as_domain=$work/as-domain
    cp -r "$tree" "$as_domain"
    while read -r dump; do rm "$as_domain$dump"; done <<< "$dumps"
    set +e
    "${run[@]}" "$probe" --root "$as_domain" > "$work/probe"
    set -e
    [ "$(top_result "$work/probe")" != 0 ] || fail "the query works without the dumps: nothing to show"
    build_driver
    driver apply "$as_domain" "$work/kit/files" > "$work/linked" 2> "$work/err" ||
      fail "the kit applied by link: $(cat "$work/err")"
    [ "$(top_result "$work/linked")" = "$(deep_result "$work/kit/kit.json")" ] &&
      [ "$(deep_result "$work/kit/kit.json")" = 0 ] ||
      fail "with the kit the query returns $(top_result "$work/linked"), kit.json expects $(deep_result "$work/kit/kit.json")"
    [ "$(top_record "$work/linked")" = "$(deep_record "$work/kit/kit.json")" ] ||
      fail "the record with the kit is not kit.json's expected one"
    rm -rf "$work/kit"

    # Without --assume the dump stays the domain-denied blocker, whose assumption names the copy.
    write_kit "$phone" --domain mediacodec
    [ "$plan_status" = 1 ] || fail "plan --domain exits $plan_status"
    jq -e '.blocked.cause == "domain-denied" and (.blocked.assumption | test("is the capture.s")) and .final.result != 0' \
      "$work/plan" > /dev/null || fail "the refused dump is not blocked: $(jq -c .blocked "$work/plan")"
    jq -e '.entries == []' "$work/kit/kit.json" > /dev/null || fail "a kit entry without --assume"
    rm -rf "$work/kit"

    # An install folder that capture did not label: nothing is told, and why.
    write_kit "$phone" --domain mediacodec --install-dir /odm/etc/oal-cpuinfo
    selinux_is '.selinux | .domain == "mediacodec" and .install_dir_label == null and .allowed == null and .allow == null and (.reason | test("not /odm/etc/oal-cpuinfo"))' \
      "an unlabelled install folder is answered"
    grep -q "Whether mediacodec may read the installed files cannot be told" "$work/kit/KIT.md" ||
      fail "KIT.md does not say it cannot tell"
    rm -rf "$work/kit"

    # An install folder the policy refuses: its rule, and the dumps stay blocked, since the kit's
    # copy would be refused too.
    printf 'u:object_r:shell_data_file:s0\t/vendor/etc/oal-cpuinfo\n' >> "$phone/SELINUX/labels"
    write_kit "$phone" --domain mediacodec --assume
    selinux_is '.selinux == {"domain": "mediacodec", "install_dir_label": "u:object_r:shell_data_file:s0", "allowed": false, "allow": "allow mediacodec shell_data_file:file { open read };", "reason": null}' \
      "a shell_data_file install folder is not refused with its rule"
    [ "$plan_status" = 1 ] && jq -e '.blocked.cause == "domain-denied" and .blocked.assumption == null' \
      "$work/plan" > /dev/null || fail "a dump goes into a kit folder mediacodec may not read"
    grep -q "the vendor's policy needs \`allow mediacodec shell_data_file:file { open read };\`" \
      "$work/kit/KIT.md" || fail "KIT.md does not give the rule for the install folder"
    sed -i '$d' "$phone/SELINUX/labels"
    rm -rf "$work/kit"

    # A dump adb could not read has no content: blocked with --assume too.
    while read -r dump; do
      rm "$phone$dump"
      sed -i "s|^copied\t$dump\$|permission denied\t$dump|" "$phone/CAPTURE"
    done <<< "$dumps"
    write_kit "$phone" --domain mediacodec --assume
    jq -e '.blocked.cause == "domain-denied" and .blocked.assumption == null' "$work/plan" > /dev/null ||
      fail "a dump without content is not blocked: $(jq -c .blocked "$work/plan")"
    rm -rf "$work/kit"

    # From a capture over the stand-in phone, which lacks the install folder: its parent's label.
    if bwrap --unshare-user --uid 2000 --gid 2000 --ro-bind / / true 2> /dev/null; then
      cp -r "$tree" "$work/standin"
      mkdir -p "$work/standin/sys/fs/selinux"
      cp "$KIT_POLICIES/base.policy" "$work/standin/sys/fs/selinux/policy"
      PATH="$source/tools/standin-adb:$PATH" FAKE_ADB_ROOT=$work/standin FAKE_ADB_SERIALS=p1 \
        "${tool[@]}" capture "$work/captured" --adb > /dev/null 2> "$work/err" ||
        fail "capture over the stand-in: $(cat "$work/err")"
      write_kit "$work/captured" --domain mediacodec --assume
      selinux_is '.selinux.install_dir_label == "u:object_r:vendor_configs_file:s0" and .selinux.allowed == true' \
        "the captured /vendor/etc does not label the install folder"
      [ "$(jq -r '.entries[].kernel_path' "$work/kit/kit.json" | sort)" = "$dumps" ] ||
        fail "the captured dumps are not the kit's entries"
    fi
    ;;
  guard)
    write_kit "$tree" --assume
    entries=$(jq '.entries | length' "$work/kit/kit.json")
    checked=$(jq -r '.cpuinfo.checked' "$work/kit/kit.json")
    [ "$checked" = "$(jq '(.cpuinfo.cpus | length) > 0 or .cpuinfo.shared != null' "$work/kit/kit.json")" ] ||
      fail "kit.json's cpuinfo.checked is $checked"
    if [ "$checked" = false ]; then
      grep -q "the kit checks nothing" "$work/kit/KIT.md" || fail "KIT.md does not say the kit checks nothing"
    fi
    build_driver
    [ "$(applied_root "$tree")" = "$entries" ] || fail "not taken on its own tree: $(cat "$work/err")"
    [ "$(top_record "$work/out")" = "$(deep_record "$work/kit/kit.json")" ] ||
      fail "oal_kit_apply_root's record is not kit.json's expected one"
    "${run[@]}" "$probe" --root "$tree" --kit "$work/kit" > "$work/probe" 2> "$work/err" || true
    cmp -s "$work/out" "$work/probe" || fail "the probe with --kit differs: $(cat "$work/err")"
    "${run[@]}" "$work/kit_apply_dlopen" apply "$tree" "$work/kit/files" "$library" \
      > /dev/null 2> "$work/err" || fail "the kit applied by dlopen: $(cat "$work/err")"
    [ "$(head -n 1 "$work/err")" = "applied $entries" ] ||
      fail "oal_kit_apply_from on its own tree says '$(head -n 1 "$work/err")'"

    # Offline CPUs: a listed CPU's block gone, blocks for CPUs the capture did not list.
    own=$(grep -c '^cpu ' "$work/kit/IDENTITY" || true)
    if [ -f "$tree/proc/cpuinfo" ] && [ "$own" -ge 2 ]; then
      last=$(grep '^cpu ' "$work/kit/IDENTITY" | tail -n 1 | cut -d ' ' -f 2)
      # A block ends at the next processor line or blank line.
      gone=$(awk -v cpu="$last" '/^processor[ \t]*:/ { skip = $0 ~ ": " cpu "$" } /^$/ { skip = 0 }
                                 !skip' "$tree/proc/cpuinfo" | variant gone)
      ! grep -q "^processor.*: $last\$" "$gone/proc/cpuinfo" || fail "CPU $last's block is still there"
      [ "$(applied_root "$gone")" = "$entries" ] || fail "refused without CPU $last's block"
    fi
    if [ -f "$tree/proc/cpuinfo" ]; then
      top=$(sed -n 's/^processor[[:space:]]*: \([0-9]*\)$/\1/p' "$tree/proc/cpuinfo" | sort -n | tail -n 1)
      added=$({ cat "$tree/proc/cpuinfo"; for cpu in $((top + 1)) $((top + 2)); do
                  printf '\nprocessor\t: %d\nCPU implementer\t: 0x41\nCPU variant\t: 0x2\n' "$cpu"
                  printf 'CPU part\t: 0xd4f\nCPU revision\t: 1\n'; done; } | variant added)
      [ "$(applied_root "$added")" = "$entries" ] ||
        fail "refused with blocks for CPUs $((top + 1)) and $((top + 2))"
    fi

    # Every other tree: refused unless a twin, or the kit checks nothing.
    refused=0
    for other in "$devices"/*/; do
      other=$(basename "$other")
      [ "$other" = "$device" ] && continue
      got=$(applied_root "$devices/$other")
      if [ "$checked" = false ] || kit_twins | grep -qx "$device $other"; then
        [ "$got" = "$entries" ] || fail "not taken on $other, which it cannot tell apart: $got"
        continue
      fi
      want=-3
      [ -f "$devices/$other/proc/cpuinfo" ] || want=-4
      [ "$got" = "$want" ] || fail "on $other oal_kit_apply_root returns $got, not $want"
      ! grep -q '^changed ' "$work/err" || fail "refused on $other, it changed entries"
      refused=$((refused + 1))
      # The dlopen form refuses the same trees; the probe, on the first refused tree and on the
      # unreadable one.
      "${run[@]}" "$work/kit_apply_dlopen" apply "$devices/$other" "$work/kit/files" "$library" \
        > /dev/null 2> "$work/err" || true
      [ "$(head -n 1 "$work/err")" = "applied $want" ] ||
        fail "oal_kit_apply_from on $other says '$(head -n 1 "$work/err")'"
      if [ "$refused" = 1 ] || [ "$want" = -4 ]; then
        set +e
        "${run[@]}" "$probe" --root "$devices/$other" --kit "$work/kit" > "$work/probe" 2> "$work/err"
        status=$?
        set -e
        [ "$status" = $((-want)) ] || fail "the probe with --kit on $other exits $status"
        [ ! -s "$work/probe" ] || fail "the probe printed a record for another phone"
        [ "$(wc -l < "$work/err")" = 1 ] && grep -q "^oal-probe: .*kit" "$work/err" ||
          fail "the probe on $other says: $(cat "$work/err")"
      fi
    done
    [ "$checked" = false ] || [ "$refused" -gt 0 ] || fail "refused on no tree"
    ;;

  cpuinfocopy)
    # A /proc/cpuinfo the domain may not read becomes the kit's own copy with --assume: where
    # the phone's cannot be read the guard reads the copy, elsewhere the phone's.
    labelled_phone vendor_proc_ppm proc_cpuinfo
    write_kit "$phone" --domain mediacodec --assume
    jq -e '.cpuinfo.kit_copy and .cpuinfo.checked and any(.entries[]; .table == "path_cpuinfo")' \
      "$work/kit/kit.json" > /dev/null || fail "the kit holds no copy of /proc/cpuinfo"
    grep -q "the check reads the kit's copy" "$work/kit/KIT.md" || fail "KIT.md does not say it reads its copy"
    entries=$(jq '.entries | length' "$work/kit/kit.json")
    build_driver
    unreadable=$(variant unreadable < /dev/null)
    rm "$unreadable/proc/cpuinfo"
    [ "$(applied_root "$unreadable")" = "$entries" ] || fail "the kit's copy is not read: $(cat "$work/err")"
    [ "$(top_record "$work/out")" = "$(deep_record "$work/kit/kit.json")" ] ||
      fail "the record with the kit's copy is not kit.json's expected one"
    "${run[@]}" "$probe" --root "$unreadable" --kit "$work/kit" > "$work/probe" 2> "$work/err" || true
    cmp -s "$work/out" "$work/probe" || fail "the probe with the kit's copy differs: $(cat "$work/err")"
    [ "$(applied_root "$devices/pixel-8")" = -3 ] || fail "the copy stands in for a phone that reads"
    # Without the copy there is nothing to check against.
    rm -rf "$work/kit"
    write_kit "$tree"
    jq -e '.cpuinfo.kit_copy == false' "$work/kit/kit.json" > /dev/null || fail "a copy without --domain"
    build_driver
    [ "$(applied_root "$unreadable")" = -4 ] || fail "an unreadable /proc/cpuinfo is not -4"
    ! grep -q '^changed ' "$work/err" || fail "it changed entries when it could not check"
    ;;

  rootlength)
    write_kit "$tree"
    build_driver
    entries=$(jq '.entries | length' "$work/kit/kit.json")
    longest=$(driver longest "$tree")
    storage=$(sed -n 's/^#define OAL_KIT_ROOTED_MAX (\([0-9]*\) + \([0-9]*\))$/\1 + \2/p' \
      "$work/kit/oal_kit.c")
    [ -n "$storage" ] || fail "oal_kit.c has no OAL_KIT_ROOTED_MAX"
    storage=$((storage))
    mkdir "$work/p"
    base=$work/p/
    fits=$((storage - 1 - longest - ${#base}))
    [ "$fits" -gt 0 ] && [ "$fits" -lt 255 ] || fail "cannot make a root of $((fits + ${#base})) bytes"
    name=$(printf 'r%.0s' $(seq "$fits"))
    ln -s "$tree" "$base$name"
    ln -s "$tree" "$base${name}r"
    [ "$(applied_root "$base$name")" = "$entries" ] ||
      fail "a root of $((${#base} + fits)) bytes, the longest path then $((storage - 1)), is refused"
    [ "$(applied_root "$base${name}r")" = -1 ] ||
      fail "a root one byte longer gives $(sed -n '1p' "$work/err")"
    ! grep -q '^changed ' "$work/err" || fail "a root too long changed entries"
    ;;

  probes)
    # Wrong usage is 2, apart from a failed query's 1.
    for args in "--bogus" "--root" "--root $devices/sample --overlay" "--overlay ''" "--kit" "--kit ''"; do
      set +e
      eval '"${run[@]}" "$probe"' "$args" > "$work/out" 2> "$work/err"
      status=$?
      set -e
      [ "$status" = 2 ] || fail "oal-probe $args exits $status, not 2"
      [ ! -s "$work/out" ] || fail "oal-probe $args printed a report"
      grep -q "^usage: oal-probe" "$work/err" || fail "oal-probe $args gives no usage"
    done
    # A kernel file that would block or never end the read, or a link out of the tree, is
    # refused by name, with exit 2 and no report. The margin is many times a run's few ms.
    while read -r option planted kind; do
      rm -rf "$work/probed" && cp -r "$devices/sample" "$work/probed" && mkdir -p "$work/over/proc"
      dir=$work/probed
      [ "$option" = --overlay ] && dir=$work/over
      rm -f "$dir/$planted"
      case $kind in
        fifo) mkfifo "$dir/$planted" ;;
        zero) ln -s /dev/zero "$dir/$planted" ;;
        socket) python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$dir/$planted" ;;
        outside) echo "processor : 0" > "$work/outside" && ln -s "$work/outside" "$dir/$planted" ;;
      esac
      set +e
      timeout 60 "${run[@]}" "$probe" "$option" "$dir" > "$work/out" 2> "$work/err"
      status=$?
      set -e
      [ "$status" = 2 ] || fail "oal-probe $option with $planted a $kind exits $status, not 2"
      [ ! -s "$work/out" ] || fail "oal-probe $option with $planted a $kind printed a report"
      [ "$(wc -l < "$work/err")" = 1 ] && grep -qF "$dir/$planted" "$work/err" ||
        fail "oal-probe $option with $planted a $kind: $(cat "$work/err")"
      rm -rf "$work/over"
    done <<EOF
--root proc/cpuinfo fifo
--root proc/cpuinfo zero
--root proc/cpuinfo socket
--root proc/cpuinfo outside
--overlay proc/cpuinfo fifo
--overlay proc/cpuinfo zero
EOF
    if [ -n "${ARM64_PROBE:-}" ]; then
      command -v qemu-aarch64 > /dev/null || fail "qemu-aarch64 is not installed"
      for name in sample nexus5x pixel-8; do
        "${run[@]}" "$probe" --root "$devices/$name" > "$work/host" || true
        qemu-aarch64 "$ARM64_PROBE" --root "$devices/$name" > "$work/arm64" || true
        [ -s "$work/host" ] || fail "the host's probe printed nothing on $name"
        cmp -s "$work/host" "$work/arm64" || fail "the arm64 probe differs on $name"
      done
      found=$(find "$BUILD_DIR" \( -name 'libjpeg-mirel-oal.so*' -o -name oal-cpuinfo \) \
                -type f | grep -v -e "^$BUILD_DIR/libjpeg-mirel-oal.so" \
                -e "^$BUILD_DIR/tools/oal-cpuinfo/oal-cpuinfo$" || true)
      [ -z "$found" ] || fail "the cross build made more than the probe:"$'\n'"$found"
    fi
    [ "${INSTALL:-}" = 1 ] || exit 0
    "${CMAKE:-cmake}" --install "$BUILD_DIR" --prefix "$work/prefix" > /dev/null
    [ -x "$work/prefix/libexec/oal-cpuinfo/oal-probe" ] || fail "no libexec/oal-cpuinfo/oal-probe"
    [ -z "${ARM64_PROBE:-}" ] || [ -x "$work/prefix/libexec/oal-cpuinfo/oal-probe-arm64-v8a" ] ||
      fail "no libexec/oal-cpuinfo/oal-probe-arm64-v8a"
    [ ${#run[@]} -eq 0 ] || exit 0
    bwrap --unshare-user --uid 2000 --gid 2000 --ro-bind / / true 2> /dev/null || exit 0
    # The installed tool finds the installed probe, and nothing else.
    installed_verify() {
      set +e
      PATH=$source/tools/standin-adb:$PATH FAKE_ADB_ROOT=$devices/sample \
        "$work/prefix/bin/oal-cpuinfo" verify --adb > "$work/out" 2> "$work/err"
      status=$?
      set -e
    }
    installed_verify
    [ "$status" = 0 ] || fail "the installed verify exits $status: $(cat "$work/err")"
    grep -q "result 0 ok" "$work/out" || fail "the installed verify: $(cat "$work/out")"
    rm "$work/prefix/libexec/oal-cpuinfo/oal-probe"
    installed_verify
    [ "$status" = 1 ] && grep -q "no probe for it" "$work/err" ||
      fail "without its libexec probe the installed verify exits $status: $(cat "$work/err")"
    ;;
  soong)
    # Two phones' kits, named after their devices, in one vendor tree with the library.
    names=()
    for phone_device in 'alpha' 'beta x/1'; do
      capture=$work/capture-${#names[@]}
      cp -r "$tree" "$capture"
      rm -f "$capture/expected.json" "$capture/plan.json"
      { echo "# oal-cpuinfo capture"; echo "source: adb"; echo "time: 2026-12-30T10:00:00Z"
        echo "device device: $phone_device"
        (cd "$capture" && find proc sys -type f) | sed 's|^|copied\t/|'; } > "$capture/CAPTURE"
      "${tool[@]}" plan --assume --root "$capture" --write-kit "$work/kit-${#names[@]}" \
        > /dev/null || fail "plan --write-kit on the capture of $phone_device"
      names+=("$(sed -n '/^phony {$/,/^}$/s/^    name: "\(.*\)",$/\1/p' "$work/kit-${#names[@]}/Android.bp")")
    done
    [ "${names[*]}" = "oal-kit-alpha oal-kit-beta_x_1" ] ||
      fail "the default kit names are ${names[*]}, not made from the devices"
    modules() { sed -n 's/^    name: "\(.*\)",$/\1/p' "$1/Android.bp"; }
    shared=$({ modules "$work/kit-0"; modules "$work/kit-1"; } | sort | uniq -d)
    [ -z "$shared" ] || fail "two phones' kits share modules: $shared"
    for k in 0 1; do
      kit=$work/kit-$k name=${names[$k]}
      bp=$kit/Android.bp
      diff=$(bpfmt -d "$bp") || fail "bpfmt cannot read $name's Android.bp"
      [ -z "$diff" ] || fail "bpfmt would change $name's Android.bp:"$'\n'"$diff"
      # What mini-soong skips: the package's licence is the license module, whose text is the
      # project's; every prebuilt_etc's file is in the kit, and the phony module needs each.
      block() { sed -n "/^$1 {\$/,/^}\$/p" "$bp"; }
      [ "$(block package | sed -n 's/^    default_applicable_licenses: \["\(.*\)"\],$/\1/p')" = "$name-license" ] ||
        fail "$name's package does not apply $name-license: $(block package)"
      [ "$(block license | grep -c -e "^    name: \"$name-license\",\$" \
             -e '^    license_kinds: \["SPDX-license-identifier-Apache-2.0"\],$' \
             -e '^    license_text: \["LICENSE"\],$')" = 3 ] ||
        fail "$name's license module: $(block license)"
      cmp -s "$source/LICENSE" "$kit/LICENSE" || fail "$name's LICENSE is not the project's"
      block prebuilt_etc | sed -n 's/^    src: "\(.*\)",$/\1/p' | while read -r src; do
        [ -f "$kit/$src" ] || fail "$name's prebuilt_etc names $src, which the kit lacks"
      done
      diff <(block prebuilt_etc | sed -n 's/^    name: "\(.*\)",$/\1/p' | sort) \
        <(block phony | sed -n 's/^        "\(.*\)",$/\1/p; s/^    required: \["\(.*\)"\],$/\1/p' | sort) \
        > "$work/diff" || fail "$name's phony module does not need its files:"$'\n'"$(cat "$work/diff")"
    done

    # mini-soong builds the library and both kits' archives from one tree.
    soong=$work/tree
    mkdir "$soong"
    cp -r "$source/Android.bp" "$source/include" "$source/cpuinfo" "$source/oal" "$soong/"
    cp -r "$work/kit-0" "$soong/kit-0"
    cp -r "$work/kit-1" "$soong/kit-1"
    cd "$soong"
    mini-soong '**/Android.bp' Makefile 2> "$work/mini-soong.log" ||
      fail "mini-soong: $(cat "$work/mini-soong.log")"
    targets=(libjpeg-mirel-oal.so)
    overrides=()
    for name in "${names[@]}"; do
      targets+=("$name-apply.a" "$name-apply-dlopen.a")
      # What mini-soong lacks: header_libs.
      overrides+=("$name-apply-dlopen_SYSTEM_INCLUDES=-I$soong/include")
    done
    make CXXFLAGS=-std=c++20 liblog_INCLUDES=-I/usr/include/android "${overrides[@]}" \
      "${targets[@]}" > "$work/make.log" 2>&1 || fail "make: $(tail -20 "$work/make.log")"
    # Debian keeps the Android log library apart.
    android=/usr/lib/$("$cc" -print-multiarch)/android
    for k in 0 1; do
      name=${names[$k]}
      # The dlopen archive references no path entry; the linked one those the kit points.
      ! nm --undefined-only "$name-apply-dlopen.a" | grep -q ' path_' ||
        fail "$name-apply-dlopen.a references the library's path entries"
      nm --undefined-only "$name-apply.a" | grep -q ' path_' ||
        fail "$name-apply.a references no path entry"
      flags=(-std=c99 -I "$soong/kit-$k" -I "$soong/include" -I "$source/tools/oal-probe"
             "$source/tests/inspector/kit_apply.c" "$source/tools/oal-probe/probe_json.c")
      "$cc" "${flags[@]}" "$source/tools/oal-probe/probe_paths.c" "$name-apply.a" \
        -L. -ljpeg-mirel-oal -Wl,-rpath,"$soong" -Wl,-rpath-link,"$android" -o "$work/linked-$k" 2> "$work/cc" ||
        fail "a driver does not link with $name-apply.a and the library:"$'\n'"$(cat "$work/cc")"
      "$cc" "${flags[@]}" -DKIT_APPLY_DLOPEN "$name-apply-dlopen.a" -ldl -o "$work/loading-$k" \
        2> "$work/cc" ||
        fail "a driver does not link with $name-apply-dlopen.a alone:"$'\n'"$(cat "$work/cc")"
      LD_LIBRARY_PATH=$android "$work/linked-$k" apply "$tree" "$work/kit-$k/files" \
        > "$work/linked" 2> /dev/null || true
      LD_LIBRARY_PATH=$android "$work/loading-$k" apply "$tree" "$work/kit-$k/files" \
        "$soong/libjpeg-mirel-oal.so" > "$work/opened" 2> /dev/null || true
      [ "$(top_record "$work/linked")" = "$(deep_record "$work/kit-$k/kit.json")" ] ||
        fail "$name-apply.a does not give kit.json's expected record"
      cmp -s "$work/linked" "$work/opened" || fail "$name-apply-dlopen.a gives another report"
    done
    ;;
  *) fail "unknown mode $mode" ;;
esac
