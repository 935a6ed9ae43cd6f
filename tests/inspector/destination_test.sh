#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Where each writing verb may write, by one rule: capture (to a folder and to an archive), plan
# --write-overlay and --write-kit refuse the root, a place inside it, one around it and a link to
# nothing; draw -o refuses only the root itself and a link to nothing. Each refusal exits 2 in
# the same words after the verb's own prefix, and no row writes into the root.
# usage: destination_test.sh DEVICES_DIR -- TOOL...
set -euo pipefail
devices=$1
shift 2
tool=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The root lies in folders named as the destinations are, so that each verb has a place of its
# own kind around it: an archive's name, a picture's, a folder's.
tree=$work/around.tar.gz/around.txt/around/device
mkdir -p "$(dirname "$tree")"
cp -r "$devices/sample" "$tree"
snapshot() {
  (cd "$tree" && find . -printf '%p %s %y\n' | sort && find . -type f -exec md5sum {} + | sort) |
    md5sum
}
before=$(snapshot)

# verb|the destination's ending|the prefix of its refusals
verbs=("capture|||oal-cpuinfo: capture: "
       "capture|.tar.gz||oal-cpuinfo: capture: "
       "plan|||oal-cpuinfo: plan: --write-overlay "
       "plan||kit|oal-cpuinfo: plan: --write-kit "
       "draw|.txt||oal-cpuinfo: draw: -o ")
# place|the destination (without its ending)|what capture, the overlay and the kit say|what draw
# says; "" for a place that is taken
places=("root|$work/same|is the root $tree|is the root $tree"
        "inside|$tree/inner|lies below the root $tree|"
        "around|$work/around|contains the root $tree|"
        "dangling|$work/dangling|is a link to nothing|is a link to nothing"
        "fine|$work/fine||")

run_verb() {
  local verb=$1 kit=$2 dest=$3
  case $verb in
    capture) "${tool[@]}" capture "$dest" --root "$tree" ;;
    plan)
      if [ -n "$kit" ]; then
        "${tool[@]}" plan --root "$tree" --write-kit "$dest"
      else
        "${tool[@]}" plan --root "$tree" --write-overlay "$dest"
      fi
      ;;
    draw) "${tool[@]}" draw --root "$tree" -o "$dest" ;;
  esac
}

rows=0
for v in "${verbs[@]}"; do
  IFS='|' read -r verb ending kit prefix <<< "$v"
  for p in "${places[@]}"; do
    IFS='|' read -r place base apart picture <<< "$p"
    dest=$base$ending
    # The place around the root has the verb's own kind of name.
    if [ "$place" = around ]; then
      case $ending in
        .tar.gz) dest=$work/around.tar.gz ;;
        .txt) dest=$work/around.tar.gz/around.txt ;;
        *) dest=$work/around.tar.gz/around.txt/around ;;
      esac
    fi
    rm -rf "$work/same"* "$work/dangling"* "$work/nowhere"* "$work/fine"*
    [ "$place" != root ] || ln -s "$tree" "$dest"
    [ "$place" != dangling ] || ln -s "$work/nowhere$ending" "$dest"
    words=$apart
    [ "$verb" = draw ] && words=$picture
    row="$verb${ending:+ to $ending}${kit:+ --write-kit} at $place ($dest)"
    set +e
    run_verb "$verb" "$kit" "$dest" > "$work/out" 2> "$work/err"
    status=$?
    set -e
    rows=$((rows + 1))
    if [ -n "$words" ]; then
      [ "$status" = 2 ] || fail "$row exits $status, not 2: $(cat "$work/err")"
      [ "$(cat "$work/err")" = "$prefix$dest $words" ] ||
        fail "$row says '$(cat "$work/err")', not '$prefix$dest $words'"
      [ ! -e "$work/nowhere$ending" ] || fail "$row wrote through the link"
      [ ! -e "$tree/inner$ending" ] || fail "$row made $tree/inner$ending"
    elif [ "$place" = around ]; then
      # draw's rule takes a folder around the root, where no file can take its name.
      [ "$status" = 1 ] || fail "$row exits $status, not 1: $(cat "$work/err")"
      grep -q "^oal-cpuinfo: draw: cannot write $dest: " "$work/err" ||
        fail "$row: $(cat "$work/err")"
    else
      [ "$status" = 0 ] || fail "$row exits $status, not 0: $(cat "$work/err")"
      [ -e "$dest" ] || fail "$row wrote nothing"
      # A picture may lie in the root's folder; it is the only file a row leaves there.
      [ "$place" != inside ] || rm "$dest"
    fi
    [ "$(snapshot)" = "$before" ] || fail "$row changed the root"
  done
done
[ "$rows" = 25 ] || fail "ran $rows rows, not 25"
