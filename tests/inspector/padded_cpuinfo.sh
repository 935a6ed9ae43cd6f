#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A /proc/cpuinfo of about BYTES bytes: lines of the kind arm64 kernels print (BogoMIPS,
# Features, the CPU id fields) but naming no processor and no part, then the CPU blocks of
# SOURCE. The padding comes first, so every lookup of a CPU reads through all of it.
# usage: padded_cpuinfo.sh SOURCE BYTES > OUT
set -euo pipefail
source=$1 bytes=$2
pad=$((bytes - $(wc -c < "$source")))
block=$'BogoMIPS\t: 26.00\n'
block+=$'Features\t: fp asimd evtstrm aes pmull sha1 sha2 crc32 atomics fphp asimdhp cpuid asimdrdm lrcpc dcpop asimddp\n'
block+=$'CPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x2\nCPU revision\t: 0\n'
if [ "$pad" -gt 0 ]; then
  # Whole lines only: the last partial block is cut at a line's end.
  { yes "$block" || true; } | head -c "$pad" | sed '$d'
fi
cat "$source"
