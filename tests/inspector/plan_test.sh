#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# plan against the device corpus.
# usage: plan_test.sh MODE DEVICES_DIR DEVICE -- TOOL...
#   golden    plan --json equals DEVICE/plan.json, and the exit status its final result
#   overlay   the written overlay keeps every device file as it was, adds only what the device
#             lacks (never /proc/cpuinfo), and explain on it gives the plan's final result and
#             record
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
# Masks as plain hexadecimal, one a line: "cluster0: 0f" gives f.
masks() { while read -r first second; do printf '%x\n' "$((16#${second:-$first}))"; done; }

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
    set +e
    "${tool[@]}" plan --json --root "$tree" --write-overlay "$work/overlay" > "$work/plan"
    "${tool[@]}" explain --json --root "$work/overlay" > "$work/explain"
    set -e
    [ -n "$(final_result "$work/plan")" ] || fail "plan printed no final result"
    [ "$(final_result "$work/plan")" = "$(explain_result "$work/explain")" ] ||
      fail "the overlay's result is not the plan's final one"
    [ -n "$(explain_record "$work/explain")" ] || fail "explain printed no record"
    [ "$(final_record "$work/plan")" = "$(explain_record "$work/explain")" ] ||
      fail "the overlay's record is not the plan's final one"
    # Every file the device has is the same in the overlay; what was added, the device lacks.
    (cd "$work/overlay" && find . -type f ! -name OVERLAY) | while read -r f; do
      if [ -e "$tree/$f" ]; then
        cmp -s "$tree/$f" "$work/overlay/$f" || fail "the overlay changed $f"
        ! grep -q "^added	${f#.}	" "$work/overlay/OVERLAY" || fail "added $f, which the device has"
      else
        grep -q "^added	${f#.}	" "$work/overlay/OVERLAY" || fail "$f in the overlay, neither the device's nor added"
      fi
    done
    ! grep -q "^added	/proc/cpuinfo	" "$work/overlay/OVERLAY" || fail "added /proc/cpuinfo"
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
