#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The kit's oal-kit.dtso against a base DTB made from a capture: the capture's node lines and
# each node's captured compatible, never the overlay. Compiled with dtc -@, applied with
# fdtoverlay, each fragment's node reads back the kit's string first, then the capture's.
# usage: kit_dtso_test.sh MODE DEVICES SOURCE_DIR TOOL...
#   corpus    every corpus device, captured with --root, with and without --assume: each CPU
#             with a kernel-basis compatible entry and a node line gets a fragment, any other
#             with such an entry is called unknown in KIT.md; each kit that writes a .dtso
#             applies, and a kit made from the tree itself writes the same fragments
#   fragments synth-device-tree and synth-gki-x3 with the compatibles that name a Cortex-A
#             number taken out, so the kit names those cores: each yields a fragment
#   hostile   of_node links whose node name holds a newline, "};", "/*", a byte 0xff or a
#             backtick, captured from the tree and over the stand-in phone: no node line, no
#             fragment, and KIT.md calls the node unknown
# Exits 77 when dtc, fdtoverlay or fdtget is absent.
set -euo pipefail
mode=$1 devices=$2 source=$3
shift 3
tool=("$@")
for t in dtc fdtoverlay fdtget; do
  command -v "$t" > /dev/null || { echo "SKIP: no $t"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cpu_dir=sys/devices/system/cpu

# A NUL-separated list as dts strings: "a", "b".
dts_strings() { tr '\0' '\n' < "$1" | sed '/^$/d; s/.*/"&"/' | paste -sd, - | sed 's/,/, /g'; }

# The base DTS of capture $1: every node its node lines name, with the captured compatible.
base_dts() {
  echo '/dts-v1/;'
  echo '/ {'
  echo '  cpus {'
  sed -n 's/^node cpu\([0-9]*\): \(.*\)$/\1 \2/p' "$1/CAPTURE" | while read -r cpu node; do
    local file=$1/$cpu_dir/cpu$cpu/of_node/compatible
    if [ -s "$file" ]; then
      echo "    $node { compatible = $(dts_strings "$file"); };"
    else
      echo "    $node { };"
    fi
  done
  echo '  };'
  echo '};'
}

# Applies kit $2's overlay on capture $1's base and checks every fragment; prints their count.
applied() {
  local cap=$1 kit=$2 out=$work/dt
  rm -rf "$out" && mkdir "$out"
  head -n 2 "$kit/oal-kit.dtso" | paste -sd' ' - | grep -qx '/dts-v1/; /plugin/;' ||
    fail "$kit/oal-kit.dtso does not begin with /dts-v1/; /plugin/;"
  base_dts "$cap" > "$out/base.dts"
  dtc -q -@ -I dts -O dtb -o "$out/base.dtb" "$out/base.dts" 2> "$out/err" ||
    fail "the base of $cap does not compile: $(cat "$out/err")"$'\n'"$(cat "$out/base.dts")"
  dtc -@ -I dts -O dtb -o "$out/oal-kit.dtbo" "$kit/oal-kit.dtso" 2> "$out/err" ||
    fail "the overlay does not compile: $(cat "$out/err")"$'\n'"$(cat "$kit/oal-kit.dtso")"
  [ ! -s "$out/err" ] || fail "dtc warns of the overlay: $(cat "$out/err")"
  fdtoverlay -i "$out/base.dtb" -o "$out/out.dtb" "$out/oal-kit.dtbo" 2> "$out/err" ||
    fail "fdtoverlay does not apply the overlay: $(cat "$out/err")"
  local count=0 node cpu want got
  while read -r node; do
    cpu=$(sed -n "s/^node cpu\([0-9]*\): $node\$/\1/p" "$cap/CAPTURE")
    [ -n "$cpu" ] || fail "the fragment for $node names no node of the capture"
    jq -e --argjson i "$cpu" '[.entries[] | select(.table == "path_cpu_compatible" and
        .index == $i and .basis == "kernel" and .replaces == false)] | length == 1' \
      "$kit/kit.json" > /dev/null || fail "cpu$cpu has no kernel-basis compatible entry"
    want=$(tr '\0' '\n' < "$kit/files/$cpu_dir/cpu$cpu/of_node/compatible" | sed -n 1p)
    if [ -s "$cap/$cpu_dir/cpu$cpu/of_node/compatible" ]; then
      want="$want $(tr '\0' '\n' < "$cap/$cpu_dir/cpu$cpu/of_node/compatible" |
                    grep -vxF "$want" | sed '/^$/d' | paste -sd' ' -)"
    fi
    got=$(fdtget "$out/out.dtb" "/cpus/$node" compatible)
    [ "$got" = "${want% }" ] || fail "/cpus/$node compatible is \"$got\", not \"${want% }\""
    grep -qF "\`&{/cpus/$node}\` gets" "$kit/KIT.md" || fail "KIT.md names no fragment for $node"
    count=$((count + 1))
  done < <(sed -n 's/^&{\/cpus\/\(.*\)} {$/\1/p' "$kit/oal-kit.dtso")
  [ "$count" -gt 0 ] || fail "$kit/oal-kit.dtso holds no fragment"
  echo "$count"
}

# Captures tree $1 into $work/cap and writes its kit (plan's further options $2...) into
# $work/kit.
captured_kit() {
  rm -rf "$work/cap" "$work/kit"
  "${tool[@]}" capture --root "$1" "$work/cap" > /dev/null || fail "capture of $1"
  "${tool[@]}" plan --root "$work/cap" --write-kit "$work/kit" "${@:2}" > /dev/null 2>&1 || true
}

# Every CPU kit $2 names a kernel-basis string for, and capture $1 a node: KIT.md gives each
# compatible entry a line, and the .dtso a fragment to each of those, and to no other.
fragments_due() {
  local cap=$1 kit=$2 cpu node due=0 lines
  lines=$(grep -c '^- CPU [0-9]*: ' "$kit/KIT.md" || true)
  [ "$lines" = "$(jq '[.entries[] | select(.table == "path_cpu_compatible")] | length' \
                  "$kit/kit.json")" ] || fail "$kit/KIT.md: $lines CPU lines"
  for cpu in $(jq -r '.entries[] | select(.table == "path_cpu_compatible" and
                 .basis == "kernel" and .replaces == false) | .index' "$kit/kit.json"); do
    node=$(sed -n "s/^node cpu$cpu: //p" "$cap/CAPTURE")
    if [ -n "$node" ]; then
      grep -qxF "&{/cpus/$node} {" "$kit/oal-kit.dtso" 2> /dev/null ||
        fail "cpu$cpu ($node) names its own part, and gets no fragment"
      due=$((due + 1))
    else
      grep -q "^- CPU $cpu: no fragment: its node is unknown" "$kit/KIT.md" ||
        fail "KIT.md does not call cpu$cpu's node unknown"
    fi
  done
  local written=0
  [ ! -f "$kit/oal-kit.dtso" ] || written=$(grep -c '^&{' "$kit/oal-kit.dtso" || true)
  [ "$due" = "$written" ] ||
    fail "$kit/oal-kit.dtso holds other fragments than the $due due"
}

# A copy of device $1 whose device-tree compatibles name no Cortex-A number.
without_cortex_a() {
  local dir=$work/variant/$1 f
  mkdir -p "$work/variant"
  cp -a "$devices/$1" "$dir"
  for f in "$dir"/sys/firmware/devicetree/base/cpus/*/compatible; do
    if tr '\0' '\n' < "$f" | grep -q '^arm,cortex-a[0-9]'; then rm "$f"; fi
  done
  echo "$dir"
}

case $mode in
  corpus)
    total=0
    for dir in "$devices"/*/; do
      device=$(basename "$dir")
      for assume in "" --assume; do
        captured_kit "$dir" $assume
        [ -f "$work/kit/kit.json" ] || continue
        fragments_due "$work/cap" "$work/kit"
        [ -f "$work/kit/oal-kit.dtso" ] || continue
        n=$(applied "$work/cap" "$work/kit")
        rm -rf "$work/own"
        "${tool[@]}" plan --root "$dir" --write-kit "$work/own" $assume > /dev/null 2>&1 || true
        diff <(grep -v '^// Made by' "$work/kit/oal-kit.dtso") \
             <(grep -v '^// Made by' "$work/own/oal-kit.dtso") > /dev/null ||
          fail "$device $assume: the kit of the tree and of its capture write other fragments"
        echo "$device ${assume:-(as it is)}: $n fragment(s)"
        total=$((total + n))
      done
    done
    echo "corpus: $total fragment(s)"
    ;;
  fragments)
    for device in synth-device-tree synth-gki-x3; do
      for assume in "" --assume; do
        captured_kit "$(without_cortex_a "$device")" $assume
        rm -rf "$work/variant"
        fragments_due "$work/cap" "$work/kit"
        [ -f "$work/kit/oal-kit.dtso" ] ||
          fail "$device without Cortex-A compatibles ${assume}: no oal-kit.dtso"
        echo "$device ${assume:-(as it is)}: $(applied "$work/cap" "$work/kit") fragment(s)"
      done
    done
    # A stand-in, here the X3's, gets no fragment.
    if grep -q 'cpu@700' "$work/kit/oal-kit.dtso"; then fail "the X3's stand-in got a fragment"; fi
    grep -q '^- CPU 7: no fragment: ' "$work/kit/KIT.md" || fail "KIT.md does not say CPU 7's"
    ;;
  hostile)
    names=($'cpu@400\ncopied\t/etc/passwd' 'cpu@400};' 'cpu/*x*/@400' $'cpu\xff@400' 'cpu`id`@400')
    for name in "${names[@]}"; do
      for road in root adb; do
        tree=$(without_cortex_a synth-device-tree)
        ln -sfn "../../../../firmware/devicetree/base/cpus/$name" "$tree/$cpu_dir/cpu4/of_node"
        rm -rf "$work/cap" "$work/kit"
        if [ $road = root ]; then
          "${tool[@]}" capture --root "$tree" "$work/cap" > /dev/null || fail "capture of $tree"
        else
          PATH=$source/tools/standin-adb:$PATH FAKE_ADB_ROOT=$tree \
            "${tool[@]}" capture --adb "$work/cap" > /dev/null || fail "capture over adb"
        fi
        "${tool[@]}" plan --root "$work/cap" --write-kit "$work/kit" > /dev/null 2>&1 || true
        rm -rf "$work/variant"
        shown=$(printf '%q' "$name")
        grep -qx 'node cpu5: cpu@500' "$work/cap/CAPTURE" || fail "$road: cpu5's node not listed"
        if grep -q '^node cpu4' "$work/cap/CAPTURE"; then fail "$road $shown: listed"; fi
        [ "$(grep -c '^node ' "$work/cap/CAPTURE")" = 3 ] || fail "$road $shown: other node lines"
        [ ! -e "$work/kit/oal-kit.dtso" ] || fail "$road $shown: oal-kit.dtso written"
        grep -q '^- CPU 4: no fragment: its node is unknown' "$work/kit/KIT.md" ||
          fail "$road $shown: KIT.md does not call CPU 4's node unknown"
      done
    done
    ;;
  *) fail "unknown mode $mode" ;;
esac
