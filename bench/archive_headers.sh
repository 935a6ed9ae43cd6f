#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# An archive of 10 million "./" headers, gzipped twice (some 50 KB), given to explain --root:
# every header counts toward the archive's entry limit, so the tool refuses it after 100000 of
# them instead of reading 5 GB. Prints the archive's size, then the wall seconds and the peak
# resident memory of the refusal, and exits 1 when they pass the fixed limits (10 s, 256 MiB:
# well above a refusal's 0.1 s, so a busy machine stays within them).
# usage: bench/archive_headers.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/dev}
tool=$build/tools/oal-cpuinfo/oal-cpuinfo
[ -x "$tool" ] || { echo "no $tool: build it first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -Wall -o "$work/maxrss" "$src/bench/maxrss.c"

# The inner gzip stream is built from one compressed chunk repeated: after a full flush deflate
# refers to nothing before it, so each 1 MiB chunk of headers compresses to the same bytes.
python3 - "$work/headers.tar.gz" <<'PY'
import struct, sys, tarfile, zlib
count = 10_000_000
per_chunk = 2048
info = tarfile.TarInfo("./")
info.type = tarfile.DIRTYPE
info.mode = 0o755
chunk = info.tobuf(format=tarfile.USTAR_FORMAT) * per_chunk
chunks, rest = divmod(count, per_chunk)
deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
repeated = deflate.compress(chunk) + deflate.flush(zlib.Z_FULL_FLUSH)
last = zlib.compressobj(9, zlib.DEFLATED, -15)
tail = chunk[: rest * 512] + b"\0" * 1024
ending = last.compress(tail) + last.flush()
crc = 0
for _ in range(chunks):
    crc = zlib.crc32(chunk, crc)
crc = zlib.crc32(tail, crc)
size = (chunks * len(chunk) + len(tail)) & 0xFFFFFFFF
with open(sys.argv[1] + ".inner", "wb") as out:
    out.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff")
    for _ in range(chunks):
        out.write(repeated)
    out.write(ending)
    out.write(struct.pack("<II", crc, size))
PY
gzip -9 -c "$work/headers.tar.gz.inner" > "$work/headers.tar.gz"
rm "$work/headers.tar.gz.inner"
echo "archive: $(wc -c < "$work/headers.tar.gz") bytes, 10000000 headers, gzipped twice"
mkdir "$work/tmp"
set +e
TMPDIR=$work/tmp "$work/maxrss" "$tool" explain --root "$work/headers.tar.gz" > /dev/null \
  2> "$work/err"
set -e
cat "$work/err"
figures=$(tail -1 "$work/err")
[[ $figures =~ ^exit\ ([0-9]+),\ ([0-9.]+)\ s,\ ([0-9.]+)\ MiB$ ]] || exit 1
status=${BASH_REMATCH[1]} seconds=${BASH_REMATCH[2]} mib=${BASH_REMATCH[3]}
[ -z "$(ls -A "$work/tmp")" ] || { echo "over: left $(ls -A "$work/tmp")"; exit 1; }
if [ "$status" = 2 ] && awk -v s="$seconds" -v m="$mib" 'BEGIN { exit !(s <= 10 && m <= 256) }'; then
  echo "within the limits: exit 2, at most 10 s and 256 MiB"
else
  echo "over the limits: exit 2, at most 10 s and 256 MiB"
  exit 1
fi
