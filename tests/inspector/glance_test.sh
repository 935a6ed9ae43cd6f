#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The device at a glance on corpus devices: show --table, --csv and --columns, show --summary,
# draw, and the guide's worked example.
# usage: glance_test.sh SCENARIO SOURCE_DIR [POLICY] -- TOOL...
#   columns   --columns picks and orders the columns, in any case, for the table and the CSV
#   usage     wrong usage of the table, the CSV, --columns, --summary and draw exits 2, naming it
#   summary   one line per root, in order, and the exit status of the worst
#   draw      PNG, SVG, PDF and .txt: the file's kind, a PNG's size, the SVG's cluster names
#   ascii     -o -: the clusters in rank order, an offline CPU, a failing stage, plan's files
#   domain    --domain on a capture with the binary POLICY: the files the domain may not read
#   guide     docs/bring-up.md's worked example is what the tool prints, its picture what draw makes
set -euo pipefail
scenario=$1
source_dir=$2
policy=
[ "$3" = -- ] || { policy=$3; shift; }
shift 3
tool=("$@")
devices=$source_dir/tests/data/devices
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

run() {
  set +e
  "${tool[@]}" "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -e
}
expect_status() {
  [ "$status" -eq "$1" ] || fail "oal-cpuinfo ${2:-} exited $status, not $1: $(cat "$work/err")"
}

case $scenario in
  columns)
    cd "$devices"
    run show --table --columns rank,CPU,Core --root oppo-r15
    expect_status 0
    [ "$(head -1 "$work/out")" = "RANK CPU CORE" ] || fail "the table's header: $(head -1 "$work/out")"
    [ "$(sed -n 6p "$work/out")" = "   2   4 Cortex-A73" ] ||
      fail "the table's row of CPU 4: '$(sed -n 6p "$work/out")'"
    run show --csv --columns model_from,cpu,cpu --root synth-device-tree
    expect_status 0
    [ "$(head -2 "$work/out")" = $'MODEL_FROM,CPU,CPU\ncpuinfo,0,0' ] ||
      fail "the CSV with a column twice: $(head -2 "$work/out")"
    # Each column alone is the same column of the whole table.
    run show --csv --root synth-offline
    cp "$work/out" "$work/all"
    n=0
    for name in cpu online cluster policy part core model model_from maxfreq capacity rank; do
      n=$((n + 1))
      run show --csv --columns "$name" --root synth-offline
      expect_status 1 "--columns $name"
      diff <(cut -d, -f$n "$work/all") "$work/out" > /dev/null ||
        fail "--columns $name is not column $n of the CSV"
    done
    ;;

  usage)
    cd "$devices"
    see="see oal-cpuinfo show --help"
    while IFS='|' read -r args want; do
      # shellcheck disable=SC2086
      run $args
      expect_status 2 "$args"
      [ "$(cat "$work/err")" = "oal-cpuinfo: $want" ] ||
        fail "oal-cpuinfo $args said '$(cat "$work/err")', not 'oal-cpuinfo: $want'"
      [ ! -s "$work/out" ] || fail "oal-cpuinfo $args printed $(cat "$work/out")"
    done <<EOF
show --columns cpu --root sample|--columns needs --table or --csv; $see
show --table --columns cpu,speed --root sample|--columns: unknown column "speed"; $see
show --csv --columns cpu, --root sample|--columns: unknown column ""; $see
show --table --json --root sample|--json cannot be used with --table or --csv; $see
show --table --csv --root sample|--table and --csv cannot be used together; $see
show --summary --table|--summary cannot be used with --table, --csv, --columns or --json; $see
show --summary --json|--summary cannot be used with --table, --csv, --columns or --json; $see
show --summary --root sample oppo-r15|--summary takes --root or ROOT arguments, not both; $see
show sample|show takes no argument "sample"; $see
draw --root sample -o - --assume|--assume needs --plan; see oal-cpuinfo draw --help
draw --root sample|draw needs -o FILE, the picture to write (- for standard output); see oal-cpuinfo draw --help
draw --root sample -o picture.jpg|-o picture.jpg: the picture's format follows its ending: .png, .svg, .pdf or .txt, or - for standard output; see oal-cpuinfo draw --help
draw --root sample -o .png|-o .png: the picture's format follows its ending: .png, .svg, .pdf or .txt, or - for standard output; see oal-cpuinfo draw --help
EOF
    [ ! -e picture.jpg ] && [ ! -e .png ] || fail "a refused draw wrote a file"
    ;;

  summary)
    cd "$devices"
    run show --summary --root sample
    expect_status 0
    [ "$(cat "$work/out")" = "0 ok: 2 clusters: 0-3 Cortex-A55 16 OPPs 2.00 GHz rank 1 | 4-7 Cortex-A76 12 OPPs 2.30 GHz rank 2" ] ||
      fail "sample's summary: $(cat "$work/out")"
    run show --summary --root synth-no-freq-list
    expect_status 1
    [ "$(cat "$work/out")" = "-3 VCODEC_CPUINFO_ERR_OPP_TABLE: file-missing cpu4/cpufreq/scaling_available_frequencies (cluster 1): 2 clusters: 0-3 Cortex-A55 10 OPPs 1.80 GHz | 4-7 Cortex-A76 operating points not read | next: oal-cpuinfo plan --root synth-no-freq-list" ] ||
      fail "synth-no-freq-list's summary: $(cat "$work/out")"
    # Every corpus device: one line each, in order, with the result of its golden.
    roots=(*/)
    roots=("${roots[@]%/}")
    run show --summary "${roots[@]}"
    expect_status 1
    [ "$(wc -l < "$work/out")" -eq ${#roots[@]} ] || fail "not one line per root"
    i=0
    while IFS= read -r line; do
      device=${roots[$i]}
      result=$(sed -n 's/^  "result": \(-\{0,1\}[0-9]*\),$/\1/p' "$device/expected.json")
      [[ $line == "$device: $result "* ]] || fail "line $((i + 1)) is not $device's result $result: $line"
      if [ "$result" = 0 ]; then
        [[ $line != *"| next: "* ]] || fail "a working device gets a next step: $line"
      else
        [[ $line == *" | next: oal-cpuinfo plan --root $device" ]] ||
          fail "a failing device's line does not end with its next step: $line"
      fi
      i=$((i + 1))
    done < "$work/out"
    # Working devices alone exit 0; a refused root, anywhere, gives its line and exits 2.
    run show --summary sample oppo-r15 synth-little-mask
    expect_status 0
    touch "$work/file"
    run show --summary sample "$work/file" synth-no-freq-list
    expect_status 2
    [ "$(sed -n 2p "$work/out")" = "$work/file: refused" ] || fail "no refused line: $(cat "$work/out")"
    grep -q "is not a directory" "$work/err" || fail "the refusal's reason is not said"
    [ "$(wc -l < "$work/out")" -eq 3 ] || fail "the roots after a refused one have no line"
    # An empty argument is not this machine: it is wrong usage, before any line.
    run show --summary sample ""
    expect_status 2
    [ ! -s "$work/out" ] || fail "an empty root still gave lines: $(cat "$work/out")"
    grep -q "ROOT is an empty name" "$work/err" || fail "an empty root is not named: $(cat "$work/err")"
    # A root the shell would split is quoted in the next step.
    cp -r synth-no-freq-list "$work/my phone"
    run show --summary --root "$work/my phone"
    expect_status 1
    [[ $(cat "$work/out") == *" | next: oal-cpuinfo plan --root '$work/my phone'" ]] ||
      fail "the next step does not quote its root: $(cat "$work/out")"
    # A plan's overlay names the root it overlays, and a kit's folder says it is one.
    "${tool[@]}" plan --root huawei-mate-10 --write-overlay "$work/ov" --write-kit "$work/kit" > /dev/null
    run show --summary "$work/ov" "$work/kit" sample
    expect_status 1
    [[ $(sed -n 1p "$work/out") == "$work/ov: 0 ok (overlay of huawei-mate-10): 2 clusters: "* ]] ||
      fail "an overlay's summary: $(sed -n 1p "$work/out")"
    [[ $(sed -n 2p "$work/out") == "$work/kit: -2 VCODEC_CPUINFO_ERR_TOPOLOGY (kit folder): "* ]] ||
      fail "a kit's summary: $(sed -n 2p "$work/out")"
    [[ $(sed -n 3p "$work/out") == "sample: 0 ok: "* ]] || fail "a phone's summary: $(sed -n 3p "$work/out")"
    # An archive is a root too.
    run capture "$work/phone.tar.gz" --root sample
    expect_status 0
    run show --summary "$work/phone.tar.gz"
    expect_status 0
    [[ $(cat "$work/out") == "$work/phone.tar.gz: 0 ok: 2 clusters: 0-3 Cortex-A55 "* ]] ||
      fail "an archive's summary: $(cat "$work/out")"
    # A root with a newline or an escape sequence gets one line, escaped, whether it works,
    # fails or is refused.
    while IFS='|' read -r from name want; do
      name=$(printf %b "$name")
      rm -rf "$work/hostile"
      mkdir "$work/hostile"
      if [ "$from" = file ]; then touch "$work/hostile/$name"; else cp -r "$from" "$work/hostile/$name"; fi
      run show --summary "$work/hostile/$name"
      [ "$(wc -l < "$work/out")" = 1 ] || fail "root '$name' gives lines:"$'\n'"$(cat "$work/out")"
      ! LC_ALL=C grep -qaP '[\x00-\x09\x0b-\x1f\x7f]' "$work/out" ||
        fail "root '$name' reaches the terminal raw: $(od -c "$work/out" | head)"
      grep -qF -- "$want" "$work/out" || fail "root '$name' is not shown escaped: $(cat "$work/out")"
    done <<EOF
sample|two\\nlines|/hostile/two\\nlines: 0 ok
synth-no-freq-list|a\\nb|--root '$work/hostile/a\\nb'
file|r\\033[2Jx|/hostile/r\\e[2Jx: refused
EOF
    ;;

  draw)
    cd "$devices"
    if ! "${tool[@]}" draw --root sample -o "$work/probe.png" 2> "$work/err"; then
      grep -q "needs cairo" "$work/err" || fail "draw -o .png failed: $(cat "$work/err")"
      # Without cairo a picture is wrong usage, and ASCII art still works.
      run draw --root sample -o "$work/x.svg"
      expect_status 2
      [ ! -e "$work/x.svg" ] || fail "a draw without cairo wrote x.svg"
      run draw --root sample -o "$work/x.txt"
      expect_status 0
      echo "built without cairo"
      exit 77
    fi
    for device in sample synth-three-clusters synth-no-freq-list galaxy-a8-2018; do
      want=0
      grep -q '^  "result": 0,$' "$device/expected.json" || want=1
      for kind in png svg pdf txt; do
        run draw --root "$device" -o "$work/$device.$kind"
        expect_status $want "draw $device .$kind"
        [ -s "$work/$device.$kind" ] || fail "draw $device .$kind wrote nothing"
      done
      file -b "$work/$device.png" | grep -q '^PNG image data' || fail "$device.png is not a PNG"
      file -b "$work/$device.svg" | grep -q 'SVG' || fail "$device.svg is not an SVG"
      file -b "$work/$device.pdf" | grep -q '^PDF document' || fail "$device.pdf is not a PDF"
      file -b "$work/$device.txt" | grep -q 'text' || fail "$device.txt is not text"
      read -r w h < <(file -b "$work/$device.png" | sed -n 's/.*, \([0-9]*\) x \([0-9]*\),.*/\1 \2/p')
      [ "$w" -ge 300 ] && [ "$h" -ge 150 ] || fail "$device.png is $w x $h"
      cmp -s "$work/$device.txt" <("${tool[@]}" draw --root "$device" -o - 2> /dev/null) ||
        fail "$device.txt is not the ASCII art of -o -"
    done
    for core in Cortex-A55 Cortex-A76; do
      grep -q "$core" "$work/synth-three-clusters.svg" || fail "the SVG does not name $core"
    done
    grep -q "cluster 2, rank 3: CPUs 7, Cortex-A76" "$work/synth-three-clusters.svg" ||
      fail "the SVG does not name cluster 2"
    # Three boxes are wider than two of the same.
    w3=$(file -b "$work/synth-three-clusters.png" | sed -n 's/.*, \([0-9]*\) x.*/\1/p')
    w2=$(file -b "$work/sample.png" | sed -n 's/.*, \([0-9]*\) x.*/\1/p')
    [ "$w3" -gt "$w2" ] || fail "three clusters drawn $w3 wide, two $w2"
    # The stand-in and the assumed file, in the SVG's words and its legend.
    run draw --root synth-cortex-x --plan --assume -o "$work/x.svg"
    expect_status 0
    for words in 'cluster 2, rank 3, stand-in: CPUs 7, stand-in 79 for Cortex-X1' '^legend:$' \
      '^stand-in: a cluster whose model is a stand-in' '^assumed: a file whose content plan assumed'; do
      grep -q "$words" "$work/x.svg" || fail "the SVG lacks '$words'"
    done
    # A plan's overlay says whose it is.
    "${tool[@]}" plan --root huawei-mate-10 --write-overlay "$work/ov" > /dev/null
    run draw --root "$work/ov" -o -
    expect_status 0
    [ "$(head -1 "$work/out")" = "$work/ov (overlay of huawei-mate-10): result 0 ok" ] ||
      fail "the overlay's title: $(head -1 "$work/out")"
    run draw --root "$work/ov" -o "$work/ov.svg"
    grep -q "<title>$work/ov (overlay of huawei-mate-10): result 0 ok</title>" "$work/ov.svg" ||
      fail "the overlay's SVG title"
    # A root's name is outside text: a control byte, bytes that are not UTF-8 and a name of
    # thousands of characters each give a PNG under cairo's 32767 pixels, a PDF and an SVG that
    # parses.
    long=$work/long
    for _ in $(seq 16); do long=$long/$(printf '%0250d' 0); done
    while IFS='|' read -r name root; do
      mkdir -p "$(dirname "$root")"
      cp -r sample "$root"
      for kind in png svg pdf; do
        run draw --root "$root" -o "$work/hostile.$kind"
        expect_status 0 "draw of the $name root to .$kind"
      done
      read -r w < <(file -b "$work/hostile.png" | sed -n 's/.*, \([0-9]*\) x.*/\1/p')
      [ "$w" -lt 32767 ] || fail "the $name root's PNG is $w wide"
      file -b "$work/hostile.pdf" | grep -q '^PDF document' || fail "the $name root's PDF"
      if command -v python3 > /dev/null; then
        python3 -c 'import sys, xml.etree.ElementTree as e; e.parse(sys.argv[1])' "$work/hostile.svg" ||
          fail "the $name root's SVG does not parse"
      elif command -v xmllint > /dev/null; then
        xmllint --noout "$work/hostile.svg" || fail "the $name root's SVG does not parse"
      fi
    done <<EOF
control byte|$work/ctl$(printf '\001\033')[31m
not UTF-8|$work/caf$(printf '\351\377')
4000 characters|$long
EOF
    # An unwritable FILE exits 1 and leaves nothing.
    run draw --root sample -o "$work/none/x.png"
    expect_status 1
    [ ! -e "$work/none" ] || fail "a failed draw made a folder"
    ;;

  ascii)
    cd "$devices"
    run draw --root synth-three-clusters -o -
    expect_status 0
    grep -o 'cluster [0-9], rank [0-9]' "$work/out" | tr '\n' ';' > "$work/order"
    [ "$(cat "$work/order")" = "cluster 0, rank 1;cluster 1, rank 2;cluster 2, rank 3;" ] ||
      fail "the boxes are not in rank order: $(cat "$work/order")"
    grep -q '^| 16 OPPs' "$work/out" || fail "no OPP count"
    grep -q '^| 1500000 kHz \[.*|\] 2850000 kHz' "$work/out" || fail "no ladder from lowest to highest"
    run draw --root synth-no-freq-list -o -
    expect_status 1
    grep -q '^| FAILED: the operating-point stage failed (file-missing): cpu4/cpufreq/scaling_available_frequencies' \
      "$work/out" || fail "the failing cluster has no failing stage and file: $(cat "$work/out")"
    grep -q '^| operating points not read' "$work/out" || fail "the failing cluster claims OPPs"
    # Plan's files drawn as added, and its assumptions as such.
    run draw --root huawei-mate-10 --plan -o -
    expect_status 0
    grep -q '^  + /sys/devices/system/cpu/cputopo/nr_clusters  (added from ' "$work/out" ||
      fail "plan's files not drawn as added: $(cat "$work/out")"
    run draw --root synth-offline --plan -o -
    expect_status 1
    if grep -q '^plan adds:' "$work/out"; then fail "a plan that adds nothing draws added files"; fi
    # Nothing orders the offline cluster: no stand-in is guessed, and the stage still fails.
    run draw --root synth-offline --plan --assume -o -
    expect_status 1
    grep -q '^| CPUs 4 (offline) 5 (offline) 6 (offline) 7 (offline)' "$work/out" ||
      fail "offline CPUs not marked: $(cat "$work/out")"
    grep -q '^| FAILED: the capacity stage failed (no-core-model)' "$work/out" ||
      fail "the unordered cluster is not drawn as failing: $(cat "$work/out")"
    if grep -q '^  + .*of_node/compatible' "$work/out"; then fail "a stand-in was guessed"; fi
    run draw --root synth-cortex-x --plan --assume -o -
    expect_status 0
    grep -q '^| stand-in 79 for Cortex-X1  *|$' "$work/out" ||
      fail "plan's stand-in model not drawn as one: $(cat "$work/out")"
    grep -q '^+## cluster 2, rank 3, stand-in #' "$work/out" ||
      fail "the stand-in cluster is not marked: $(cat "$work/out")"
    [ "$(grep -c 'stand-in #' "$work/out")" = 1 ] || fail "a cluster of the kernel's is marked a stand-in"
    grep -q '^  + /sys/devices/system/cpu/cpu7/of_node/compatible  (assumed: CPU 7: stand-in 79 for Cortex-X1' \
      "$work/out" || fail "an assumption is not drawn as one: $(cat "$work/out")"
    run draw --root galaxy-a8-2018 -o -
    expect_status 1
    grep -q '^FAILED: the topology stage failed (file-missing): cputopo/is_big_little$' "$work/out" ||
      fail "a topology failure is not drawn: $(cat "$work/out")"
    # No cluster was made: the CPUs are drawn as their cpufreq policies group them, with parts.
    grep -A2 '^+\.\. cpufreq policy ' "$work/out" | tr -s ' ' > "$work/policies"
    [ "$(cat "$work/policies")" = "$(printf '%s\n' '+.. cpufreq policy 0-5, not a cluster ..+' \
      '| CPUs 0 1 2 3 4 5 |' '| Cortex-A53 |' -- '+.. cpufreq policy 6-7, not a cluster ..+' \
      '| CPUs 6 7 |' '| Cortex-A73 |')" ] || fail "the CPUs are not drawn by policy: $(cat "$work/out")"
    if grep -q '^CPUs in no cluster' "$work/out"; then fail "CPUs of a policy drawn as in none"; fi
    ;;

  domain)
    # The sample as a phone's capture: the dumps labelled as a vendor's, the rest as Android has
    # them, and the policy, under which mediacodec may read only the latter.
    tree=$work/phone
    cp -r "$devices/sample" "$tree"
    mkdir -p "$tree/SELINUX" "$tree/sys/fs/selinux"
    cp "$policy" "$tree/sys/fs/selinux/policy"
    printf '# oal-cpuinfo capture\nsource: adb\ntime: 2026-12-30T10:00:00Z\n' > "$tree/CAPTURE"
    (cd "$tree" && find proc sys -type f) | sed 's|^|copied\t/|' >> "$tree/CAPTURE"
    (cd "$tree" && find proc sys/devices -type f) | while read -r f; do
      case /$f in
        /proc/cpuinfo) label=proc_cpuinfo ;;
        /proc/ppm/*) label=vendor_proc_ppm ;;
        *) label=sysfs_devices_system_cpu ;;
      esac
      printf 'u:object_r:%s:s0\t/%s\n' "$label" "$f"
    done > "$tree/SELINUX/labels"
    run draw --root "$tree" --domain mediacodec -o -
    expect_status 0
    grep -q '^denied:$' "$work/out" || fail "no file marked: $(cat "$work/out")"
    grep '^  x ' "$work/out" > "$work/denied" || true
    if grep -qv '/proc/ppm/' "$work/denied"; then fail "a file mediacodec may read is marked"; fi
    grep -q '^  x /proc/ppm/.*  (mediacodec may not read it)$' "$work/denied" ||
      fail "the dumps are not marked: $(cat "$work/out")"
    run draw --root "$tree" -o -
    expect_status 0
    if grep -q '^denied:$' "$work/out"; then fail "files marked without a domain"; fi
    run draw --root "$tree" --domain no_such_domain -o -
    expect_status 2
    grep -q "the captured policy has no such domain" "$work/err" || fail "an unknown domain not said"
    run draw --root "$devices/sample" --domain mediacodec -o -
    expect_status 2
    ;;

  guide)
    "${tool[@]}" draw --root "$devices/sample" -o "$work/probe.png" 2> "$work/err" ||
      { grep -q "needs cairo" "$work/err" && echo "built without cairo" && exit 77; }
    bash "$source_dir/scripts/update-guide.sh" --check "${tool[@]}"
    ;;

  *)
    fail "unknown scenario $scenario"
    ;;
esac
