#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# explain on captures with SELinux facts and policies compiled in the build (with MLS, without,
# and with a vendor's rule): labels, the three answers and their reasons, the allow rule and the
# narrow fix for a broad one, the query as the domain runs it and the exit status that follows
# it, --policy, a policy whose counts lie, and the facts a plan's overlay keeps.
# usage: selinux_explain_test.sh DEVICES POLICIES -- TOOL...
#   DEVICES: tests/data/devices; POLICIES: the folder of base.policy, vendor.policy, nomls.policy
set -euo pipefail
devices=$1 policies=$2
shift 3
tool=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
run() {
  set +e
  "${tool[@]}" "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -e
}
# jq's answer on the last output must be true.
expect() {
  jq -e "$1" "$work/out" > /dev/null || fail "$2"$'\n'"$(jq -c "${3:-.}" "$work/out" | head -c 2000)"
}
# The files entry of a path, in the top level or the domain's run.
file() { echo "(.files[] | select(.path == \"$1\"))"; }
asfile() { echo "(.selinux.as_domain.files[] | select(.path == \"$1\"))"; }
dump0=/proc/ppm/dump_cluster_0_dvfs_table

# capture DEVICE DIR POLICY [DUMP_TYPE]: DEVICE as a phone's capture would give it, with its
# SELinux facts; every file labelled as Android labels it, the dumps DUMP_TYPE.
capture() {
  local tree=$2 dumps=${4:-vendor_proc_ppm}
  cp -r "$devices/$1" "$tree"
  rm -f "$tree/expected.json" "$tree/plan.json"
  mkdir -p "$tree/SELINUX" "$tree/sys/fs/selinux"
  cp "$3" "$tree/sys/fs/selinux/policy"
  {
    echo "# oal-cpuinfo capture"
    echo "source: adb"
    echo "time: 2026-12-30T10:00:00Z"
    (cd "$tree" && find proc sys -type f) | sed 's|^|copied\t/|'
  } > "$tree/CAPTURE"
  (cd "$tree" && find proc sys/devices -type f) | while read -r f; do
    case /$f in
      /proc/cpuinfo) label=proc_cpuinfo ;;
      /proc/ppm/*) label=$dumps ;;
      *) label=sysfs_devices_system_cpu ;;
    esac
    printf 'u:object_r:%s:s0\t/%s\n' "$label" "$f"
  done > "$tree/SELINUX/labels"
  echo Enforcing > "$tree/SELINUX/enforce"
  echo u:r:shell:s0 > "$tree/SELINUX/context"
}

tree=$work/phone
capture sample "$tree" "$policies/base.policy"
cat > "$tree/SELINUX/processes" <<'PS'
LABEL                          USER           PID  PPID        VSZ    RSS WCHAN            ADDR S NAME
u:r:hal_camera_default:s0      cameraserver   812     1   12345678  23456 0                   0 S android.hardware.camera.provider@2.4-service_64
u:r:mediacodec:s0              mediacodec     990     1   12345678  23456 0                   0 S media.codec
u:r:shell:s0                   shell         4321  4300    1234567   3456 0                   0 R ps
PS
cat > "$tree/SELINUX/avc" <<'AVC'
12-30 10:00:00.000   990   990 W media.codec: type=1400 audit(0.0:42): avc: denied { read } for name="dump_cluster_0_dvfs_table" dev="proc" ino=4026532100 scontext=u:r:mediacodec:s0 tcontext=u:object_r:vendor_proc_ppm:s0 tclass=file permissive=0
12-30 10:00:01.000   812   812 W camera: type=1400 audit(0.0:43): avc: denied { getattr open } for name="other_node" dev="sysfs" scontext=u:r:hal_camera_default:s0 tcontext=u:object_r:sysfs:s0 tclass=file permissive=1
AVC

# Without a domain: the labels, the facts, the denials that name the library's files.
run explain --json --root "$tree"
[ "$status" = 0 ] || fail "explain exit $status"$'\n'"$(cat "$work/err")"
expect "$(file /proc/cpuinfo).label == \"u:object_r:proc_cpuinfo:s0\"" "no label for /proc/cpuinfo"
expect '.selinux.mode == "Enforcing" and .selinux.adb_context == "u:r:shell:s0"' "no mode or context"
expect '.selinux.policy == "captured" and .selinux.as_domain == null' "policy not captured"
expect '.selinux.avc | length == 1 and .[0].allow == "allow mediacodec vendor_proc_ppm:file read;"' \
  "the denial is not the rule audit2allow writes" .selinux.avc
expect '[.files[] | .allowed, .allowed_reason, .allow_broad, .label_advice] | all(. == null)' \
  "an answer without a domain"
expect '.capture.overlay == false and ([.files[].added] | all(. == false))' "a phone taken as an overlay"
run explain --root "$tree"
grep -q "adb read the files as u:r:shell:s0, not as the codec's domain" "$work/out" ||
  fail "the text does not say adb is not the codec"

# As the media codec: the dumps are refused, and the sample has no cpufreq to fall back on, so
# the query as mediacodec fails where adb's run worked; the exit status follows it.
run explain --json --root "$tree" --domain mediacodec
[ "$status" = 1 ] || fail "explain --domain mediacodec exits $status, not as the failing run"$'\n'"$(cat "$work/err")"
expect '.result == 0 and .selinux.domain == "mediacodec"' "adb's result is not kept"
expect "$(file $dump0) | .allowed == false and .allowed_reason == null and .allow == \"allow mediacodec vendor_proc_ppm:file { open read };\" and .allow_broad == false and .label_advice == null" \
  "the dump is not refused to mediacodec with its rule" "$(file $dump0)"
expect "$(file /proc/cpuinfo) | .allowed == true and .allow == null and .allow_broad == null" \
  "/proc/cpuinfo is not allowed through the domain attribute"
expect '.selinux.as_domain | .domain == "mediacodec" and .result == -3 and .failure.stage == "operating-points" and .uncertain == []' \
  "the query as mediacodec is not the one without the dumps" .selinux.as_domain
expect "$(asfile $dump0) | .opened == false and .error == \"EACCES\" and .allowed == false" \
  "the dump opens for mediacodec" "$(asfile $dump0)"
expect '[.selinux.as_domain.files[].path] | any(endswith("scaling_available_frequencies"))' \
  "the run as mediacodec does not reach the cpufreq fallback"
# The run as the domain is the library's own on the tree without the refused files.
same_as_without_dumps() {
  jq -c '.selinux.as_domain | {result, record}' "$work/out" > "$work/as-domain"
  rm -rf "$work/without"
  cp -r "$1" "$work/without"
  rm "$work/without/proc/ppm/"*
  run explain --json --root "$work/without"
  [ "$(jq -c '{result, record}' "$work/out")" = "$(cat "$work/as-domain")" ] ||
    fail "the run as mediacodec on $1 is not the query without the dumps: $(cat "$work/as-domain")"
}
same_as_without_dumps "$tree"
run explain --root "$tree" --domain mediacodec
grep -q "as mediacodec the query returns -3 VCODEC_CPUINFO_ERR_OPP_TABLE, where adb's returned 0 ok: the refused files $dump0, /proc/ppm/dump_cluster_1_dvfs_table change it" "$work/out" ||
  fail "the text does not say what the query as mediacodec returns"$'\n'"$(cat "$work/out")"
run explain --json --root "$tree" --domain hal_power_default
[ "$status" = 0 ] || fail "explain --domain hal_power_default exits $status"
expect "$(file $dump0).allowed == true and .selinux.as_domain.result == 0" "the power HAL may not read the dump"
run explain --root "$tree" --domain hal_power_default
grep -q "as hal_power_default the query returns 0 ok, as adb's run does" "$work/out" ||
  fail "the text does not say the domain's run is adb's"

# A refused dump where the fallback works: cpufreq gives the operating points instead.
capture synth-device-tree "$work/fallback" "$policies/base.policy"
run explain --json --root "$work/fallback" --domain mediacodec
[ "$status" = 0 ] || fail "the fallback case exits $status"$'\n'"$(cat "$work/err")"
expect '.selinux.as_domain.result == 0 and .selinux.as_domain.failure == null' "the fallback does not work"
expect '([.files[].path] | any(endswith("scaling_available_frequencies")) | not) and ([.selinux.as_domain.files[].path] | any(endswith("scaling_available_frequencies")))' \
  "the fallback's files are not the domain's run's alone"
same_as_without_dumps "$work/fallback"
# A file reached through a link: the fix labels the folder of the link's target.
of_node=/sys/devices/system/cpu/cpu4/of_node/compatible
printf 'u:object_r:sysfs:s0\t%s\n' "$of_node" >> "$work/fallback/SELINUX/labels"
run explain --json --root "$work/fallback" --domain hal_camera_default
expect "$(file $of_node) | .allow_broad == true and (.label_advice | contains(\"genfscon sysfs /firmware/devicetree/base/cpus/cpu@400 u:object_r:vendor_sysfs_firmware_devicetree_base_cpus_cpu_400:s0\"))" \
  "the fix for a file behind a link does not name the link's target" "$(file $of_node)"
# The fix is policy a reviewer can merge: checkpolicy builds it, and it grants the file's new label.
jq -r "$(file $of_node).label_advice" "$work/out" > "$work/advice"
{
  sed '/^role r;$/,$d' "$policies/base.conf"
  grep -v '^genfscon ' "$work/advice"
  sed -n '/^role r;$/,$p' "$policies/base.conf"
  grep '^genfscon ' "$work/advice"
} > "$work/fixed.conf"
checkpolicy -M -c 30 -o "$work/fixed.policy" "$work/fixed.conf" > "$work/checkpolicy" 2>&1 ||
  fail "checkpolicy refuses the advice: $(cat "$work/checkpolicy")"
sed -i "s|^u:object_r:sysfs:s0\t$of_node\$|u:object_r:vendor_sysfs_firmware_devicetree_base_cpus_cpu_400:s0\t$of_node|" \
  "$work/fallback/SELINUX/labels"
run explain --json --root "$work/fallback" --domain hal_camera_default --policy "$work/fixed.policy"
expect "$(file $of_node).allowed == true" "the advice does not grant the file" "$(file $of_node)"

# Dumps labelled plain proc, as AOSP's genfs rules leave them: the rule is broad, and the fix
# labels their folder.
capture sample "$work/broad" "$policies/base.policy" proc
run explain --json --root "$work/broad" --domain mediacodec
expect "$(file $dump0) | .allowed == false and .allow == \"allow mediacodec proc:file { open read };\" and .allow_broad == true" \
  "a rule on plain proc is not marked broad" "$(file $dump0)"
expect "$(file $dump0).label_advice == \"type vendor_proc_ppm, fs_type, proc_type;\ngenfscon proc /ppm u:object_r:vendor_proc_ppm:s0\nallow mediacodec vendor_proc_ppm:file { open read };\"" \
  "no genfscon fix for the broad rule" "$(file $dump0)"
run explain --root "$work/broad" --domain mediacodec
grep -q "narrower: type vendor_proc_ppm, fs_type, proc_type;" "$work/out" || fail "the text gives no fix"

# Denials of the library's names beside the capture's labels (the dumps plain proc, the rest
# narrow): NAME|TCONTEXT|jq on its avc entry. A rule on a filesystem root's type is broad and
# gets the fix a file's answer gets; a name the capture lacks, or labels otherwise, gets a note.
avc_cases='dump_cluster_0_dvfs_table|proc|.allow_broad == true and .label_advice == "type vendor_proc_ppm, fs_type, proc_type;\ngenfscon proc /ppm u:object_r:vendor_proc_ppm:s0\nallow hal_camera_default vendor_proc_ppm:file { open read };" and .note == null
cpuinfo|proc_cpuinfo|.allow_broad == false and .label_advice == null and .note == null
scaling_available_frequencies|sysfs|.allow_broad == true and (.label_advice | startswith("type vendor_sysfs_devices_system_cpu_cpu0_cpufreq, fs_type, sysfs_type;")) and (.note | startswith("the capture holds no labelled file named scaling_available_frequencies"))
dump_cluster_1_dvfs_table|vendor_proc_ppm|.allow_broad == false and .label_advice == null and .note == "the capture labels /proc/ppm/dump_cluster_1_dvfs_table u:object_r:proc:s0, not vendor_proc_ppm: the denial may be of another file of that name"'
while IFS='|' read -r name type _; do
  printf 'avc: denied { open read } for name="%s" scontext=u:r:hal_camera_default:s0 tcontext=u:object_r:%s:s0 tclass=file permissive=0\n' \
    "$name" "$type"
done <<< "$avc_cases" > "$work/broad/SELINUX/avc"
run explain --json --root "$work/broad" --domain mediacodec
k=0
while IFS='|' read -r name type check; do
  expect ".selinux.avc[$k] | .tcontext == \"u:object_r:$type:s0\" and $check" \
    "the denial of $name as $type" ".selinux.avc[$k]"
  k=$((k + 1))
done <<< "$avc_cases"
expect ".selinux.avc | length == $k" "not every denial is shown" .selinux.avc
run explain --root "$work/broad" --domain mediacodec
grep -qF "denied at capture: dump_cluster_0_dvfs_table to u:r:hal_camera_default:s0; allow hal_camera_default proc:file { open read }; would permit it (broad: it grants every file the genfs rules leave as proc)" "$work/out" ||
  fail "the text does not mark a denial's broad rule"$'\n'"$(grep "denied at" "$work/out")"
grep -A3 "denied at capture: dump_cluster_0_dvfs_table" "$work/out" | grep -qx "    narrower: type vendor_proc_ppm, fs_type, proc_type;" ||
  fail "the text gives no fix for a denial's broad rule"$'\n'"$(grep -A3 "denied at" "$work/out")"
grep -A3 "denied at capture: dump_cluster_1_dvfs_table" "$work/out" | grep -qx "    note: the capture labels /proc/ppm/dump_cluster_1_dvfs_table u:object_r:proc:s0, not vendor_proc_ppm: the denial may be of another file of that name" ||
  fail "the text gives no note for a label that differs"$'\n'"$(grep -A3 "denied at" "$work/out")"
rm "$work/broad/SELINUX/avc"

# A label whose type the policy lacks: cannot tell, never "may not"; the result holds only if
# the domain may read it.
sed -i 's|^u:object_r:proc_cpuinfo:s0\t/proc/cpuinfo$|u:object_r:vendor_sysfs_gpu:s0\t/proc/cpuinfo|' \
  "$tree/SELINUX/labels"
run explain --json --root "$tree" --domain hal_power_default
expect "$(file /proc/cpuinfo) | .allowed == null and .allowed_reason == \"the policy has no type vendor_sysfs_gpu\" and .allow == null" \
  "an unknown type is answered" "$(file /proc/cpuinfo)"
expect '.selinux.as_domain.uncertain == ["/proc/cpuinfo"]' "/proc/cpuinfo is not uncertain" .selinux.as_domain
run explain --root "$tree" --domain hal_power_default
grep -q "/proc/cpuinfo \[u:object_r:vendor_sysfs_gpu:s0\] cannot tell whether hal_power_default may open and read it: the policy has no type vendor_sysfs_gpu" "$work/out" ||
  fail "the text does not say it cannot tell"
grep -q "this holds only if hal_power_default may read /proc/cpuinfo" "$work/out" ||
  fail "the text does not say the result is uncertain"
sed -i 's|vendor_sysfs_gpu|proc_cpuinfo|' "$tree/SELINUX/labels"

# A file adb could not read at capture, which the policy lets the domain read: refused in the run
# as the domain too, for want of its content, and so uncertain.
sed -i "s|^copied\t$dump0\$|permission denied\t$dump0|" "$tree/CAPTURE"
run explain --json --root "$tree" --domain hal_power_default
expect "$(asfile $dump0) | .allowed == true and .error == \"EACCES\"" "the uncopied dump is not refused" "$(asfile $dump0)"
expect ".selinux.as_domain.uncertain == [\"$dump0\"]" "the uncopied dump is not uncertain" .selinux.as_domain
run explain --root "$tree" --domain hal_power_default
grep -q "this holds only if $dump0 would fail for hal_power_default too: adb could not read them at capture" "$work/out" ||
  fail "the text does not say the uncopied file is uncertain"
sed -i "s|^permission denied\t$dump0\$|copied\t$dump0|" "$tree/CAPTURE"

# A policy without MLS is asked without the captured level, so its answers are real.
capture sample "$work/nomls" "$policies/nomls.policy"
run explain --json --root "$work/nomls" --domain mediacodec
expect "$(file /proc/cpuinfo).allowed == true and $(file $dump0).allowed == false and .selinux.as_domain.result == -3" \
  "a policy without MLS does not answer" "[.files[] | {path, allowed, allowed_reason}]"

# --policy: used in place of the capture's, or where the capture has none.
run explain --json --root "$tree" --domain mediacodec --policy "$policies/vendor.policy"
[ "$status" = 0 ] || fail "the given vendor policy does not let mediacodec read the dumps ($status)"
expect '.selinux.policy == "given" and .selinux.as_domain.result == 0' "the given policy is not used"
# Without labels nothing is refused: the run is adb's, and every file it opened is uncertain.
run explain --json --root "$devices/sample" --domain mediacodec --policy "$policies/base.policy"
[ "$status" = 0 ] || fail "--policy on a tree without facts exits $status"$'\n'"$(cat "$work/err")"
expect ".selinux.policy == \"given\" and $(file $dump0).allowed_reason == \"no label was captured for it\" and (.selinux.as_domain.uncertain | length > 0)" \
  "without labels the answers are not null with their reason" "$(file $dump0)"
run explain --root "$tree" --domain mediacodec --policy "$work/none"
[ "$status" = 2 ] || fail "a missing --policy file exits $status"
grep -q "oal-cpuinfo: --policy $work/none: cannot tell: cannot read $work/none" "$work/err" ||
  fail "a missing --policy file is not said: $(cat "$work/err")"

# A policy in the capture is used whatever its CAPTURE line says.
sed -i 's|^copied\t/sys/fs/selinux/policy$|permission denied\t/sys/fs/selinux/policy|' "$tree/CAPTURE"
run explain --json --root "$tree" --domain mediacodec
expect '.selinux.policy == "captured" and .selinux.as_domain.result == -3' "a policy copied in by hand is not used"

# A policy whose types' count lies is refused with the reason, at once and within the limits.
python3 - "$policies/base.policy" "$work/lie.policy" <<'PY'
import struct, sys
image = bytearray(open(sys.argv[1], 'rb').read())
types = {t.encode() for t in '''kernel mediacodec shell untrusted_app hal_camera_default
    hal_power_default sysfs_devices_system_cpu proc_cpuinfo vendor_proc_ppm vendor_configs_file
    shell_data_file sysfs proc unlabeled domain coredomain fs_type proc_type sysfs_type'''.split()}
# The types' table: its counts (nprim, nel), then an entry whose name opens 16 bytes in.
for at in range(len(image) - 40):
    n, m, length = struct.unpack_from('<III', image, at)
    if n and n == m and bytes(image[at + 24:at + 24 + length]) in types:
        struct.pack_into('<I', image, at, 0x3fffffff)
        break
else:
    sys.exit('no types table')
open(sys.argv[2], 'wb').write(image)
PY
cp "$work/lie.policy" "$tree/sys/fs/selinux/policy"
# A sanitizer's allocator refuses the allocation its own way, and under an emulator another
# limit may end the read first, so only the limit's words differ.
needs='reading it needs more than 256 MiB'
[ -z "${OAL_SANITIZE:-}" ] || needs=
[ "${OAL_EMULATED:-}" != TRUE ] || needs=
run explain --root "$tree" --domain mediacodec
[ "$status" = 2 ] || fail "a lying policy exits $status"
grep -q "oal-cpuinfo: --domain mediacodec: cannot tell: the policy in $tree cannot be read ($needs" "$work/err" ||
  fail "a lying policy is not said: $(cat "$work/err")"
cp "$policies/base.policy" "$tree/sys/fs/selinux/policy"

# Domains that cannot be asked: none in the policy, or no policy at all.
run explain --root "$tree" --domain no_such_domain
[ "$status" = 2 ] || fail "an unknown domain exits $status"
grep -q "the captured policy has no such domain" "$work/err" || fail "unknown domain not said"
rm "$tree/sys/fs/selinux/policy"
run explain --root "$tree" --domain mediacodec
[ "$status" = 2 ] || fail "--domain without a policy exits $status"
grep -q "holds no readable policy (unreadable); give one with --policy FILE" "$work/err" ||
  fail "missing policy not said: $(cat "$work/err")"
run explain --root "$devices/sample" --domain mediacodec
[ "$status" = 2 ] || fail "--domain on a tree without SELinux facts exits $status"

# The overlay keeps the SELinux facts and the policy, says whose overlay it is, and labels what
# plan added by the policy's genfs rules; explain never takes it for a phone.
capture nexus9 "$work/nexus9" "$policies/base.policy"
run plan --root "$work/nexus9" --write-overlay "$work/overlay"
[ "$status" = 0 ] || fail "plan on nexus9 exits $status"$'\n'"$(cat "$work/err")"
[ -s "$work/overlay/SELINUX/enforce" ] && cmp -s "$work/overlay/sys/fs/selinux/policy" "$policies/base.policy" ||
  fail "the overlay drops the SELinux facts or the policy"
grep -qx "source: plan overlay of adb" "$work/overlay/CAPTURE" || fail "the overlay's CAPTURE says $(grep source "$work/overlay/CAPTURE")"
grep -qx $'u:object_r:sysfs:s0\t/sys/devices/system/cpu/cputopo/nr_clusters' "$work/overlay/SELINUX/labels" ||
  fail "an added file carries no genfs label"
run explain --json --root "$work/overlay" --domain mediacodec
[ "$status" = 0 ] || fail "explain --domain on the overlay exits $status"$'\n'"$(cat "$work/err")"
expect '.capture.overlay == true and .capture.source == "plan overlay of adb"' "the overlay is presented as a phone" .capture
expect "$(file /sys/devices/system/cpu/cputopo/nr_clusters) | .added == true and .label == \"u:object_r:sysfs:s0\" and .allowed == true" \
  "an added file is not marked, labelled and answered" "$(file /sys/devices/system/cpu/cputopo/nr_clusters)"
expect "$(file /sys/devices/system/cpu/cpu0/cpufreq/affected_cpus).added == false" "a device file is marked added"
run explain --root "$work/overlay"
grep -q "a plan's overlay, not a phone" "$work/out" || fail "the text presents the overlay as a phone"
grep -q "(added by plan)" "$work/out" || fail "the text does not mark the added files"
# An overlay of a tree without CAPTURE is still no phone, in the same shape as a capture's.
run plan --root "$devices/sample" --write-overlay "$work/bare-overlay"
run explain --json --root "$work/bare-overlay"
expect '.capture.overlay == true and .capture.source == null and (.capture | keys) == ["encoding", "hotplug", "overlay", "source", "time"]' \
  "an overlay without CAPTURE has another capture shape" .capture
# A policy given to plan labels what it adds; one that cannot be read is refused before work.
run plan --root "$work/nexus9" --write-overlay "$work/overlay-given" --policy "$policies/nomls.policy"
[ "$status" = 0 ] || fail "plan --policy exits $status"$'\n'"$(cat "$work/err")"
grep -qx $'u:object_r:sysfs\t/sys/devices/system/cpu/cputopo/nr_clusters' "$work/overlay-given/SELINUX/labels" ||
  fail "the given policy's genfs rules do not label the added files"
run plan --root "$work/nexus9" --write-overlay "$work/overlay-none" --policy "$work/lie.policy"
[ "$status" = 2 ] && [ ! -e "$work/overlay-none" ] || fail "plan with a lying --policy exits $status"
grep -q "oal-cpuinfo: --policy $work/lie.policy: cannot tell: $needs" "$work/err" ||
  fail "plan does not say why the policy is refused: $(cat "$work/err")"

# plan --domain plans for the query as the domain runs it: a refused file that decides a failure
# blocks it as domain-denied, with the rule that would let it.
capture sample "$work/denied" "$policies/base.policy"
sed -i 's|^u:object_r:sysfs_devices_system_cpu:s0\t\(/sys/devices/system/cpu/cputopo/nr_clusters\)$|u:object_r:shell_data_file:s0\t\1|' \
  "$work/denied/SELINUX/labels"
run plan --json --root "$work/denied"
[ "$status" = 0 ] || fail "plan of the denied capture as adb exits $status"
run plan --json --root "$work/denied" --domain mediacodec
[ "$status" = 1 ] || fail "plan --domain of the denied capture exits $status"$'\n'"$(cat "$work/err")"
expect '.result == -2 and .blocked.cause == "domain-denied" and (.blocked.advice | endswith("; or the vendor'"'"'s policy must let it: allow mediacodec shell_data_file:file { open read };")) and .final.result == -2' \
  "a refused nr_clusters does not block the plan as domain-denied" '{result, blocked}'
run plan --root "$work/denied" --domain mediacodec
grep -q "as mediacodec runs the query: every file its policy refuses fails to open" "$work/out" ||
  fail "plan's text does not say it plans as the domain"
# A refused dump whose cpufreq fallback works blocks nothing.
run plan --json --root "$work/fallback" --domain mediacodec
[ "$status" = 0 ] || fail "plan --domain with a working fallback exits $status"
expect '.blocked == null and .final.result == 0' "a refused dump whose fallback works blocks the plan" .blocked
# One whose fallback lacks a list that the kernel's stats give: the kernel's fact is the step,
# before any copy of the dump.
capture synth-device-tree "$work/stats" "$policies/base.policy"
freqs=$work/stats/sys/devices/system/cpu/cpu4/cpufreq
mkdir "$freqs/stats"
tr ' ' '\n' < "$freqs/scaling_available_frequencies" | sed '/^$/d; s/$/ 100/' > "$freqs/stats/time_in_state"
rm "$freqs/scaling_available_frequencies"
run plan --json --root "$work/stats" --domain mediacodec
[ "$status" = 0 ] || fail "plan --domain with the fallback's list in the stats exits $status"$'\n'"$(jq -c .blocked "$work/out")"
expect '[.steps[].add[] | {path, basis}] == [{"path": "/sys/devices/system/cpu/cpu4/cpufreq/scaling_available_frequencies", "basis": "kernel"}]' \
  "the kernel's stats do not give the fallback's list" '[.steps[].add[]]'
# A refused dump's copy brings the entries of its table that carry its label, and no other:
# cluster 1's dump, under a label mediacodec may read, stays the phone's.
capture sample "$work/one-dump" "$policies/base.policy"
sed -i 's|^u:object_r:vendor_proc_ppm:s0\t\(/proc/ppm/dump_cluster_1_dvfs_table\)$|u:object_r:sysfs_devices_system_cpu:s0\t\1|' \
  "$work/one-dump/SELINUX/labels"
run plan --json --root "$work/one-dump" --domain mediacodec --assume
[ "$status" = 0 ] || fail "plan --domain --assume with one refused dump exits $status"$'\n'"$(jq -c .blocked "$work/out")"
expect '[.steps[].add[] | [.path, .replaces]] == [["/proc/ppm/dump_cluster_0_dvfs_table", true]]' \
  "the copy takes more than the refused dump's label" '[.steps[].add[] | {path, label, replaces}]'
run plan --root "$work/denied" --domain no_such_domain
[ "$status" = 2 ] || fail "plan with an unknown domain exits $status"
