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
#   vendor    with the device's cputopo folder taken away, plan writes the clusters that the
#             vendor's own nodes give the library
set -euo pipefail
mode=$1 devices=$2 device=$3
shift 4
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
# How many stages a result has passed: -2 none, -3 the topology, -4 two, 0 all three.
stages_passed() { case $1 in 0) echo 3 ;; -4) echo 2 ;; -3) echo 1 ;; *) echo 0 ;; esac; }
# Masks as plain hexadecimal, one a line: "cluster0: 0f" gives f.
masks() { while read -r first second; do printf '%x\n' "$((16#${second:-$first}))"; done; }

# plan --write-overlay on a tree, then: explain on the overlay gives the plan's final result
# and record, every device file is the same there, and only files the device lacks were added.
check_overlay() {
  local device=$1
  set +e
  "${tool[@]}" plan --json --root "$device" --write-overlay "$work/overlay" > "$work/plan"
  "${tool[@]}" explain --json --root "$work/overlay" > "$work/explain"
  set -e
  [ -n "$(final_result "$work/plan")" ] || fail "plan printed no final result"
  [ "$(final_result "$work/plan")" = "$(explain_result "$work/explain")" ] ||
    fail "the overlay's result is not the plan's final one"
  [ -n "$(explain_record "$work/explain")" ] || fail "explain printed no record"
  [ "$(final_record "$work/plan")" = "$(explain_record "$work/explain")" ] ||
    fail "the overlay's record is not the plan's final one"
  (cd "$work/overlay" && find . -type f ! -name OVERLAY) | while read -r f; do
    if [ -e "$device/$f" ]; then
      cmp -s "$device/$f" "$work/overlay/$f" || fail "the overlay changed $f"
      ! grep -q "^added	${f#.}	" "$work/overlay/OVERLAY" || fail "added $f, which the device has"
    else
      grep -q "^added	${f#.}	" "$work/overlay/OVERLAY" || fail "$f in the overlay, neither the device's nor added"
    fi
  done
  ! grep -q "^added	/proc/cpuinfo	" "$work/overlay/OVERLAY" || fail "added /proc/cpuinfo"
}

case $mode in
  golden)
    set +e
    "${tool[@]}" plan --json --root "$tree" > "$work/out"
    status=$?
    set -e
    want=1
    grep -q '"result": 0,$' <(sed -n '/"final"/,$p' "$tree/plan.json") && want=0
    [ "$status" = "$want" ] || fail "exit $status, expected $want"
    diff -u "$tree/plan.json" "$work/out" > "$work/diff" ||
      fail "plan of $device differs from its plan.json:"$'\n'"$(head -40 "$work/diff")"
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
    "${tool[@]}" plan --root "$work/device" --write-overlay "$work/overlay" > "$work/out"
    set -e
    got=$(masks < "$work/overlay/sys/devices/system/cpu/cputopo/cpus_per_cluster" || true)
    [ "$got" = "$want" ] || fail "plan's clusters"$'\n'"$got"$'\n'"are not the vendor's"$'\n'"$want"
    ;;
  *) fail "unknown mode $mode" ;;
esac
