#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# One table of /proc/cpuinfo texts through the tool's reader (C++) and the kit's (C): each text
# gives both the same IDENTITY, and each pair of cases.tsv the verdict it names in both.
# usage: guard_shapes.sh SHAPES C_DRIVER CPP_DRIVER [RUN...]
set -euo pipefail
shapes=$1 c_driver=$2 cpp_driver=$3
shift 3
run=("$@")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

texts=0
for text in "$shapes"/*; do
  case $(basename "$text") in cases.tsv | README.md) continue ;; esac
  texts=$((texts + 1))
  c=$("${run[@]}" "$c_driver" identity "$text") || fail "the C cannot read $text"
  cpp=$("${run[@]}" "$cpp_driver" identity "$text") || fail "the C++ cannot read $text"
  [ "$c" = "$cpp" ] ||
    fail "$(basename "$text"): the two readers differ:"$'\n'"$(diff <(echo "$cpp") <(echo "$c"))"
done

pairs=0
while IFS=$'\t' read -r capture phone verdict; do
  [[ -z $capture || $capture == \#* ]] && continue
  pairs=$((pairs + 1))
  for driver in "$c_driver" "$cpp_driver"; do
    got=$("${run[@]}" "$driver" match "$shapes/$capture" "$shapes/$phone") ||
      fail "$(basename "$driver") cannot read $capture or $phone"
    [ "$got" = "$verdict" ] ||
      fail "$(basename "$driver"): $capture against $phone is $got, not $verdict"
  done
done < "$shapes/cases.tsv"

[ "$texts" -gt 20 ] && [ "$pairs" -gt 20 ] || fail "only $texts texts and $pairs pairs"
[ "$failures" = 0 ] || exit 1
echo "$texts texts, $pairs pairs: the C and the C++ agree"
