#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# explain on a capture with SELinux facts and a policy compiled in the build: labels, allowed
# and the allow rule per file for a domain, the denials as rules, refused --domain values.
# usage: selinux_explain_test.sh SAMPLE POLICY -- TOOL...
set -euo pipefail
sample=$1 policy=$2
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

# A capture of the sample device as a phone would give it, with its SELinux facts.
tree=$work/phone
cp -r "$sample" "$tree"
mkdir -p "$tree/SELINUX" "$tree/sys/fs/selinux"
cp "$policy" "$tree/sys/fs/selinux/policy"
{
  echo "# oal-cpuinfo capture"
  echo "source: adb"
  echo "time: 2026-12-30T10:00:00Z"
  (cd "$tree" && find proc sys -type f) | sed 's|^|copied\t/|'
} > "$tree/CAPTURE"
(cd "$tree" && find proc sys/devices -type f) | while read -r f; do
  case /$f in
    /proc/cpuinfo) label=proc_cpuinfo ;;
    /proc/ppm/*) label=vendor_proc_ppm ;;
    *) label=sysfs_devices_system_cpu ;;
  esac
  printf 'u:object_r:%s:s0\t/%s\n' "$label" "$f"
done > "$tree/SELINUX/labels"
echo Enforcing > "$tree/SELINUX/enforce"
echo u:r:shell:s0 > "$tree/SELINUX/context"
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
grep -q '"label": "u:object_r:proc_cpuinfo:s0"' "$work/out" || fail "no label for /proc/cpuinfo"
grep -q '"mode": "Enforcing"' "$work/out" || fail "no mode"
grep -q '"adb_context": "u:r:shell:s0"' "$work/out" || fail "no adb context"
grep -q '"policy": "captured"' "$work/out" || fail "policy not captured"
grep -q '"allow": "allow mediacodec vendor_proc_ppm:file read;"' "$work/out" ||
  fail "the denial is not the rule audit2allow writes"
! grep -q 'other_node' "$work/out" || fail "a denial of another file was kept"
grep -q '"allowed": true' "$work/out" && fail "allowed without a domain"
run explain --root "$tree"
grep -q "adb read the files as u:r:shell:s0, not as the codec's domain" "$work/out" ||
  fail "the text does not say adb is not the codec"

# As the media codec: the dumps are refused, the kernel's own files allowed through the
# attribute every domain has.
run explain --json --root "$tree" --domain mediacodec
[ "$status" = 0 ] || fail "explain --domain exit $status"$'\n'"$(cat "$work/err")"
grep -q '"domain": "mediacodec"' "$work/out" || fail "domain not named"
tr -d '\n' < "$work/out" | grep -q '"path": "/proc/ppm/dump_cluster_0_dvfs_table",[^}]*"allowed": false,  *"allow": "allow mediacodec vendor_proc_ppm:file { open read };"' ||
  fail "the dump is not refused to mediacodec with its rule"
tr -d '\n' < "$work/out" | grep -q '"path": "/proc/cpuinfo",[^}]*"allowed": true,  *"allow": null' ||
  fail "/proc/cpuinfo is not allowed through the domain attribute"
run explain --json --root "$tree" --domain hal_power_default
tr -d '\n' < "$work/out" | grep -q '"path": "/proc/ppm/dump_cluster_0_dvfs_table",[^}]*"allowed": true' ||
  fail "the power HAL may not read the dump"

# Domains that cannot be asked: none in the policy, or no policy at all.
run explain --root "$tree" --domain no_such_domain
[ "$status" = 2 ] || fail "an unknown domain exits $status"
grep -q "the captured policy has no such domain" "$work/err" || fail "unknown domain not said"
rm "$tree/sys/fs/selinux/policy"
run explain --root "$tree" --domain mediacodec
[ "$status" = 2 ] || fail "--domain without a policy exits $status"
grep -q "holds no readable policy" "$work/err" || fail "missing policy not said"
run explain --root "$sample" --domain mediacodec
[ "$status" = 2 ] || fail "--domain on a tree without SELinux facts exits $status"
