#!/usr/bin/env bash
# The build's system packages against the rules of the systems that install them. cpack makes the
# .deb and the .rpm:
#   - lintian, Debian's own package checker, finds no error and no warning in the .deb, and no
#     hardening tag among its notes (-I);
#   - both programs are built hardened as Debian's own are: BIND_NOW, full RELRO, PIE (readelf -d),
#     the stack protector's and the fortified functions' symbols (nm -D); the accessibility module
#     likewise (BIND_NOW, RELRO, the stack protector), exporting its entry alone, and the program
#     links none of the libraries the module brings (GLib, ATK, at-spi2-atk, libdbus);
#   - both manual pages render with man -l without a complaint, zequpd(1) with every command,
#     option and exit status (one table), zeq-updater(1) with its options;
#   - zequpd's bash completion loads (bash -n) and completes commands, options, update files and,
#     after --device, the paths that `zequpd devices --json` lists (a stand-in zequpd);
#   - the .rpm holds the .deb's files at the same paths, the udev rule in /usr/lib/udev/rules.d,
#     has udev reload its rules after installing (rpm -qp --scripts), needs the shared libraries
#     the program links, and rpmlint finds no error and no warning in it (with the project's
#     settings, packaging/rpm/rpmlint.toml, which say what they leave out and why).
# Usage: package_standards.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")

source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder

(cd "$build" && cpack -G "DEB;RPM" -B "$work/packages") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
deb=$(ls "$work"/packages/*.deb | head -1)
rpm=$(ls "$work"/packages/*.rpm | head -1)
root=$work/root
dpkg-deb -x "$deb" "$root"

# lintian: every tag it reports, notes included, by severity letter (E, W, I, P, X, O), one a line.
lintian --display-level ">=info" --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
reported=$(grep -c "^[EW]: " "$work/lintian.log")
check "lintian: no error and no warning on the .deb (status $lintian_status, $reported reported)" \
      '[ $lintian_status = 0 ] && [ "$reported" = 0 ]'
hardening=$(grep -c "^.: [^ ]* hardening-" "$work/lintian.log")
check "lintian -I: no hardening tag ($hardening reported)" '[ "$hardening" = 0 ]'
[ "$reported" = 0 ] && [ "$hardening" = 0 ] || sed 's/^/    /' "$work/lintian.log"

# The programs' hardening as the dynamic section and the imported symbols show it.
for program in usr/lib/zeq-updater/ZEQUpdateProgram usr/bin/zequpd; do
    dynamic=$(readelf -d "$root/$program")
    check "$program: BIND_NOW and FLAGS_1 NOW PIE (readelf -d), a read-only relocation table" \
          'grep -q "(FLAGS) *BIND_NOW" <<<"$dynamic" && grep -q "(FLAGS_1) *Flags: NOW PIE" <<<"$dynamic" && readelf -lW "$root/$program" | grep -q "GNU_RELRO"'
    symbols=$(nm -D "$root/$program")
    check "$program: the stack protector and fortified functions (nm -D: __stack_chk_fail, __*_chk)" \
          'grep -q " __stack_chk_fail@" <<<"$symbols" && grep -q " __[a-z]*_chk@" <<<"$symbols"'
done

module=usr/lib/zeq-updater/libzeq-accessibility.so
dynamic=$(readelf -d "$root/$module" 2>/dev/null)
check "$module: BIND_NOW (readelf -d), a read-only relocation table, the stack protector" \
      'grep -q "(FLAGS) *BIND_NOW" <<<"$dynamic" && readelf -lW "$root/$module" | grep -q "GNU_RELRO" && nm -D "$root/$module" | grep -q " __stack_chk_fail@"'
exported=$(nm -D --defined-only "$root/$module" 2>/dev/null | awk '{ print $3 }' | tr '\n' ' ')
check "$module: exports its entry alone ($exported)" '[ "$exported" = "zeq_accessibility_module_v1 " ]'
needed=$(readelf -d "$root/usr/lib/zeq-updater/ZEQUpdateProgram" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
check "the program links none of the module's libraries (it needs: $needed)" \
      '[ -n "$needed" ] && ! grep -qE "libglib|libgobject|libatk|libatspi|libdbus" <<<"$needed"'

# render PAGE: the manual page as man shows it on an 80-column terminal; man's and groff's
# complaints into $work/PAGE.warnings.
render()
{
    MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l "$root/usr/share/man/man1/$1.1.gz" 2>"$work/$1.warnings" | col -b
}
render zequpd >"$work/zequpd.txt"
flat_zequpd=$(tr -s ' \n' '  ' <"$work/zequpd.txt")   # one line: wrapped text found whole
render zeq-updater >"$work/zeq-updater.txt"
check "man -l renders zequpd(1) and zeq-updater(1) without a complaint" \
      '[ -s "$work/zequpd.txt" ] && [ -s "$work/zeq-updater.txt" ] && [ ! -s "$work/zequpd.warnings" ] && [ ! -s "$work/zeq-updater.warnings" ]'
# What a reader must find in zequpd(1): its name, each command's synopsis, the options of each
# command (every one, part by part, is checked against the command table in the fast tier:
# tests/tools/table_outputs_test.sh), the copyright and where to read more.
missing=""
for wanted in "zequpd - ZEQ-470 update files" \
              "zequpd inspect [OPTION]... FILE" "zequpd verify [OPTION]... FILE" "--key=PUBLIC_KEY_FILE" \
              "zequpd build --version NNN -o FILE [OPTION]... S1 S2 S3 S4 S5 S6 S7" "zequpd devices [OPTION]..." \
              "zequpd flash [OPTION]... FILE" "zequpd help [COMMAND]" "--plain" "--json" "--version=NNN" \
              "-o, --output=FILE" "--section-version=K=HHHH" "--flag=K" "-y, --yes" "--wait=SECONDS" \
              "--device=SELECTOR" "--all" "--each" "--count=N" "--verify=SECONDS" "--if-older" "-h, --help" "-V, --version" "COPYRIGHT" "License GPLv3" "SEE ALSO" "zeq-updater(1)"; do
    grep -qF -- "$wanted" <<<"$flat_zequpd" || missing+=" [$wanted]"
done
check "zequpd(1) shows every command and option${missing:+ (missing:$missing)}" '[ -z "$missing" ]'
# The exit statuses: one table, the same numbers for every command.
statuses=$(awk '/Exit status/ { n++ } n && /^ +[0-9]+ +[a-z(]/ { printf "%d:%s ", n, $1 }' "$work/zequpd.txt")
check "zequpd(1) lists the exit statuses in one table ($statuses)" \
      '[ "$statuses" = "1:0 1:1 1:2 1:3 1:4 1:5 1:6 1:7 1:8 1:9 1:10 1:11 1:130 " ]'
check "zeq-updater(1) shows its options, its files and zequpd(1)" \
      'grep -qF -- "--help" "$work/zeq-updater.txt" && grep -qF -- "--version" "$work/zeq-updater.txt" && grep -qF "/usr/lib/zeq-updater/ZEQ470UP.upd" "$work/zeq-updater.txt" && grep -qF "zequpd(1)" "$work/zeq-updater.txt"'

# The completion, loaded into a fresh bash as bash-completion loads it, driven as readline does.
completion=$root/usr/share/bash-completion/completions/zequpd
check "the completion script loads in bash -n" 'bash -n "$completion"'
# A stand-in zequpd for --device: `devices --json` lists two devices as the real one does.
printf '#!/bin/sh\n[ "$1 $2" = "devices --json" ] && echo %s\n' \
       "'{\"devices\":[{\"path\":\"/dev/hidraw3\",\"version\":\"1.02\"},{\"path\":\"/dev/hidraw7\",\"version\":\"1.02\"}]}'" >"$work/zequpd"
chmod +x "$work/zequpd"
mkdir -p "$work/files/sub dir"
touch "$work/files/new.upd" "$work/files/notes.txt" "$work/files/old.upd"
# complete WORD...: the completions of the last word (after cd into $work/files), one a line.
complete_words()
{
    (cd "$work/files" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; _zequpd; printf "%s\n" "${COMPREPLY[@]}"' \
        complete "$completion" "$@" | LC_ALL=C sort | tr '\n' ' ')
}
cases=(
    "zequpd fl|flash "
    "zequpd |--help --version -V -h build devices flash help inspect verify "
    "zequpd flash --d|--device "
    "zequpd build -|--flag --help --json --output --section-version --version -h -o "
    "zequpd help f|flash "
    "zequpd inspect |new.upd old.upd sub dir "
    "zequpd flash --yes n|new.upd "
    "$work/zequpd flash --device |/dev/hidraw3 /dev/hidraw7 "
    "$work/zequpd flash --device = |/dev/hidraw3 /dev/hidraw7 "
    "zequpd flash -- -| "
    "zequpd devices --|--help --json "
)
for case in "${cases[@]}"; do
    line=${case%%|*}
    read -r -a words <<<"$line"
    [[ $line != *" " ]] || words+=("")   # a line ending in a space: completing a new word
    got=$(complete_words "${words[@]}")
    check "completion: \"$line\" gives ${case#*|}(got $got)" '[ "$got" = "${case#*|}" ]'
done

# The .rpm: the .deb's layout, with its own files listed by rpm.
rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" 2>"$work/rpm.errors" | grep -v "^d" | sed 's/^[^ ]* //' | sort >"$work/rpm.files"
(cd "$root" && find . ! -type d | sed 's/^\.//' | sort) >"$work/deb.files"
echo "    the .rpm's files:"; sed 's/^/      /' "$work/rpm.files"
check "the .rpm holds the .deb's files, at the same paths ($(wc -l <"$work/rpm.files") files)" \
      '[ -s "$work/rpm.files" ] && diff "$work/deb.files" "$work/rpm.files" >"$work/rpm.diff"'
[ -s "$work/rpm.diff" ] && sed 's/^/    /' "$work/rpm.diff"
owned=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | sed -n 's/^d[^ ]* //p' | sort | tr '\n' ' ')
check "the .rpm owns only its own folders, none the system shares (it owns: $owned)" \
      '[ "$owned" = "/usr/lib/zeq-updater /usr/share/doc/zeq-updater " ]'
rpm -qp --scripts "$rpm" >"$work/rpm.scripts" 2>&1
sed 's/^/    /' "$work/rpm.scripts"
check "rpm -qp --scripts: after installing, udev reloads its rules and applies them to hidraw devices" \
      'grep -q "^postinstall scriptlet" "$work/rpm.scripts" && grep -q "udevadm control --reload-rules" "$work/rpm.scripts" && grep -q "udevadm trigger --subsystem-match=hidraw" "$work/rpm.scripts"'
check "the .rpm needs the shared libraries the program and its module link (hidapi, at-spi2-atk among them)" \
      'rpm -qp --requires "$rpm" | grep -q "^libhidapi-hidraw.so.0()(64bit)$" && rpm -qp --requires "$rpm" | grep -q "^libatk-bridge-2.0.so.0()(64bit)$"'
rpmlint -c "$source_dir/packaging/rpm/rpmlint.toml" "$rpm" >"$work/rpmlint.log" 2>&1
rpmlint_status=$?
sed 's/^/    /' "$work/rpmlint.log"
check "rpmlint: no error and no warning in the .rpm (status $rpmlint_status)" \
      '[ $rpmlint_status = 0 ] && grep -q " 0 errors, 0 warnings" "$work/rpmlint.log"'

check_summary
