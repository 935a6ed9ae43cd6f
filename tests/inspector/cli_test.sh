#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The inspector's command line: verbs, options, help, usage errors, the man page and the bash
# completion.
# usage: cli_test.sh SCENARIO SOURCE_DIR BUILD_DIR -- TOOL...
# TOOL is the program with the emulator that runs it, if any.
set -euo pipefail
scenario=$1 source=$2 build=$3
shift 3
[ "$1" = -- ] && shift
tool=("$@")
sample=$source/tests/data/devices/sample
manpage=$source/tools/oal-cpuinfo/oal-cpuinfo.1
completion=$source/tools/oal-cpuinfo/oal-cpuinfo.bash-completion
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the tool, keeping its output, standard error and exit status.
run() {
  set +e
  "${tool[@]}" "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -e
}

expect_status() {
  [ "$status" = "$1" ] ||
    fail "exit $status, expected $1: oal-cpuinfo ${*:2}"$'\n'"$(cat "$work/err")"
}

# A usage error: exit 2, nothing on standard output, and exactly this one line on stderr.
expect_usage() {
  local want=$1
  shift
  run "$@"
  expect_status 2 "$@"
  [ ! -s "$work/out" ] || fail "oal-cpuinfo $*: printed on standard output"
  [ "$(cat "$work/err")" = "$want" ] ||
    fail "oal-cpuinfo $*: stderr is"$'\n'"$(cat "$work/err")"$'\n'"expected"$'\n'"$want"
}

# The options a help text lists, long and short, one per line, sorted.
help_options() {
  sed -n '/^Options:$/,/^$/p' "$1" | awk '$1 ~ /^-/ {print $1}' | tr , '\n' | sort
}

# The words the completion offers for the command line given, the last word being completed.
complete_words() {
  bash -c '
    source "$1"
    shift
    fn=$(complete -p oal-cpuinfo | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    [ -n "$fn" ] || { echo "no completion function for oal-cpuinfo" >&2; exit 1; }
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    "$fn"
    printf "%s\n" "${COMPREPLY[@]}"' complete "$completion" oal-cpuinfo "$@" | sort
}

verbs="show explain plan capture verify paths"
# Each verb's options, and the exit statuses its help lists; "top" is the program alone.
declare -A options=(
  [top]="-h --help -V --version --log"
  [show]="-h --help --log --root --json"
  [explain]="-h --help --log --root --json --domain"
  [plan]="-h --help --log --root --json --write-overlay --write-kit --install-dir --kit-name"
  [capture]="-h --help --log --root --adb -s --serial"
  [verify]="-h --help --log --adb --kit --probe -s --serial --json"
  [paths]="-h --help --log"
)
declare -A statuses=([top]="0 1 2" [show]="0 1 2" [explain]="0 1 2" [plan]="0 1 2" [capture]="0 1 2" [verify]="0 1 2"
                     [paths]="0 2")

case $scenario in
  version)
    run -V
    expect_status 0 -V
    cp "$work/out" "$work/short"
    grep -q '^\[version \] libjpeg-mirel-oal ' "$work/short" || fail "-V printed no banner"
    [ "$(wc -l < "$work/short")" = 1 ] || fail "-V printed more than the banner"
    run --version
    expect_status 0 --version
    cmp -s "$work/short" "$work/out" || fail "-V and --version differ"
    ;;

  log)
    # --log before the verb, after it, at the end, and with no verb at all.
    while read -r args; do
      # shellcheck disable=SC2086
      run $args
      expect_status 0 "$args"
      grep -q "oal-cpuinfo: CPU query on $sample returned 0$" "$work/err" ||
        fail "oal-cpuinfo $args: no log line"$'\n'"$(cat "$work/err")"
    done <<EOF
--log show --root $sample
show --log --root $sample
show --root $sample --log
--log --root $sample
--root $sample --log
--log explain --root $sample
explain --root $sample --log
EOF
    run show --root "$sample"
    expect_status 0 show
    ! grep -q "CPU query on" "$work/err" || fail "a log line without --log"
    # Alone it queries this machine; the exit status follows the result it logs.
    run --log
    grep -q "oal-cpuinfo: CPU query on / returned -\{0,1\}[0-9]*$" "$work/err" ||
      fail "--log alone: no log line"$'\n'"$(cat "$work/err")"
    result=$(sed -n 's/.*CPU query on \/ returned \(-\{0,1\}[0-9]*\)$/\1/p' "$work/err")
    expect_status $((result == 0 ? 0 : 1)) --log
    for args in "--log paths" "paths --log"; do
      # shellcheck disable=SC2086
      run $args
      expect_status 0 "$args"
      grep -qx /proc/cpuinfo "$work/out" || fail "oal-cpuinfo $args: not the list of paths"
    done
    ;;

  no-verb)
    # No verb is show, options and all.
    run show --root "$sample"
    expect_status 0 show --root
    cp "$work/out" "$work/show"
    for args in "--root $sample" "--log --root $sample"; do
      # shellcheck disable=SC2086
      run $args
      expect_status 0 "$args"
      cmp -s "$work/show" "$work/out" || fail "oal-cpuinfo $args is not show"
    done
    run show --json --root "$sample"
    cp "$work/out" "$work/show.json"
    head -c1 "$work/show.json" | grep -q '{' || fail "show --json printed no JSON"
    run --root "$sample" --json
    cmp -s "$work/show.json" "$work/out" || fail "--root --json is not show --json"
    ;;

  help)
    for verb in top $verbs; do
      name=${verb#top}
      runs=("$name --help" "$name -h")
      [ -n "$name" ] && runs+=("--help $name" "--log $name --help")
      for args in "${runs[@]}"; do
        # shellcheck disable=SC2086
        run $args
        expect_status 0 "$args"
        [ "$args" = "${runs[0]}" ] && cp "$work/out" "$work/first"
        cmp -s "$work/first" "$work/out" || fail "oal-cpuinfo $args differs from ${runs[0]}"
      done
      help_options "$work/first" > "$work/listed"
      tr ' ' '\n' <<< "${options[$verb]}" | sort > "$work/expected"
      diff -u "$work/expected" "$work/listed" > "$work/diff" ||
        fail "${runs[0]} lists other options:"$'\n'"$(cat "$work/diff")"
      sed -n '/^Exit status:$/,/^$/p' "$work/first" | awk '$1 ~ /^[0-9]$/ {print $1}' |
        tr '\n' ' ' > "$work/codes"
      [ "$(cat "$work/codes")" = "${statuses[$verb]} " ] ||
        fail "${runs[0]} lists exit statuses '$(cat "$work/codes")', not '${statuses[$verb]}'"
      sed -n '/^Examples:$/,/^$/p' "$work/first" | grep -Eq "^  oal-cpuinfo${name:+ $name}( |$)" ||
        fail "${runs[0]} gives no example"
    done
    # The top level names every verb.
    run --help
    for verb in $verbs; do
      grep -q "^  $verb  " "$work/out" || fail "--help does not name $verb"
    done
    ;;

  not-taken)
    # An option of another verb, or of the top level, exits 2 and says so.
    mkdir "$work/run" && cd "$work/run"
    see="see oal-cpuinfo"
    expect_usage "oal-cpuinfo: paths does not take --json; $see paths --help" paths --json
    expect_usage "oal-cpuinfo: paths does not take --root; $see paths --help" paths --root x
    expect_usage "oal-cpuinfo: capture does not take --json; $see capture --help" capture X --json
    expect_usage "oal-cpuinfo: show does not take --serial; $see show --help" show --serial s
    expect_usage "oal-cpuinfo: explain does not take --adb; $see explain --help" explain --adb
    expect_usage "oal-cpuinfo: show does not take -V; $see show --help" show -V
    expect_usage "oal-cpuinfo: show, the default command, does not take --adb; $see --help" --adb
    [ -z "$(ls -A)" ] || fail "a refused command wrote $(ls -A)"
    ;;

  unknown)
    see="see oal-cpuinfo"
    expect_usage "oal-cpuinfo: unknown option --frobnicate; $see --help" --frobnicate
    expect_usage "oal-cpuinfo: unknown option --frobnicate; $see --help" --log --frobnicate
    expect_usage "oal-cpuinfo: unknown option --frobnicate; $see show --help" show --frobnicate=1
    expect_usage "oal-cpuinfo: unknown option -x; $see capture --help" capture X -x
    expect_usage "oal-cpuinfo: unknown command \"frob\"; $see --help" frob
    expect_usage "oal-cpuinfo: unknown command \"frob\"; $see --help" --log frob --json
    expect_usage "oal-cpuinfo: explain takes no argument \"extra\"; $see explain --help" \
      explain extra
    expect_usage "oal-cpuinfo: show takes no argument \"explain\"; $see show --help" show explain
    expect_usage "oal-cpuinfo: --root needs a value; $see show --help" show --root
    ;;

  refused-root)
    empty="oal-cpuinfo: --root is empty"
    expect_usage "$empty" --root ""
    expect_usage "$empty" show --root=
    expect_usage "$empty" explain --json --root ""
    expect_usage "$empty" capture "$work/copy" --root ""
    touch "$work/file"
    for root in "$work/none" "$work/file"; do
      for args in "show --root $root" "explain --root $root" "capture $work/copy --root $root"; do
        # shellcheck disable=SC2086
        run $args
        expect_status 2 "$args"
        grep -q "^oal-cpuinfo: .*$root" "$work/err" || fail "oal-cpuinfo $args: root not named"
      done
    done
    [ ! -e "$work/copy" ] || fail "a refused capture wrote its folder"
    ;;

  capture-usage)
    see="see oal-cpuinfo capture --help"
    needs_dir="oal-cpuinfo: capture needs DIR, a new or empty folder to copy into, or a new NAME.tar.gz, .tgz or .tar; $see"
    mkdir "$work/run" && cd "$work/run"
    expect_usage "$needs_dir" capture
    expect_usage "$needs_dir" capture --adb
    expect_usage "oal-cpuinfo: --root and --adb cannot be used together; $see" \
      capture X --root "$sample" --adb
    expect_usage "oal-cpuinfo: --root and --adb cannot be used together; $see" \
      capture X --adb --serial s --root "$sample"
    expect_usage "oal-cpuinfo: --serial needs --adb; $see" capture X --serial s
    expect_usage "oal-cpuinfo: --serial needs --adb; $see" capture X --root "$sample" --serial s
    expect_usage "oal-cpuinfo: --serial needs a value; $see" capture X --adb --serial
    expect_usage "oal-cpuinfo: capture takes no argument \"Y\"; $see" capture X Y
    [ -z "$(ls -A)" ] || fail "a refused capture wrote $(ls -A)"
    # And a good one still copies.
    run capture copy --log --root "$sample"
    expect_status 0 capture copy --root
    [ -s copy/CAPTURE ] || fail "capture wrote no CAPTURE"
    cmp -s "$sample/proc/cpuinfo" copy/proc/cpuinfo || fail "capture changed /proc/cpuinfo"
    ;;

  agree)
    # What --help lists, what the completion offers and what the man page documents agree.
    long() { grep -- '^--' | sort -u; }
    for verb in top $verbs; do
      run ${verb#top} --help
      help_options "$work/out" | long > "$work/help.$verb"
    done
    for verb in $verbs; do
      complete_words "$verb" - | long > "$work/offered"
      diff -u "$work/help.$verb" "$work/offered" > "$work/diff" ||
        fail "completion of '$verb -' and $verb --help differ:"$'\n'"$(cat "$work/diff")"
    done
    complete_words - | long > "$work/offered"
    sort -u "$work/help.top" "$work/help.show" | diff -u - "$work/offered" > "$work/diff" ||
      fail "completion with no verb is not show's and the top level's:"$'\n'"$(cat "$work/diff")"
    complete_words "" > "$work/offered"
    tr ' ' '\n' <<< "$verbs" | sort | diff -u - "$work/offered" > "$work/diff" ||
      fail "completion offers other verbs:"$'\n'"$(cat "$work/diff")"
    run --help
    sed -n '/^Commands:$/,/^$/p' "$work/out" | awk 'NF {print $1}' | tail -n +2 | sort |
      diff -u - "$work/offered" > "$work/diff" ||
      fail "--help names other verbs than the completion:"$'\n'"$(cat "$work/diff")"
    # The man page: every verb under COMMANDS, every option under OPTIONS.
    sed -n '/^\.SH COMMANDS$/,/^\.SH /p' "$manpage" > "$work/commands"
    sed -n '/^\.SH OPTIONS$/,/^\.SH /p' "$manpage" | sed 's/\\-/-/g' > "$work/options"
    for verb in $verbs; do
      grep -q "^\.BI\{0,1\} $verb\b" "$work/commands" || fail "the man page lacks the verb $verb"
    done
    sort -u "$work"/help.* | while read -r option; do
      grep -q -- "^\.B[IR]\{0,1\} .*$option\b" "$work/options" ||
        fail "the man page lacks the option $option"
    done
    ;;

  man)
    command -v groff > /dev/null || fail "groff is not installed"
    groff -man -ww -Tutf8 "$manpage" > "$work/page" 2> "$work/warnings" ||
      fail "groff failed"$'\n'"$(cat "$work/warnings")"
    [ ! -s "$work/warnings" ] || fail "groff warns:"$'\n'"$(cat "$work/warnings")"
    for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" EXAMPLES FILES \
                   "SEE ALSO"; do
      grep -qx "\.SH \"\{0,1\}$section\"\{0,1\}" "$manpage" || fail "no $section section"
    done
    # Every verb's example in --help is also in the man page.
    for verb in "" $verbs; do
      run $verb --help
      sed -n '/^Examples:$/,/^$/s/^  \(oal-cpuinfo .*\)/\1/p' "$work/out"
    done | sort -u > "$work/examples"
    sed -n '/^\.SH EXAMPLES$/,/^\.SH /s/^\.B \(oal-cpuinfo .*\)/\1/p' "$manpage" |
      sed 's/\\-/-/g' | sort -u > "$work/in-page"
    comm -23 "$work/examples" "$work/in-page" > "$work/missing"
    [ ! -s "$work/missing" ] || fail "examples of --help not in the man page:"$'\n'"$(cat "$work/missing")"
    ;;

  install)
    "${CMAKE:-cmake}" --install "$build" --prefix "$work/prefix" > /dev/null
    cmp "$manpage" "$work/prefix/share/man/man1/oal-cpuinfo.1" ||
      fail "the man page is not installed as share/man/man1/oal-cpuinfo.1"
    cmp "$completion" "$work/prefix/share/bash-completion/completions/oal-cpuinfo" ||
      fail "the completion is not installed as share/bash-completion/completions/oal-cpuinfo"
    ;;

  completion)
    mkdir -p "$work/tree/dir-a" "$work/tree/dir-b"
    touch "$work/tree/file-c"
    # Words, then what the completion of the last one must be exactly.
    while IFS='|' read -r words want; do
      # shellcheck disable=SC2086
      got=$(complete_words $words | tr '\n' ' ')
      [ "$got" = "$want" ] || fail "completing '$words' gives '$got', not '$want'"
    done <<EOF
ex|explain 
--log ca|capture 
capture --|--adb --help --log --root --serial 
paths --|--help --log 
show --root $work/tree/|$work/tree/dir-a $work/tree/dir-b 
capture $work/tree/d|$work/tree/dir-a $work/tree/dir-b 
capture --adb $work/tree/|$work/tree/dir-a $work/tree/dir-b 
capture X --root $work/tree/dir-|$work/tree/dir-a $work/tree/dir-b 
EOF
    complete_words show -- | grep -qx -- --json || fail "'show --' does not offer --json"
    [ -z "$(complete_words --root "$work/tree" "")" ] || fail "a verb offered after --root DIR"
    ;;

  *)
    fail "unknown scenario $scenario"
    ;;
esac
