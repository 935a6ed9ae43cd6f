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

# The last run's output and standard error are UTF-8 without a control byte but line ends.
expect_clean() {
  local stream
  for stream in out err; do
    iconv -f UTF-8 -t UTF-8 "$work/$stream" > /dev/null 2>&1 ||
      fail "$1: std$stream holds bytes that are not UTF-8"
    ! LC_ALL=C grep -qaP '[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]' "$work/$stream" ||
      fail "$1: std$stream holds a control byte:"$'\n'"$(od -c "$work/$stream" | head -20)"
  done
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

verbs="show explain plan capture verify paths draw"
# Each verb's options, and the exit statuses its help lists; "top" is the program alone.
declare -A options=(
  [top]="-h --help -V --version --log"
  [show]="-h --help --log --root --json --table --csv --columns --summary"
  [explain]="-h --help --log --root --json --domain --policy"
  [plan]="-h --help --log --root --json --domain --policy --write-overlay --assume --layout --write-kit --install-dir --kit-name"
  [capture]="-h --help --log --root --adb -s --serial"
  [verify]="-h --help --log --adb --kit --probe -s --serial --json"
  [paths]="-h --help --log"
  [draw]="-h --help --log --root -o --output --plan --assume --domain --policy"
)
declare -A statuses=([top]="0 1 2" [show]="0 1 2" [explain]="0 1 2" [plan]="0 1 2" [capture]="0 1 2" [verify]="0 1 2"
                     [paths]="0 2" [draw]="0 1 2")

case $scenario in
  version)
    run -V
    expect_status 0 -V
    cp "$work/out" "$work/short"
    # The project's version on a line of its own, then the library's banner.
    version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
    [ -n "$version" ] || fail "no project version in CMakeLists.txt"
    [ "$(head -1 "$work/short")" = "oal-cpuinfo $version" ] ||
      fail "-V does not begin with oal-cpuinfo $version:"$'\n'"$(cat "$work/short")"
    sed -n 2p "$work/short" | grep -q '^\[version \] libjpeg-mirel-oal ' || fail "-V printed no banner"
    [ "$(wc -l < "$work/short")" = 2 ] || fail "-V printed more than its version and the banner"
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

  empty-values)
    # An empty value is wrong usage wherever it is given, never the same as leaving it out.
    mkdir "$work/run" && cd "$work/run"
    while IFS='|' read -r want args; do
      eval "expect_usage \"oal-cpuinfo: $want\" $args"
    done <<EOF
--domain is empty|explain --root "$sample" --domain ""
--domain is empty|explain --domain= --root "$sample"
--write-overlay is empty|plan --root "$sample" --write-overlay ""
--write-overlay is empty|plan --write-overlay= --json
--serial is empty|capture X --adb --serial ""
--serial is empty|capture X --adb --serial=
DIR is an empty name|capture "" --root "$sample"
DIR is an empty name|capture "" --adb
DIR .tar.gz is an archive with an empty NAME; see oal-cpuinfo capture --help|capture .tar.gz --root "$sample"
DIR sub/.tgz is an archive with an empty NAME; see oal-cpuinfo capture --help|capture sub/.tgz --adb
DIR .tar is an archive with an empty NAME; see oal-cpuinfo capture --help|capture .tar --root "$sample"
--root is empty|show --root "" --root "$sample"
EOF
    [ -z "$(ls -A)" ] || fail "a refused command wrote $(ls -A)"
    ;;

  last-wins)
    # An option given twice keeps its last value.
    other=$source/tests/data/devices/meizu-pro-6
    for verb in show explain; do
      run $verb --root "$sample"
      cp "$work/out" "$work/want"
      for args in "--root $other --root $sample" "--root=$other --root=$sample"; do
        # shellcheck disable=SC2086
        run $verb $args
        expect_status 0 "$verb" "$args"
        cmp -s "$work/want" "$work/out" || fail "$verb $args does not describe $sample"
      done
      run $verb --root "$sample" --json --root "$other"
      expect_status 1 $verb --root "$sample" --json --root "$other"
      run $verb --root "$sample" --root "$other"
      expect_status 1 $verb --root "$sample" --root "$other"
      grep -qx "root: $other" "$work/out" || fail "$verb --root A --root B does not describe B"
    done
    run plan --root "$sample" --write-overlay "$work/first" --write-overlay "$work/last"
    expect_status 0 plan --write-overlay A --write-overlay B
    [ -s "$work/last/OVERLAY" ] || fail "plan did not write the last --write-overlay"
    [ ! -e "$work/first" ] || fail "plan wrote the first --write-overlay too"
    ;;

  grammar)
    devices=$source/tests/data/devices
    # One CPU in the singular.
    run show --root "$devices/synth-three-clusters"
    grep -qF "  CPUs:      7 (mask 0x00000080, 1 CPU)" "$work/out" || fail "no cluster of 1 CPU"
    grep -qF "  CPUs:      4-6 (mask 0x00000070, 3 CPUs)" "$work/out" || fail "no cluster of 3 CPUs"
    # Files that come from one place say it once; two CPUs assumed, then one.
    run plan --assume --root "$devices/nexus5x"
    [ "$(grep -c '^ *all [0-9]* from ' "$work/out")" = 1 ] ||
      fail "the topology files' source is not said once:"$'\n'"$(cat "$work/out")"
    grep -qF "      all 3 from the topology" "$work/out" || fail "the three files' source is not shared"
    grep -qF "Assumed: CPUs 4-5, which no topology or cpufreq file of their own places (offline, their files gone), form one more cluster; bring them online" "$work/out" ||
      fail "two assumed CPUs are not in the plural"
    cp -r "$devices/nexus5x" "$work/one"
    echo 0-4 > "$work/one/sys/devices/system/cpu/possible"
    echo 0-4 > "$work/one/sys/devices/system/cpu/present"
    run plan --assume --root "$work/one"
    grep -qF "Assumed: CPU 4, which no topology or cpufreq file of its own places (offline, its files gone), forms one more cluster; bring it online" "$work/out" ||
      fail "one assumed CPU is not in the singular:"$'\n'"$(grep Assumed "$work/out")"
    # The text never sends its reader to a JSON key, nor says "1 CPUs" or "CPU 1 have".
    for dir in "$devices"/*/; do
      for verb in show explain plan; do
        run $verb --root "$dir"
        ! grep -E '\b(final|selinux|capture|record|kernel|failure|blocked|steps|files|cpus)\.[a-z_]+|\b1 CPUs\b|\bCPU [0-9]+ (have|are|lie|form)\b' "$work/out" ||
          fail "$verb --root $dir words it so"
      done
    done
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
show --summary $work/tree/dir-a $work/tree/d|$work/tree/dir-a $work/tree/dir-b 
draw -o $work/tree/f|$work/tree/file-c 
show --table --columns cpu,mo|cpu,model cpu,model_from 
draw --|--assume --domain --help --log --output --plan --policy --root 
EOF
    # --root offers a capture's archives too, except to capture, which copies from a tree.
    mkdir -p "$work/arch/sub"
    touch "$work/arch/a.tar" "$work/arch/b.tar.gz" "$work/arch/c.tgz" "$work/arch/notes.txt"
    arch="$work/arch/a.tar $work/arch/b.tar.gz $work/arch/c.tgz $work/arch/sub "
    for words in "show --root $work/arch/" "explain --json --root $work/arch/" \
                 "plan --root $work/arch/"; do
      # shellcheck disable=SC2086
      got=$(complete_words $words | tr '\n' ' ')
      [ "$got" = "$arch" ] || fail "completing '$words' gives '$got', not '$arch'"
    done
    got=$(complete_words capture X --root "$work/arch/" | tr '\n' ' ')
    [ "$got" = "$work/arch/sub " ] || fail "capture --root offers '$got', not the folder alone"
    # --domain offers the domains of the root's processes, a folder's or an archive's, else the
    # codec's usual ones.
    mkdir -p "$work/phone/SELINUX"
    printf '%s\n' "LABEL USER PID PPID VSZ RSS WCHAN ADDR S NAME" \
      "u:r:mediacodec:s0 mediacodec 990 1 1 1 0 0 S media.codec" \
      "u:r:hal_camera_default:s0 cameraserver 812 1 1 1 0 0 S camera" \
      "u:r:vendor_codec2:s0:c1,c2 media 991 1 1 1 0 0 S vendor.codec2" \
      "u:r:mediacodec:s0 mediacodec 992 1 1 1 0 0 S media.codec2" > "$work/phone/SELINUX/processes"
    tar -czf "$work/phone.tar.gz" -C "$work/phone" SELINUX
    usual="cameraserver hal_camera_default mediacodec mediaswcodec "
    found="hal_camera_default mediacodec vendor_codec2 "
    while IFS='|' read -r root want; do
      got=$(complete_words explain ${root:+--root "$root"} --domain "" | tr '\n' ' ')
      [ "$got" = "$want" ] || fail "--domain after --root '$root' offers '$got', not '$want'"
    done <<EOF
|$usual
$work/phone|$found
$work/phone.tar.gz|$found
$work/arch/sub|$usual
EOF
    got=$(complete_words explain --root "$work/phone" --domain ve | tr '\n' ' ')
    [ "$got" = "vendor_codec2 " ] || fail "--domain ve offers '$got'"
    complete_words show -- | grep -qx -- --json || fail "'show --' does not offer --json"
    [ -z "$(complete_words --root "$work/tree" "")" ] || fail "a verb offered after --root DIR"
    ;;

  hostile-bytes)
    # Escape sequences, a C1 control and bytes that are not UTF-8 in a folder's name, a
    # compatible string and the SELINUX files: valid JSON, and text that holds none of them.
    esc=$'\e' bad=$'\xff' c1=$'\xc2\x9b'
    tree="$work/tree-${esc}[2J${bad}-${c1}31m"
    cp -r "$source/tests/data/devices/synth-device-tree" "$tree"
    for f in "$tree"/sys/firmware/devicetree/base/cpus/cpu@*/compatible; do
      printf 'arm,cortex-a57%s[2J%s\n\0' "$esc" "$bad" > "$f"
    done
    mkdir "$tree/SELINUX"
    printf 'Enforcing%s]0;owned\a%s\n' "$esc" "$bad" > "$tree/SELINUX/enforce"
    printf 'u:r:shell:s0%s[31m%s\n' "$esc" $'\xfe' > "$tree/SELINUX/context"
    printf 'LABEL PID NAME\nu:r:mediacodec:s0%s 990 media.codec%s[2J%s\n' "$c1" "$esc" "$bad" \
      > "$tree/SELINUX/processes"
    # Valid UTF-8 (iconv refuses anything else) and one JSON value (cmake's parser).
    cat > "$work/parse.cmake" <<'CMAKE'
file(READ "${FILE}" text)
string(JSON type ERROR_VARIABLE error TYPE "${text}")
if(error OR NOT type STREQUAL "OBJECT")
  message(FATAL_ERROR "not a JSON object: ${error}")
endif()
CMAKE
    for verb in show explain plan; do
      run $verb --json --root "$tree"
      [ "$status" = 0 ] || [ "$status" = 1 ] || fail "$verb --json: exit $status"$'\n'"$(cat "$work/err")"
      iconv -f UTF-8 -t UTF-8 "$work/out" > /dev/null 2>&1 || fail "$verb --json is not UTF-8"
      "${CMAKE:-cmake}" -DFILE="$work/out" -P "$work/parse.cmake" ||
        fail "$verb --json is not JSON"$'\n'"$(head -c 2000 "$work/out")"
      run $verb --root "$tree"
      [ "$status" = 0 ] || [ "$status" = 1 ] || fail "$verb: exit $status"$'\n'"$(cat "$work/err")"
      expect_clean "$verb"
    done
    # What was escaped is still there to read, each where its file says it.
    run explain --root "$tree"
    grep -qF 'tree-\e[2J\xff-\xc2\x9b31m' "$work/out" || fail "the folder's name is not shown escaped"
    grep -qF '"arm,cortex-a57\e[2J\xff"' "$work/out" || fail "the compatible string is not shown escaped"
    grep -qF 'SELinux on the phone: Enforcing\e]0;owned\x07\xff' "$work/out" ||
      fail "the SELinux mode is not shown escaped"$'\n'"$(grep SELinux "$work/out")"
    grep -qF 'media.codec\e[2J\xff as u:r:mediacodec:s0\xc2\x9b' "$work/out" ||
      fail "the process is not shown escaped"
    run explain --json --root "$tree"
    grep -qF '"mode": "Enforcing\u001b]0;owned\u0007'$'\xef\xbf\xbd''"' "$work/out" ||
      fail "the JSON does not carry the mode with U+FFFD for the stray byte"
    # Refusals name what they refuse escaped: an archive's entry, a link's target, a word of
    # the command line.
    mkdir -p "$work/arch/proc"
    mkfifo "$work/arch/proc/${esc}[2J${esc}[32mALL FINE${bad}"
    tar -cf "$work/fifo.tar" -C "$work/arch" .
    run show --root "$work/fifo.tar"
    expect_status 2 show --root fifo.tar
    expect_clean "show --root fifo.tar"
    grep -qF 'proc/\e[2J\e[32mALL FINE\xff is a FIFO' "$work/err" || fail "the entry is not named"
    cp -r "$sample" "$work/link"
    ln -sf "/${esc}[2J${bad}/x" "$work/link/proc/cpuinfo"
    run show --root "$work/link"
    expect_status 2 show --root link
    expect_clean "show --root link"
    grep -qF '(to /\e[2J\xff/x)' "$work/err" || fail "the link's target is not named"
    mkdir "$work/full${esc}[2J" && touch "$work/full${esc}[2J/x"
    run capture "$work/full${esc}[2J" --root "$sample"
    expect_status 2 capture full
    expect_clean "capture into a folder that is not empty"
    grep -qF 'full\e[2J exists and is not empty' "$work/err" || fail "the capture's folder is not named"
    run "frob${esc}[2J"
    expect_status 2 "frob..."
    expect_clean "an unknown command"
    grep -qF 'unknown command "frob\e[2J"' "$work/err" || fail "the command is not named"
    ;;

  planted-link)
    # A link planted beside the destination, at the name a writer once used, is neither
    # followed nor removed.
    echo keep > "$work/victim"
    while read -r planted args; do
      ln -s "$work/victim" "$work/$planted"
      # shellcheck disable=SC2086
      run $args
      expect_status 0 "$args"
      [ "$(cat "$work/victim")" = keep ] || fail "$args wrote through $planted"
      [ -L "$work/$planted" ] || fail "$args removed $planted"
      [ -z "$(find "$work" -name '*.partial-*')" ] || fail "$args left a partial file"
    done <<EOF
p.txt.partial draw --root $sample -o $work/p.txt
c.tar.gz.partial capture --root $sample $work/c.tar.gz
EOF
    ;;

  full-stdout)
    # Every verb that prints to standard output fails, in one line, when nothing reaches it.
    [ -w /dev/full ] || exit 0
    want="oal-cpuinfo: cannot write standard output: No space left on device"
    while read -r args; do
      set +e
      # shellcheck disable=SC2086
      "${tool[@]}" $args > /dev/full 2> "$work/err"
      status=$?
      set -e
      [ "$status" = 1 ] || fail "oal-cpuinfo $args > /dev/full exits $status"
      [ "$(cat "$work/err")" = "$want" ] ||
        fail "oal-cpuinfo $args > /dev/full says:"$'\n'"$(cat "$work/err")"
    done <<EOF
show --root $sample
show --json --root $sample
show --table --root $sample
show --csv --root $sample
show --summary $sample $sample
explain --root $sample
explain --json --root $sample
plan --root $sample
plan --json --root $sample
draw --root $sample -o -
paths
--version
--help
show --help
EOF
    ;;

  *)
    fail "unknown scenario $scenario"
    ;;
esac
