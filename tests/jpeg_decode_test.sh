#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The JPEG decoder example on the service table: every synthetic image decodes on the workers
# to the pixels of a single-threaded decode, on the sample device and on a replayed real one,
# bound or not; bad files are reported by name while the others still decode.
# usage: jpeg_decode_test.sh DATA_DIR LIBRARY -- PROGRAM...
set -uo pipefail
data=$1 library=$2
shift 3
program=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT

for device in sample oppo-r15; do
  "${program[@]}" --root "$data/devices/$device" "$library" > "$out" 2>&1
  status=$?
  cat "$out"
  [ $status -eq 0 ] || fail "$device: exit $status"
  grep -qx "CPU query: 0, 2 clusters" "$out" || fail "$device: the query did not describe it"
  # Rank 1 gets one worker, rank 2 two; each bound, or unbound where this machine lacks the CPUs.
  grep -Eq "^cluster 0: 1 worker, (bound to CPUs 0-3|unbound), " "$out" || fail "$device: cluster 0"
  grep -Eq "^cluster 1: 2 workers, (bound to CPUs 4-7|unbound)" "$out" || fail "$device: cluster 1"
  grep -Eq "^16 of 16 images decoded and checked in .* on 3 workers" "$out" ||
    fail "$device: not every image decoded and checked"
done

"${program[@]}" --root "$data/devices/sample" "$library" "$data/jpeg/gradient.jpg" \
  "$data/jpeg/truncated.jpg" "$data/jpeg/not-a-jpeg.jpg" "$data/jpeg/missing.jpg" \
  "$data/jpeg/gradient.jpg" > "$out" 2>&1
status=$?
cat "$out"
[ $status -eq 1 ] || fail "bad files: exit $status, expected 1"
grep -q "truncated.jpg: truncated or corrupt" "$out" || fail "the truncated file is not named"
grep -q "not-a-jpeg.jpg: not a JPEG" "$out" || fail "the text file is not named"
grep -q "missing.jpg: cannot be opened" "$out" || fail "the missing file is not named"
grep -Eq "^2 of 5 images decoded and checked" "$out" || fail "the good files did not decode"
echo "PASS"
