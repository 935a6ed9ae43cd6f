#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# capture --adb through the stand-in adb, each adb invocation waiting a set latency first as a
# round trip over USB does. Prints, for every corpus device, the adb invocations, the wall
# seconds with base64 and with od's hex (a phone before Android 7), the floor (one round trip)
# and the files copied; then a capture of the sample with a 4 MiB policy against the same
# without one (target: at most 1.3 times), and a 48 MiB policy arriving whole (target: within
# 60 s), each both ways; then adbs that misbehave at sizes no test spends: an answer of 1 GiB
# past every cap, and 10 million lines with no end, each with its peak memory (target: under
# 256 MiB) and the line the tool ends with. A benchmark, not a test: it prints figures and
# judges only that each case ends.
# usage: bench/capture_adb.sh [BUILD_DIR [LATENCY]]
#   BUILD_DIR holds a build (default build/release, configured and built if missing)
#   LATENCY   seconds per adb invocation (default 0.2)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/release}
latency=${2:-0.2}
source "$src/bench/standin_phone.sh"
cc -O2 -Wall -o "$work/maxrss" "$src/bench/maxrss.c"
export PATH="$src/tools/standin-adb:$PATH" FAKE_ADB_SERIALS=phone FAKE_ADB_LATENCY=$latency
# Microseconds, from bash's own clock.
now() { local t=${EPOCHREALTIME/./}; echo "${t#0}"; }
seconds() { printf '%d.%02d' $(($1 / 1000000)) $(($1 % 1000000 / 10000)); }
took=0
# A capture of tree $1 into $work/copy, od's hex when $2 is od; sets took (microseconds).
capture_of() {
  rm -rf "$work/copy" "$work/count"
  local no64=
  [ "$2" != od ] || no64=1
  local start
  start=$(now)
  FAKE_ADB_ROOT=$1 FAKE_ADB_COUNT=$work/count FAKE_ADB_NO_BASE64=$no64 \
    "$tool" capture "$work/copy" --adb > /dev/null
  took=$(($(now) - start))
}

printf '%-22s %11s %9s %9s %7s %7s\n' device invocations base64 od floor copied
total64=0 totalod=0
for dir in "$src"/tests/data/devices/*/; do
  device=$(basename "$dir")
  capture_of "$dir" od
  od_took=$took
  totalod=$((totalod + took))
  capture_of "$dir" base64
  total64=$((total64 + took))
  printf '%-22s %11d %9s %9s %7s %7d\n' "$device" "$(wc -l < "$work/count")" "$(seconds $took)" \
    "$(seconds $od_took)" "$latency" "$(grep -c $'^copied\t' "$work/copy/CAPTURE" || true)"
done
echo "all devices: $(seconds $total64) s with base64, $(seconds $totalod) s with od"

# The sample with a policy of SIZE MiB (0: none).
tree_with_policy() {
  rm -rf "$work/tree"
  cp -a "$src/tests/data/devices/sample" "$work/tree"
  if [ "$1" -gt 0 ]; then
    mkdir -p "$work/tree/sys/fs/selinux"
    head -c $(($1 * 1024 * 1024)) /dev/urandom > "$work/tree/sys/fs/selinux/policy"
  fi
}
echo
declare -A took_of
printf '%-28s %9s %9s\n' "policy, at $latency s a trip" base64 od
for size in 0 4 48; do
  tree_with_policy "$size"
  row=()
  for encoding in base64 od; do
    # The median of three, as other work on the machine may slow any one of them.
    runs=()
    for _ in 1 2 3; do
      capture_of "$work/tree" "$encoding"
      runs+=("$took")
      [ "$encoding" = base64 ] || [ "$size" -lt 48 ] || break
    done
    took=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n "$(((${#runs[@]} + 1) / 2))p")
    took_of[$size.$encoding]=$took
    state=$(grep $'\t/sys/fs/selinux/policy$' "$work/copy/CAPTURE" | cut -f1)
    if [ "$size" -gt 0 ] && ! cmp -s "$work/tree/sys/fs/selinux/policy" \
      "$work/copy/sys/fs/selinux/policy"; then
      state="$state, not whole"
    fi
    row+=("$(seconds $took) s ($state)")
  done
  printf '%-28s %s | %s\n' "$size MiB" "${row[0]}" "${row[1]}"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "4 MiB policy against none: $(ratio "${took_of[4.base64]}" "${took_of[0.base64]}") times with base64" \
  "(target: at most 1.3), $(ratio "${took_of[4.od]}" "${took_of[0.od]}") times with od"
echo "48 MiB policy: $(seconds "${took_of[48.base64]}") s with base64 (target: within 60 s)," \
  "$(seconds "${took_of[48.od]}") s with od"
rm -rf "$work/copy"
echo "48 MiB policy with base64, the tool's $(FAKE_ADB_ROOT=$work/tree "$work/maxrss" "$tool" \
  capture "$work/copy" --adb 2>&1 > /dev/null | tail -1) (target: under 256 MiB)"

# Adbs that answer too much: the session's marker from the script, then bytes without end.
mkdir "$work/bin"
cat > "$work/bin/adb" << 'EOF'
#!/usr/bin/env bash
script=$(cat)
[[ $script =~ N=@\$\(\(([0-9]+)\*([0-9]+)\)\) ]]
N=@$((BASH_REMATCH[1] * BASH_REMATCH[2]))
echo "$N v2" >&2
hex=' 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61'
case $BIG in
  past-caps) echo "$N b f0"; yes "$hex" | head -n $((1024 * 1024 * 1024 / 48)); echo "$N e f0 0"
             echo "$N end" ;;
  no-end) yes "$hex" | head -n 10000000 ;;
esac
EOF
chmod +x "$work/bin/adb"
echo
printf '%-34s %s\n' "adb that misbehaves" "the tool: exit, seconds, peak memory; its line"
for big in past-caps no-end; do
  rm -rf "$work/copy"
  BIG=$big PATH="$work/bin:$PATH" "$work/maxrss" "$tool" capture "$work/copy" --adb \
    > "$work/out" 2> "$work/err" || true
  said=$(head -n -1 "$work/err" | head -1)
  [ -n "$said" ] || said="$(head -1 "$work/out"); $(grep -m1 $'^[^\t]*\t/' "$work/copy/CAPTURE")"
  printf '%-34s %s; %s\n' "$big" "$(tail -1 "$work/err")" "$said"
done
