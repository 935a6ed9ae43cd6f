#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# plan against the device corpus.
# usage: plan_test.sh MODE DEVICES_DIR DEVICE -- TOOL...
#   golden    plan --json equals DEVICE/plan.json, and the exit status its final result
#   overlay   the written overlay keeps every device file as it was, adds only what the device
#             lacks (never /proc/cpuinfo), and explain on it gives the plan's final result and
#             record
#   perturbed without its cputopo nodes and each policy's first frequency list, the same
#             overlay checks, and plan gets at least as far as on the device itself
#   vendor    with the device's cputopo folder taken away, plan --assume writes the clusters
#             that the vendor's own nodes give the library
#   assume    plan --assume: the overlay checks, where only a file OVERLAY lists as replaced
#             differs from the device's; a real device reaches 0 unless nothing orders a
#             cluster that needs a stand-in (rank-unknown); every file says its basis; a
#             stand-in model keeps the ranks in the kernel's cpu_capacity order
#   capture   a local capture of the tree plans as the tree does, with and without --assume:
#             the same JSON but for the root, the device's identity and CAPTURE's source and time
# usage: plan_test.sh fixture NAME -- TOOL...
#   small trees, each shaped to show one rule of plan's
set -euo pipefail
mode=$1
if [ "$mode" = fixture ]; then
  devices="" device=$2
  shift 3
else
  devices=$2 device=$3
  shift 4
fi
tool=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
tree=$devices/$device

# The tool prints JSON two spaces a level: the record of explain, and plan's final one, one
# level deeper, made alike.
explain_record() { sed -n '/^  "record": {/,/^  },/p' "$1"; }
final_record() { sed -n '/^    "record": {/,/^    },/p' "$1" | sed 's/^  //'; }
final_result() { sed -n 's/^    "result": \(-\?[0-9]*\),$/\1/p' "$1" | tail -n 1; }
explain_result() { sed -n 's/^  "result": \(-\?[0-9]*\),$/\1/p' "$1"; }
# Whether the device's online list names a CPU.
online() {
  local item
  IFS=, read -ra items < "$tree/sys/devices/system/cpu/online"
  for item in "${items[@]}"; do
    if [[ $item == *-* ]]; then
      [ "$1" -ge "${item%-*}" ] && [ "$1" -le "${item#*-}" ] && return 0
    elif [ "$1" = "$item" ]; then
      return 0
    fi
  done
  return 1
}
# put TREE PATH TEXT...: a file below the tree's CPU folder (or, with a leading /, its root).
put() {
  local tree=$1 path=$2
  shift 2
  [[ $path == /* ]] || path=/sys/devices/system/cpu/$path
  mkdir -p "$(dirname "$tree$path")"
  printf '%s\n' "$@" > "$tree$path"
}
# cpuinfo TREE PART...: /proc/cpuinfo with one block per CPU, CPU n of the n-th part, Arm's
# unless the part is IMPLEMENTER:PART; architecture 7 for Arm's ARMv7 parts (0xc0N), else 8.
cpuinfo() {
  local tree=$1 n=0 part implementer architecture
  shift
  mkdir -p "$tree/proc"
  for part in "$@"; do
    implementer=0x41
    [[ $part != *:* ]] || implementer=${part%:*} part=${part#*:}
    architecture=8
    [[ $implementer != 0x41 || $part != 0xc0? ]] || architecture=7
    printf 'processor\t: %d\nCPU implementer\t: %s\nCPU architecture: %s\nCPU part\t: %s\n\n' \
      "$n" "$implementer" "$architecture" "$part"
    n=$((n + 1))
  done > "$tree/proc/cpuinfo"
}
# policy TREE CPUS FREQUENCIES: each CPU of the list (0-3) in one cpufreq policy.
policy() {
  local tree=$1 list=$2 frequencies=$3 cpu
  for ((cpu = ${list%-*}; cpu <= ${list#*-}; cpu++)); do
    put "$tree" "cpu$cpu/cpufreq/related_cpus" "$(seq -s ' ' "${list%-*}" "${list#*-}")"
    put "$tree" "cpu$cpu/cpufreq/affected_cpus" "$(seq -s ' ' "${list%-*}" "${list#*-}")"
    [ -z "$frequencies" ] || put "$tree" "cpu$cpu/cpufreq/scaling_available_frequencies" "$frequencies"
  done
}
make_fixture() {
  local name=$1 tree=$2 cpu
  mkdir -p "$tree"
  case $name in
    galaxy-s5 | galaxy-s5-denied)
      # Cortex-A7 and Cortex-A15 clusters, no cputopo nodes, no frequency list: only the
      # kernel's bounds.
      put "$tree" possible 0-7
      put "$tree" online 0-7
      for cpu in 0 1 2 3 4 5 6 7; do
        if [ $cpu -lt 4 ]; then
          put "$tree" "cpu$cpu/topology/core_siblings_list" 0-3
          put "$tree" "cpu$cpu/cpufreq/cpuinfo_max_freq" 1300000
          put "$tree" "cpu$cpu/cpufreq/cpuinfo_min_freq" 500000
          put "$tree" "cpu$cpu/cpu_capacity" 446
        else
          put "$tree" "cpu$cpu/topology/core_siblings_list" 4-7
          put "$tree" "cpu$cpu/cpufreq/cpuinfo_max_freq" 1900000
          put "$tree" "cpu$cpu/cpufreq/cpuinfo_min_freq" 800000
          put "$tree" "cpu$cpu/cpu_capacity" 1024
        fi
      done
      policy "$tree" 0-3 ""
      policy "$tree" 4-7 ""
      cpuinfo "$tree" 0xc07 0xc07 0xc07 0xc07 0xc0f 0xc0f 0xc0f 0xc0f
      if [ "$name" = galaxy-s5-denied ]; then
        put "$tree" cpu0/cpufreq/scaling_available_frequencies "500000 1300000"
        printf '# oal-cpuinfo capture\nsource: adb\ntime: 2026-12-30T10:00:00Z\n%s\t%s\n' \
          "permission denied" /sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies \
          > "$tree/CAPTURE"
      fi
      ;;
    lone-prime)
      put "$tree" possible 0-7
      put "$tree" cputopo/is_big_little 1
      put "$tree" cputopo/nr_clusters 3
      printf 'cluster0: f\ncluster1: 70\ncluster2: 80\n' > "$tree/sys/devices/system/cpu/cputopo/cpus_per_cluster"
      policy "$tree" 0-3 "300000 1800000"
      policy "$tree" 4-6 "400000 2400000"
      put "$tree" cpu7/cpufreq/related_cpus 7
      put "$tree" cpu7/cpufreq/scaling_available_frequencies "500000 2800000"
      cpuinfo "$tree" 0xd05 0xd05 0xd05 0xd05 0xd0b 0xd0b 0xd0b 0xd0b
      ;;
    four-clusters)
      put "$tree" possible 0-7
      policy "$tree" 0-1 "300000 1800000"
      policy "$tree" 2-3 "300000 2000000"
      policy "$tree" 4-5 "400000 2400000"
      policy "$tree" 6-7 "500000 2800000"
      cpuinfo "$tree" 0xd03 0xd03 0xd05 0xd05 0xd0a 0xd0a 0xd0b 0xd0b
      ;;
    partial-cputopo)
      put "$tree" possible 0-7
      put "$tree" cputopo/is_big_little 1
      policy "$tree" 0-3 "300000 1800000"
      policy "$tree" 4-7 "400000 2400000"
      cpuinfo "$tree" 0xd05 0xd05 0xd05 0xd05 0xd0b 0xd0b 0xd0b 0xd0b
      ;;
    cpu16)
      put "$tree" possible 0-3,16-17
      put "$tree" cputopo/is_big_little 1
      put "$tree" cputopo/nr_clusters 2
      printf 'cluster0: f\ncluster1: 30000\n' > "$tree/sys/devices/system/cpu/cputopo/cpus_per_cluster"
      policy "$tree" 0-3 "300000 1800000"
      policy "$tree" 16-17 "400000 2400000"
      cpuinfo "$tree" 0xd03 0xd03 0xd03 0xd03 0xc0f 0xc0f 0xc0f 0xc0f 0xc0f 0xc0f 0xc0f 0xc0f \
        0xc0f 0xc0f 0xc0f 0xc0f 0xc0f 0xc0f
      ;;
    foreign-compatible)
      # Semi-custom cores whose device tree names the vendor's own core.
      put "$tree" possible 0-7
      put "$tree" cputopo/is_big_little 1
      put "$tree" cputopo/nr_clusters 2
      printf 'cluster0: f\ncluster1: f0\n' > "$tree/sys/devices/system/cpu/cputopo/cpus_per_cluster"
      policy "$tree" 0-3 "300000 1800000"
      policy "$tree" 4-7 "400000 2800000"
      for cpu in 0 1 2 3 4 5 6 7; do
        put "$tree" "cpu$cpu/of_node/compatible" "qcom,kryo385"
      done
      cpuinfo "$tree" 0x51:0x803 0x51:0x803 0x51:0x803 0x51:0x803 0x51:0x802 0x51:0x802 \
        0x51:0x802 0x51:0x802
      ;;
    foreign-list | full-overlay)
      # CPU 0's list names another CPU only: it groups nothing for CPU 0.
      put "$tree" possible 0-3
      put "$tree" cpu0/cpufreq/related_cpus 9
      policy "$tree" 1-3 "300000 1800000"
      put "$tree" cpu0/cpufreq/scaling_available_frequencies "300000 1800000"
      cpuinfo "$tree" 0xd03 0xd03 0xd03 0xd03
      ;;
    cluster-mate)
      # CPU 0 in no cpufreq policy, without a frequency list or affected_cpus of its own; the
      # other CPUs of its cluster in one policy.
      put "$tree" possible 0-3
      put "$tree" online 0-3
      for cpu in 0 1 2 3; do put "$tree" "cpu$cpu/topology/core_siblings_list" 0-3; done
      policy "$tree" 1-3 "300000 1800000"
      cpuinfo "$tree" 0xd05 0xd05 0xd05 0xd05
      ;;
    partless-block)
      # CPU 7's own /proc/cpuinfo block names no part; its cluster's others report a part that no
      # kernel file names.
      put "$tree" possible 0-7
      put "$tree" cputopo/is_big_little 1
      put "$tree" cputopo/nr_clusters 2
      printf 'cluster0: f\ncluster1: f0\n' > "$tree/sys/devices/system/cpu/cputopo/cpus_per_cluster"
      policy "$tree" 0-3 "300000 1800000"
      policy "$tree" 4-7 "400000 2800000"
      cpuinfo "$tree" 0xd05 0xd05 0xd05 0xd05 0x53:0x002 0x53:0x002 0x53:0x002
      printf 'processor\t: 7\nCPU implementer\t: 0x53\nCPU architecture: 8\n\n' >> "$tree/proc/cpuinfo"
      ;;
    *) fail "unknown fixture $name" ;;
  esac
}

# How many stages a result has passed: -2 none, -3 the topology, -4 two, 0 all three.
stages_passed() { case $1 in 0) echo 3 ;; -4) echo 2 ;; -3) echo 1 ;; *) echo 0 ;; esac; }
# Masks as plain hexadecimal, one a line: "cluster0: 0f" gives f.
masks() { while read -r first second; do printf '%x\n' "$((16#${second:-$first}))"; done; }

# plan --write-overlay on a tree (and the plan's further options), then: explain on the
# overlay gives the plan's final result and record, every device file is the same there but
# those OVERLAY lists as replaced, and only files the device lacks were added.
check_overlay() {
  local device=$1
  shift
  set +e
  "${tool[@]}" plan --json --root "$device" --write-overlay "$work/overlay" "$@" > "$work/plan"
  "${tool[@]}" explain --json --root "$work/overlay" > "$work/explain"
  set -e
  [ -n "$(final_result "$work/plan")" ] || fail "plan printed no final result"
  [ "$(final_result "$work/plan")" = "$(explain_result "$work/explain")" ] ||
    fail "the overlay's result is not the plan's final one"
  [ -n "$(explain_record "$work/explain")" ] || fail "explain printed no record"
  [ "$(final_record "$work/plan")" = "$(explain_record "$work/explain")" ] ||
    fail "the overlay's record is not the plan's final one"
  (cd "$work/overlay" && find . -type f ! -name OVERLAY) | while read -r f; do
    if [ -e "$device/$f" ] && grep -q "^replaced	${f#.}	" "$work/overlay/OVERLAY"; then
      jq -e --arg p "${f#.}" '[.steps[].add[] | select(.path == $p)] | last | .replaces' \
        "$work/plan" > /dev/null || fail "$f replaced, but its step does not say so"
    elif [ -e "$device/$f" ]; then
      cmp -s "$device/$f" "$work/overlay/$f" || fail "the overlay changed $f"
      ! grep -q "^added	${f#.}	" "$work/overlay/OVERLAY" || fail "added $f, which the device has"
    else
      grep -q "^added	${f#.}	" "$work/overlay/OVERLAY" || fail "$f in the overlay, neither the device's nor added"
    fi
  done
  ! grep -q "^added	/proc/cpuinfo	" "$work/overlay/OVERLAY" || fail "added /proc/cpuinfo"
  # A file that stood in only while the plan looked further leaves no folder behind.
  (cd "$work/overlay" && find . -type d -empty) | while read -r d; do
    [ -d "$device/$d" ] || fail "the overlay holds an empty folder $d that the device lacks"
  done
}

# Each model line of a plan's text against the CPU's own core (show --table's CORE): the core's
# name, or a stand-in said to be one, never another core's name.
check_model_names() {
  local line cpu core words
  "${tool[@]}" show --table --columns CPU,CORE --root "$tree" | tail -n +2 > "$work/cores" || true
  while IFS= read -r line; do
    [[ $line =~ ^\ \ model:\ +(.*)\ \(CPU\ ([0-9]+)\)$ ]] || continue
    words=${BASH_REMATCH[1]} cpu=${BASH_REMATCH[2]}
    core=$(awk -v c="$cpu" '$1 == c { print $2 }' "$work/cores")
    [ "$words" != Cortex-A0 ] || fail "model named Cortex-A0 for CPU $cpu"
    [ -z "$core" ] || [ "$core" = - ] || [ "$words" = "$core" ] || [[ $words == stand-in* ]] ||
      [[ $words == "$core,"* ]] || fail "CPU $cpu's model is named $words, but it is $core"
  done < "$1"
}
# The blockers' shape: blockers other than not-arm64 empty exactly when the final result is
# 0 and no rank goes against the evidence, not-arm64 only ever first, blocked their first, and
# each with its cluster and assumption.
check_blockers() {
  jq -e '([.blockers[] | select(.cause != "not-arm64")] | length == 0) ==
           (.final.result == 0 and all(.blockers[]; .cause != "rank-inverted"))
         and ([.blockers[1:][] | select(.cause == "not-arm64")] | length == 0)
         and .blocked == (.blockers[0] // null)
         and all(.blockers[]; has("cluster") and has("assumption") and (.advice | length) > 0)' \
    "$1" > /dev/null ||
    fail "blockers and blocked do not agree with the final result:"$'\n'"$(jq -c '{blockers, blocked, final: .final.result}' "$1")"
}
# Without --assume no added file is an assumption or stands in for the device's.
check_no_assumption() {
  jq -e 'all(.steps[].add[]; .basis == "kernel" and .assumption == null and .replaces == false)' \
    "$1" > /dev/null ||
    fail "plan without --assume assumed:"$'\n'"$(jq -c '[.steps[].add[] | select(.basis != "kernel" or .replaces)]' "$1")"
}
# Each cluster's capacity rank against the kernel's cpu_capacity of its first CPU that has one:
# a cluster whose model is a stand-in never ranks against that order.
check_stand_in_ranks() {
  local plan=$1 tree=$2 i j n mask cpu
  [ "$(jq '.final.result' "$plan")" = 0 ] || return 0
  n=$(jq '.final.record.nr_clusters' "$plan")
  local -a caps=() ranks=() stand=()
  for ((i = 0; i < n; i++)); do
    mask=$(jq ".final.record.clusters[$i].cpumask" "$plan")
    ranks[i]=$(jq ".final.record.clusters[$i].capacity" "$plan")
    caps[i]="" stand[i]=0
    for ((cpu = 0; cpu < 32; cpu++)); do
      (((mask >> cpu) & 1)) || continue
      if [ -z "${caps[i]}" ] && [ -f "$tree/sys/devices/system/cpu/cpu$cpu/cpu_capacity" ]; then
        caps[i]=$(cat "$tree/sys/devices/system/cpu/cpu$cpu/cpu_capacity")
      fi
      if jq -e --arg p "/sys/devices/system/cpu/cpu$cpu/of_node/compatible" \
        'any(.steps[].add[]; .path == $p and .basis == "assumption")' "$plan" > /dev/null; then
        stand[i]=1
      fi
    done
  done
  for ((i = 0; i < n; i++)); do
    [ "${stand[i]}" = 1 ] && [ -n "${caps[i]}" ] || continue
    for ((j = 0; j < n; j++)); do
      [ "$j" != "$i" ] && [ -n "${caps[j]}" ] || continue
      if { [ "${caps[i]}" -lt "${caps[j]}" ] && [ "${ranks[i]}" -gt "${ranks[j]}" ]; } ||
         { [ "${caps[i]}" -gt "${caps[j]}" ] && [ "${ranks[i]}" -lt "${ranks[j]}" ]; }; then
        fail "stand-in cluster $i ranks ${ranks[i]}, cluster $j ${ranks[j]}, but cpu_capacity gives ${caps[i]} and ${caps[j]}"
      fi
    done
  done
}

case $mode in
  golden)
    set +e
    "${tool[@]}" plan --json --root "$tree" > "$work/out"
    status=$?
    set -e
    # A phone that cannot load the library fails whatever the files give.
    want=$(jq 'if .final.result == 0 and all(.blockers[]; .cause != "not-arm64") then 0 else 1 end' \
      "$tree/plan.json")
    [ "$status" = "$want" ] || fail "exit $status, expected $want"
    diff -u "$tree/plan.json" "$work/out" > "$work/diff" ||
      fail "plan of $device differs from its plan.json:"$'\n'"$(head -40 "$work/diff")"
    check_blockers "$work/out"
    check_no_assumption "$work/out"
    ;;
  assume)
    check_overlay "$tree" --assume
    check_blockers "$work/plan"
    jq -e 'all(.steps[].add[]; (.basis == "kernel" and .assumption == null) or
                               (.basis == "assumption" and (.assumption | length) > 0))' \
      "$work/plan" > /dev/null || fail "an added file does not say its basis"
    jq -e 'all(.blockers[]; .assumption == null)' "$work/plan" > /dev/null ||
      fail "a blocker that an assumption removes is left with --assume"
    # A working query never ranks a cluster of a lower published class at or above one of a
    # higher class, unless plan says it cannot help it.
    jq -e '.final.result != 0 or any(.blockers[]; .cause == "rank-inverted") or
           all(.final.disagreements[]; test(", but their cores are ") | not)' "$work/plan" \
      > /dev/null || fail "the ranks go against the classes: $(jq -c .final.disagreements "$work/plan")"
    # No output names a core the CPU is not: a stand-in is said to be one.
    set +e
    "${tool[@]}" plan --assume --root "$tree" > "$work/text"
    set -e
    check_model_names "$work/text"
    # A real device gets through, unless nothing the capture holds orders a cluster that needs
    # a stand-in: a guess there could invert the codec's order.
    if [[ $device != synth-* ]]; then
      [ "$(final_result "$work/plan")" = 0 ] ||
        jq -e '.blockers != [] and all(.blockers[]; .cause == "rank-unknown")' "$work/plan" \
          > /dev/null ||
        fail "with --assume the query still fails: $(jq -c '.blockers' "$work/plan")"
    fi
    # A device that works without assumptions gets none.
    if [ "$(final_result "$tree/plan.json")" = 0 ]; then
      jq -e --slurpfile bare "$tree/plan.json" '.steps == $bare[0].steps' "$work/plan" \
        > /dev/null || fail "--assume added to a plan that worked without it"
    fi
    check_stand_in_ranks "$work/plan" "$tree"
    ;;
  overlay)
    check_overlay "$tree"
    # An overlay folder that is not empty is refused and left as it was.
    before=$(cd "$work/overlay" && find . | sort | md5sum)
    set +e
    "${tool[@]}" plan --root "$tree" --write-overlay "$work/overlay" > /dev/null 2> "$work/err"
    status=$?
    set -e
    [ "$status" = 2 ] || fail "a second plan into the overlay exits $status"
    grep -q "exists and is not empty" "$work/err" || fail "the refusal does not say why"
    [ "$(cd "$work/overlay" && find . | sort | md5sum)" = "$before" ] || fail "a refused plan wrote"
    ;;
  perturbed)
    # The device's cputopo nodes and the first frequency list of each policy of several CPUs
    # whose first CPU is online taken away: the other CPUs of the policy still give it, so plan
    # gets as far as on the device itself. (An offline first CPU blocks the plan on purpose.)
    cp -r "$tree" "$work/device"
    rm -rf "$work/device/sys/devices/system/cpu/cputopo"
    for related in "$work"/device/sys/devices/system/cpu/cpu*/cpufreq/related_cpus; do
      [ -f "$related" ] || continue
      read -r first second _ < "$related" || continue
      [ -n "${second:-}" ] && online "$first" || continue
      rm -f "$work/device/sys/devices/system/cpu/cpu$first/cpufreq/scaling_available_frequencies"
    done
    check_overlay "$work/device"
    want=$(final_result "$tree/plan.json") got=$(final_result "$work/plan")
    # Without its cputopo nodes, a device whose offline CPUs lost their files needs the
    # assumption that they form one more cluster; with it, it gets all the way.
    if [ "$(stages_passed "$got")" -lt "$(stages_passed "$want")" ] &&
       jq -e '.blockers[0].cause == "cpus-unplaced" and .blockers[0].assumption != null' \
         "$work/plan" > /dev/null; then
      rm -rf "$work/overlay"
      check_overlay "$work/device" --assume
      set +e
      "${tool[@]}" plan --json --assume --root "$tree" > "$work/device-assumed"
      set -e
      want=$(final_result "$work/device-assumed") got=$(final_result "$work/plan")
    fi
    [ "$(stages_passed "$got")" -ge "$(stages_passed "$want")" ] ||
      fail "plan gets less far without the files the policy gives: $got, not $want"
    ;;
  vendor)
    # The vendor's clusters as the library reads the vendor's own nodes.
    want=$(sed -n 's/^        "cpumask": \([0-9]*\),$/\1/p' "$tree/expected.json" |
             while read -r m; do printf '%x\n' "$m"; done)
    [ -n "$want" ] || fail "the device's own nodes give no clusters"
    cp -r "$tree" "$work/device"
    rm -r "$work/device/sys/devices/system/cpu/cputopo"
    set +e
    # Offline CPUs that lost their files form one more cluster only by that assumption.
    "${tool[@]}" plan --root "$work/device" --write-overlay "$work/overlay" --assume > "$work/out"
    set -e
    got=$(masks < "$work/overlay/sys/devices/system/cpu/cputopo/cpus_per_cluster" || true)
    [ "$got" = "$want" ] || fail "plan's clusters"$'\n'"$got"$'\n'"are not the vendor's"$'\n'"$want"
    ;;
  ranks)
    # plan --assume on today's phones: which cluster gets which stand-in, from which evidence.
    # DEVICE is NAME or NAME:LAYOUT.
    layout=()
    if [[ $device == *:* ]]; then layout=(--layout "${device#*:}") device=${device%%:*}; fi
    tree=$devices/$device
    set +e
    "${tool[@]}" plan --json --assume --root "$tree" "${layout[@]}" > "$work/plan"
    status=$?
    set -e
    expect() {
      jq -e "$1" "$work/plan" > /dev/null ||
        fail "$2:"$'\n'"$(jq -c '{standins: [.steps[].add[] | select(.path | test("compatible")) | {path, content, rank_from, basis}], blockers: [.blockers[] | {cause, cluster}], ranks: [.final.record.clusters[].capacity], final: .final.result}' "$work/plan")"
    }
    model() { echo "([.steps[].add[] | select(.path == \"/sys/devices/system/cpu/cpu$1/of_node/compatible\")] | .[0])"; }
    case $device in
      synth-gki-x1)
        expect "$(model 7) | .content == \"arm,cortex-a79\\u0000\" and .rank_from == \"class\"" \
          "the X1 stands in just above the A78s, by class"
        expect '[.final.record.clusters[].capacity] == [1, 2, 3]' "the X1 does not rank highest"
        expect '.steps[0].advice | test("cpufreq policies alone")' \
          "plan does not say the clusters rest on the cpufreq policies alone"
        "${tool[@]}" explain --json --root "$tree" > "$work/explain" || true
        jq -e '.kernel.one_topology_cluster and (.kernel.rank_notes | any(test("policies alone")))' \
          "$work/explain" > /dev/null || fail "explain does not say the topology lists are one cluster" ;;
      synth-gki-x3 | synth-gki-mixed)
        expect "$(model 7) | .content == \"arm,cortex-a716\\u0000\" and .rank_from == \"cpu_capacity\"" \
          "the X3 stands in just above the A715s, by cpu_capacity"
        expect '[.final.record.clusters[].capacity] == [1, 2, 3]' "the X3 does not rank highest" ;;
      synth-gki-x4)
        # cpu_capacity is the same everywhere: capacity-dmips-mhz orders the X4 above the A720s.
        expect "$(model 7) | .content == \"arm,cortex-a721\\u0000\" and .rank_from == \"dmips\"" \
          "the X4 stands in above the A720s, by capacity-dmips-mhz"
        # The device tree names both A720 clusters, which tie though their top speeds differ.
        expect '[.blockers[].cause] == ["rank-inverted"] and .blockers[0].cluster == 2' \
          "the tie of the A720 clusters is not told"
        expect '.final.rank_notes | any(test("same on every CPU")) and any(test("share rank 2"))' \
          "the final record does not say cpu_capacity orders nothing, nor that two ranks tie"
        [ "$status" = 1 ] || fail "an inverted rank exits $status" ;;
      synth-gki-oryon)
        expect "($(model 0) | .rank_from == \"cpu_capacity\") and ($(model 6) | .rank_from == \"cpu_capacity\")" \
          "the Oryon clusters are not ordered by cpu_capacity"
        expect '[.final.record.clusters[].capacity] == [1, 2] and
                all(.steps[].add[] | select(.path | test("compatible")); .replaces and .basis == "assumption" and (.assumption | test("qcom,oryon")))' \
          "the Oryon stand-ins do not say they replace the kernel's qcom,oryon" ;;
      synth-three-clusters)
        expect '.final.rank_notes == ["clusters 1 and 2 have one model, and only their first listed frequency orders them"]' \
          "two clusters of one model are not said to rest on their first frequency" ;;
      synth-gki-ten)
        expect '[.final.record.clusters[].capacity] == [1, 2, 3, 4] and .final.result == 0' \
          "the ten-CPU phone's four clusters are not ranked in order" ;;
      synth-offline)
        if [ ${#layout[@]} = 0 ]; then
          expect '[.blockers[].cause] == ["rank-unknown"] and .final.result == -4 and
                  all(.steps[].add[]; (.path | test("compatible")) | not)' \
            "an offline cluster that nothing orders gets a guess"
          expect '.blockers[0].advice | test("--layout") and test("online")' "no advice to capture again"
        else
          expect "$(model 4) | .content == \"arm,cortex-a57\\u0000\" and .basis == \"assumption\" and (.assumption | test(\"as --layout states\"))" \
            "the stated cores are not used as the engineer's statement"
          expect '[.final.record.clusters[].capacity] == [1, 2] and .blockers == []' \
            "the stated A57s do not rank above the A53s"
        fi ;;
      *) fail "no expectations for $device" ;;
    esac
    ;;
  layout)
    # --layout never goes against what the capture shows, and names no core that is not listed.
    tree=$devices/synth-offline
    for args in "0:cortex-a57|CPU 0" "4-7:cortex-a99|cortex-a99" "4-7|names no core" \
                "4-7:cortex-a57,5:cortex-a57|CPU 5 is named twice"; do
      set +e
      "${tool[@]}" plan --root "$tree" --layout "${args%%|*}" > "$work/out" 2> "$work/err"
      status=$?
      set -e
      [ "$status" = 2 ] || fail "--layout ${args%%|*} exits $status"
      grep -q -- "${args#*|}" "$work/err" || fail "--layout ${args%%|*} says: $(cat "$work/err")"
    done
    ;;
  capture)
    "${tool[@]}" capture "$work/capture" --root "$tree" > /dev/null || fail "capture exits $?"
    # What names the tree or the capture itself is set aside.
    bare='walk(if type == "object" then del(.root, .device) |
             if (.capture | type) == "object" then .capture |= del(.source, .time) else . end
           else . end)'
    for assume in "" --assume; do
      for from in "$tree" "$work/capture"; do
        set +e
        "${tool[@]}" plan --json --root "$from" $assume > "$work/plan"
        set -e
        jq "$bare" "$work/plan" > "$work/plan.$([ "$from" = "$tree" ] && echo tree || echo copy)" ||
          fail "plan $assume on $from printed no JSON"
      done
      diff -u "$work/plan.tree" "$work/plan.copy" > "$work/diff" ||
        fail "plan $assume on the capture of $device is not plan on the tree:"$'\n'"$(head -40 "$work/diff")"
    done
    ;;
  fixture)
    tree=$work/device
    make_fixture "$device" "$tree"
    # plan FILE ARGS...: plan --json on the fixture into FILE; a crash or a usage error fails.
    plan() {
      local file=$1 status=0
      shift
      "${tool[@]}" plan --json --root "$tree" "$@" > "$file" || status=$?
      [ "$status" -le 1 ] || fail "plan $* exits $status"
      check_blockers "$file"
    }
    # expect FILE FILTER WHAT: the jq filter holds on FILE.
    expect() {
      jq -e "$2" "$1" > /dev/null ||
        fail "$3:"$'\n'"$(jq -c '{steps: [.steps[] | {stage, add: [.add[] | {path, content, basis}]}], blockers: [.blockers[] | {stage, cause, cluster, assumption}], final: .final.result}' "$1")"
    }
    plan "$work/bare"
    plan "$work/assumed" --assume
    check_no_assumption "$work/bare"
    case $device in
      galaxy-s5)
        expect "$work/bare" '[.steps[].stage] == ["topology", "capacity"] and .final.result == -3' \
          "a topology step, then past the operating-point blocker a capacity step"
        expect "$work/bare" '.steps[1].add == [{"path": "/sys/devices/system/cpu/cpu4/of_node/compatible",
            "content": "arm,cortex-a15\u0000", "from": .steps[1].add[0].from, "basis": "kernel",
            "assumption": null, "replaces": false, "rank_from": null}]' "the Cortex-A15 cluster is named by Arm's number"
        # An ARMv7 phone (Cortex-A7 and A15): the library cannot load there, said first, and
        # the plan still goes on.
        expect "$work/bare" '[.blockers[] | [.stage, .cause, .cluster]] ==
            [[null, "not-arm64", null], ["operating-points", "no-kernel-source", 0],
             ["operating-points", "no-kernel-source", 1]]
            and all(.blockers[1:][]; (.assumption | test("cpuinfo_max_freq")))
            and .arm64 == {"ok": false, "from": "cpuinfo", "words": .blockers[0].reason}' \
          "not-arm64 first, then each cluster's missing frequency list with its assumption"
        expect "$work/assumed" '[.steps[].stage] == ["topology", "operating-points",
            "operating-points", "capacity"] and .final.result == 0 and
            [.blockers[].cause] == ["not-arm64"]' \
          "--assume removes both frequency blockers, not the one no file removes"
        set +e
        "${tool[@]}" plan --root "$tree" --assume --write-kit "$work/kit" > "$work/text" 2> "$work/err"
        status=$?
        set -e
        [ "$status" = 1 ] || fail "plan --write-kit on an ARMv7 phone exits $status"
        [ ! -e "$work/kit" ] || fail "a kit was written for an ARMv7 phone"
        grep -q "^oal-cpuinfo: plan: no kit written into $work/kit: .*cannot load on this phone" \
          "$work/err" || fail "plan does not say why no kit was written: $(cat "$work/err")"
        head -n 1 "$work/text" | grep -q "^the library and its kit are for arm64 .*CPU architecture 7 only" ||
          fail "plan's text does not say first that the library cannot load: $(head -n 2 "$work/text")"
        expect "$work/assumed" '[.steps[1].add[] | [.path, .content, .basis]] ==
            [["/sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies",
              "1300000 500000\n", "assumption"]]' \
          "the assumed list is cpuinfo_max_freq and cpuinfo_min_freq, highest first"
        expect "$work/assumed" '[.final.record.clusters[].capacity] == [1, 2]' \
          "the ranks are not the kernel's"
        ;;
      galaxy-s5-denied)
        # A list the phone refused: no file removes that, yet the capacity stage is still
        # looked at on the record the operating-point stage left.
        for f in "$work/bare" "$work/assumed"; do
          expect "$f" '[.steps[].stage] == ["topology", "capacity"] and .final.result == -3' \
            "past a refused list, the capacity step"
          expect "$f" '[.blockers[] | [.stage, .cause, .cluster, .assumption]] ==
              [[null, "not-arm64", null, null], ["operating-points", "file-denied", 0, null]] and
              (.blockers[1].advice | test("explain --domain"))' \
            "the refused list is the one blocker, with advice a person can act on"
        done
        ;;
      lone-prime)
        expect "$work/bare" '.final.result == 0 and [.steps[].add[] | [.path, .content]] ==
            [["/sys/devices/system/cpu/cpu7/cpufreq/affected_cpus", "7\n"]]' \
          "a one-CPU policy's missing affected_cpus is fixed from its related_cpus"
        ;;
      four-clusters)
        expect "$work/bare" '.final.result == 0 and any(.steps[0].add[];
            .path == "/sys/devices/system/cpu/cputopo/nr_clusters" and .content == "4\n")' \
          "four derived clusters fit the record"
        ;;
      partial-cputopo)
        expect "$work/bare" '.final.result == 0 and [.steps[0].add[].path] ==
            ["/sys/devices/system/cpu/cputopo/nr_clusters",
             "/sys/devices/system/cpu/cputopo/cpus_per_cluster"]' \
          "only the cputopo files the device lacks are added"
        ;;
      cpu16)
        for f in "$work/bare" "$work/assumed"; do
          expect "$f" 'all(.steps[].add[]; (.path | test("/cpu1[6-9]/")) | not) and
              any(.blockers[]; .stage == "capacity" and .cluster == 1)' \
            "a cluster past CPU 15 gets no file, and stays blocked"
        done
        ;;
      foreign-compatible)
        expect "$work/bare" '.steps == [] and [.blockers[] | [.stage, .cluster]] ==
            [["capacity", 0], ["capacity", 1]] and
            all(.blockers[]; .assumption | test("Cortex-A5?7?5 they are built on"))' \
          "without --assume the device's compatible stays, and each cluster names its assumption"
        expect "$work/assumed" '.final.result == 0 and [.steps[].add[] | [.path, .content,
            .basis, .replaces]] ==
            [["/sys/devices/system/cpu/cpu0/of_node/compatible", "arm,cortex-a55\u0000",
              "assumption", true],
             ["/sys/devices/system/cpu/cpu4/of_node/compatible", "arm,cortex-a75\u0000",
              "assumption", true]] and [.final.record.clusters[].capacity] == [1, 2]' \
          "with --assume the base designs stand in for the device's compatible"
        rm -rf "$work/overlay"
        check_overlay "$tree" --assume
        [ "$(grep -c '^replaced	/sys/devices/system/cpu/cpu[04]/of_node/compatible	' \
              "$work/overlay/OVERLAY")" = 2 ] || fail "OVERLAY does not list the replaced files"
        ;;
      foreign-list)
        expect "$work/bare" '[.blockers[0] | .stage, .cause] == ["topology", "cpus-unplaced"] and
            (.blockers[0].reason | test("^CPU 0 "))' "CPU 0's list names it not, so it is unplaced"
        expect "$work/assumed" '.final.result == 0 and any(.steps[0].add[];
            .path == "/sys/devices/system/cpu/cputopo/cpus_per_cluster" and
            .content == "cluster0: 1\ncluster1: e\n" and .basis == "assumption")' \
          "with --assume the unplaced CPU is one more cluster"
        ;;
      full-overlay)
        # The overlay on a small tmpfs, written by a user root's rights do not pass for: between
        # the size that takes not even the device's files and the one that takes every file, the
        # first file that does not fit is a cputopo node that stands in for the unplaced CPU only
        # while the plan looks further. plan must name it and fail as for any other file.
        sandbox=(bwrap --bind / / --dev /dev --unshare-user --uid 2000 --gid 2000)
        command -v bwrap > /dev/null && "${sandbox[@]}" true 2> /dev/null || exit 77
        chmod 755 "$work"
        mkdir "$work/small"
        named=""
        for ((pages = 1; pages <= 64; pages++)); do
          set +e
          "${sandbox[@]}" --size $((pages * 4096)) --tmpfs "$work/small" "${tool[@]}" plan \
            --root "$tree" --write-overlay "$work/small/overlay" > /dev/null 2> "$work/err"
          status=$?
          set -e
          grep -q "cannot write the overlay" "$work/err" || break
          if grep -q "^oal-cpuinfo: plan: cannot write the overlay $work/small/overlay: /sys/devices/system/cpu/cputopo/[a-z_]*: No space left on device$" "$work/err"; then
            [ "$status" = 1 ] || fail "plan exits $status when a stand-in cannot be written"
            named=$pages
            break
          fi
        done
        [ -n "$named" ] ||
          fail "no size of overlay makes plan say that a stand-in could not be written: $(cat "$work/err")"
        ;;
      cluster-mate)
        # Another CPU's list, though no policy names the two together, is an assumption; and so
        # is the cluster as CPU 0's affected_cpus beside it, in a sentence of its own.
        expect "$work/bare" 'any(.blockers[]; .stage == "operating-points" and .cluster == 0 and
            (.assumption | test("no cpufreq policy names them together")))' \
          "CPU 0's frequencies from a CPU of no policy of its are not blocked as an assumption"
        expect "$work/assumed" '[.steps[] | select(.stage == "operating-points") | .add[] |
            [.path, .basis, (.assumption | test("no cpufreq policy names them"))]] ==
            [["/sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies", "assumption", true],
             ["/sys/devices/system/cpu/cpu0/cpufreq/affected_cpus", "assumption", true]] and
            ([.steps[].add[] | select(.path | endswith("affected_cpus")) | .assumption][0] |
             test("affected_cpus names its cluster"))' \
          "the copied list and the cluster's affected_cpus are not both assumptions"
        ;;
      partless-block)
        expect "$work/bare" 'any(.blockers[]; .cause == "part-not-nameable" and .cluster == 1 and
            (.reason | test("^CPUs 4-7 of cluster 1 report part 0x002")))' \
          "the part-not-nameable blocker leaves out the CPU whose block names no part"
        ;;
      *) fail "unknown fixture $device" ;;
    esac
    ;;
  *) fail "unknown mode $mode" ;;
esac
