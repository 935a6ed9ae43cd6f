#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# explain's facts on small trees made here.
# usage: explain_test.sh MODE -- [ORACLE... --] TOOL...
#   generated      the oracle on 60 generated trees
#   late-scans     the oracle on trees where the deciding scans come after the trace's first 64
#   unprivileged   the oracle on 40 generated trees with unreadable files, as uid 2000 (bwrap)
#   show-json      show --json carries no files; explain --json does
#   denied         a mode-000 cluster count read as uid 2000: file-denied, EACCES, "denied"
#   cputopo-folder the missing-nodes words come from the tree's cputopo folder, not the host's
#   cpu16          a cluster whose first CPU is 16: no-cpu-in-tables
set -euo pipefail
mode=$1
shift 2
oracle=()
if [ "$mode" = generated ] || [ "$mode" = unprivileged ] || [ "$mode" = late-scans ]; then
  while [ "$1" != -- ]; do oracle+=("$1"); shift; done
  shift
fi
tool=("$@")
here=$(cd "$(dirname "$0")" && pwd)
sample=$here/../data/devices/sample
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# As an unprivileged user, where a user namespace can be had.
as_user() { bwrap --bind / / --dev /dev --unshare-user --uid 2000 --gid 2000 "$@"; }
need_user() { as_user true 2> /dev/null || { echo "no user namespace here"; exit 77; }; }

run() {
  set +e
  "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -e
}

tree() { cp -r "$sample" "$work/$1"; chmod -R a+rX "$work/$1"; echo "$work/$1"; }

case $mode in
  generated)
    "${oracle[@]}" --generated 1 60 "$work" -- "${tool[@]}"
    ;;
  late-scans)
    # 200 processor lines of no CPU before the blocks, and 100 id lines inside CPU 4's block
    # before its part: the trace keeps only the last scans of each format by then.
    root=$(tree late)
    { for _ in $(seq 200); do printf 'processor\t: 99\n'; done; cat "$sample/proc/cpuinfo"; } \
      > "$work/cpuinfo"
    awk '{ print } /^processor\t: 4$/ { for (k = 0; k < 100; k++) print "CPU variant\t: 0x1" }' \
      "$work/cpuinfo" > "$root/proc/cpuinfo"
    [ "$(grep -c 'CPU variant' "$root/proc/cpuinfo")" -ge 100 ] || fail "the fixture has no long block"
    "${oracle[@]}" "$root" -- "${tool[@]}"
    ;;
  unprivileged)
    need_user
    as_user "${oracle[@]}" --generated 2 40 "$work" -- "${tool[@]}"
    ;;
  show-json)
    run "${tool[@]}" show --json --root "$sample"
    [ "$status" = 0 ] || fail "show exit $status"
    grep -q '"schema": "oal-cpuinfo/2"' "$work/out" || fail "show --json has no schema"
    ! grep -q '"files"' "$work/out" || fail "show --json carries files"
    run "${tool[@]}" explain --json --root "$sample"
    grep -q '"files"' "$work/out" || fail "explain --json has no files"
    ;;
  denied)
    need_user
    root=$(tree denied)
    chmod 000 "$root/sys/devices/system/cpu/cputopo/nr_clusters"
    run as_user "${tool[@]}" explain --json --root "$root"
    [ "$status" = 1 ] || fail "exit $status"$'\n'"$(cat "$work/err")"
    grep -q '"cause": "file-denied"' "$work/out" || fail "no file-denied cause"$'\n'"$(cat "$work/out")"
    grep -q '"errno": "EACCES"' "$work/out" || fail "no EACCES"
    run as_user "${tool[@]}" explain --root "$root"
    grep -q '^  denied   /sys/devices/system/cpu/cputopo/nr_clusters: not opened: permission denied' \
      "$work/out" || fail "the text does not say denied"$'\n'"$(cat "$work/out")"
    grep -q '^the topology stage failed: cputopo/nr_clusters cannot be opened (permission denied' \
      "$work/out" || fail "the reason does not say denied"
    ;;
  cputopo-folder)
    root=$(tree folder)
    rm "$root/sys/devices/system/cpu/cputopo/is_big_little"
    run "${tool[@]}" explain --root "$root"
    grep -q 'topology stage failed: cputopo/is_big_little cannot be opened (missing)' "$work/out" ||
      fail "a tree with a cputopo folder is said to have none"$'\n'"$(cat "$work/out")"
    rm -r "$root/sys/devices/system/cpu/cputopo"
    run "${tool[@]}" explain --root "$root"
    grep -q 'this kernel has no cputopo nodes' "$work/out" || fail "no cputopo folder not said"
    ;;
  cpu16)
    root=$(tree cpu16)
    printf 'cluster0: f\ncluster1: 10000\n' > "$root/sys/devices/system/cpu/cputopo/cpus_per_cluster"
    rm -r "$root/proc/ppm"
    for c in 0 1 2 3; do
      d=$root/sys/devices/system/cpu/cpu$c/cpufreq
      mkdir -p "$d"
      echo "1000 2000" > "$d/scaling_available_frequencies"
      echo "0 1 2 3" > "$d/affected_cpus"
    done
    run "${tool[@]}" explain --json --root "$root"
    grep -q '"cause": "no-cpu-in-tables"' "$work/out" || fail "CPU 16 first: wrong cause"$'\n'"$(grep -A8 '"failure"' "$work/out")"
    grep -q '"cluster": 1,' "$work/out" || fail "CPU 16 first: wrong cluster"
    ;;
  *) fail "unknown mode $mode" ;;
esac
