#!/usr/bin/env bash
# table_outputs_test.sh ZEQUPD_COMPLETION MANUAL_PAGE COMPLETION
#
# The manual page zequpd(1) (help2man from `zequpd --help`) and the bash completion (written by
# zequpd_completion) as the build made them, against the command table they come from: every
# option of every command, as `zequpd_completion --options` lists the table, is in that command's
# part of the manual, and the completion offers exactly the table's options for each command and
# the table's commands. An option missing from either fails here.
set -u
generator=$1
manual=$2
completion=$3
source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder "${TMPDIR:-/tmp}/zequpd-table.XXXXXX"

"$generator" --options > "$work/options" || { echo "FAILED: $generator --options"; exit 1; }
check "the table lists the commands (inspect verify build devices flash help)" \
      '[ "$(cut -d" " -f1 "$work/options" | tr "\n" " ")" = "inspect verify build devices flash help " ]'

# The manual as man shows it, one line per paragraph (wide enough that nothing wraps).
MANWIDTH=1000 MAN_KEEP_FORMATTING= man -l "$manual" 2> "$work/man.warnings" | col -b > "$work/manual.txt"
check "man -l renders zequpd(1) without a complaint" \
      '[ -s "$work/manual.txt" ] && [ ! -s "$work/man.warnings" ] || { cat "$work/man.warnings"; false; }'

# part COMMAND: the manual's part of COMMAND, from its heading ("zequpd COMMAND ...:") to the next.
part()
{
    awk -v heading="^ +zequpd $1( .*)?:\$" '/^ +zequpd [a-z]+( .*)?:$/ { inside = ($0 ~ heading) } inside' "$work/manual.txt"
}

# complete WORD...: the completions bash gives for the last word, sorted, on one line.
complete_words()
{
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
             _zequpd; printf "%s\n" "${COMPREPLY[@]}"' complete "$completion" "$@" | LC_ALL=C sort | tr '\n' ' '
}

commands=""
while read -r command options; do
    commands+="$command "
    part "$command" > "$work/part"
    missing=""
    for option in $options; do
        grep -qE -- "(^|[ ,])$option([ =,]|\$)" "$work/part" || missing+=" $option"
    done
    check "zequpd(1) lists every option of $command in its part${missing:+ (missing:$missing)}" \
          '[ -s "$work/part" ] && [ -z "$missing" ]'

    expected=$(printf '%s\n' $options | LC_ALL=C sort | tr '\n' ' ')
    got=$(complete_words zequpd "$command" -)
    check "the completion offers exactly the options of $command (got: $got)" '[ "$got" = "$expected" ]'
done < "$work/options"

got=$(complete_words zequpd "")
expected=$(printf '%s\n' $commands -h --help -V --version | LC_ALL=C sort | tr '\n' ' ')
check "the completion offers exactly the commands and zequpd's own options (got: $got)" '[ "$got" = "$expected" ]'

check_summary
