#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Rewrites the worked example of docs/bring-up.md from the tool itself: each code block after a
# "<!-- worked example -->" line holds "$ oal-cpuinfo ARGS" lines, and each is followed by what
# the tool prints for ARGS. The commands run in order in one scratch folder, from which
# tests/data/devices is the corpus, so a capture made by one is there for the next; a picture
# they write below docs/ is copied into docs/.
#   update-guide.sh                 a fresh dev build's tool rewrites the guide and its pictures
#   update-guide.sh --check TOOL... the guide must be what TOOL prints (exit 1, with the diff)
set -euo pipefail
called_from=$PWD
cd "$(dirname "$0")/.."
source_dir=$PWD
guide=docs/bring-up.md
check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
  tool=("$@")
  # A relative path to the tool is the caller's.
  [[ ${tool[0]} != */* || ${tool[0]} == /* ]] || tool[0]=$called_from/${tool[0]}
else
  cmake --preset dev > /dev/null
  cmake --build --preset dev -j "$(nproc)" --target oal-cpuinfo > /dev/null
  tool=("$source_dir/build/dev/tools/oal-cpuinfo/oal-cpuinfo")
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run/tests/data" "$scratch/run/docs"
ln -s "$source_dir/tests/data/devices" "$scratch/run/tests/data/devices"

# The guide with every example block's outputs made afresh.
in_block=0
while IFS= read -r line; do
  if ((in_block)); then
    if [ "$line" = '```' ]; then
      in_block=0
      echo "$line"
    elif [[ $line == '$ oal-cpuinfo '* ]]; then
      echo "$line"
      read -r -a args <<< "${line#'$ oal-cpuinfo '}"
      (cd "$scratch/run" && "${tool[@]}" "${args[@]}" 2>&1 < /dev/null) || true
    fi
    continue
  fi
  echo "$line"
  if [ "$line" = '<!-- worked example -->' ]; then
    IFS= read -r line
    [[ $line == '```'* ]] || { echo "update-guide: no code block after a worked example" >&2; exit 1; }
    echo "$line"
    in_block=1
  fi
done < "$guide" > "$scratch/guide.md"

pictures=("$scratch"/run/docs/*.png)
if ((check)); then
  diff -u "$guide" "$scratch/guide.md" ||
    { echo "FAIL: $guide is not what the tool prints; run scripts/update-guide.sh" >&2; exit 1; }
  # A picture depends on the fonts, so only its being made and its kind are checked here.
  for picture in "${pictures[@]}"; do
    [ -e "$picture" ] || continue
    file -b "$picture" | grep -q '^PNG image data' || { echo "FAIL: $picture is no PNG" >&2; exit 1; }
    [ -e "docs/${picture##*/}" ] || { echo "FAIL: docs/${picture##*/} is not committed" >&2; exit 1; }
  done
  exit 0
fi
cp "$scratch/guide.md" "$guide"
for picture in "${pictures[@]}"; do
  [ -e "$picture" ] && cp "$picture" docs/
done
git status --short -- docs
