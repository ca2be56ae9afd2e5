#!/usr/bin/env bash
# Release packages with their update file (ZEQ_RELEASE_UPDATE_FILE), made by the project's
# packaging around the built program (tests/desktop/release_project): a valid file ends up beside
# the program in both packages, byte for byte, as ZEQ470UP.upd, and the packages' version (the
# .deb's, the .rpm's and the tarball's name) names its firmware, VERSION+fw1.23, which dpkg and rpm
# order after VERSION and a release of older firmware, and before the next updater; an invalid one
# fails the build with
# the reason zequpd inspect gives, and so does cpack when the file went bad after the build; a
# missing one fails the configuration. Leaves the valid release's .deb as OUT/zeq-updater.deb.
# Usage: release_packages.sh OUT SOURCE_DIR PATH/TO/ZEQUpdateProgram PATH/TO/zequpd VERSION
set -uo pipefail
out=$(realpath -m "$1")
source_dir=$(realpath "$2")
program=$(realpath "$3")
zequpd=$(realpath "$4")
version=$5

source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder
rm -rf "$out"
mkdir -p "$out"

# configure DIR FILE: the release project in DIR with FILE as its update file.
configure()
{
    cmake -S "$source_dir/tests/desktop/release_project" -B "$1" -DZEQ_PROGRAM="$program" -DZEQ_ZEQUPD="$zequpd" \
          -DZEQ_ZEQUPD_COMPLETION="$(dirname "$zequpd")/zequpd_completion" \
          -DZEQ_VERSION="$version" -DZEQ_RELEASE_UPDATE_FILE="$2" >"$1.configure.log" 2>&1
}

# The reason zequpd inspect gives for FILE (its "problem:" line).
reason_of() { "$zequpd" inspect "$1" | sed -n 's/^problem: //p'; }

# One line per message, whatever CMake's wrapping.
flat() { tr -s ' \n' ' ' <"$1"; }

for k in 1 2 3 4 5 6 7; do head -c $((k * 900)) /dev/urandom >"$work/s$k.bin"; done
"$zequpd" build --version 123 -o "$work/valid.upd" "$work"/s{1..7}.bin >/dev/null

# A valid file, named otherwise: both packages carry it as ZEQ470UP.upd beside the program.
cp "$work/valid.upd" "$work/release-1.23.upd"
check "a release with a valid update file configures" 'configure "$out/valid" "$work/release-1.23.upd"'
check "... builds" 'cmake --build "$out/valid" >"$work/valid.build.log" 2>&1'
check "... and packs" '(cd "$out/valid" && cpack -G "TGZ;DEB;RPM" -B "$out/valid/packages") >"$work/valid.cpack.log" 2>&1'
tarball=$(ls "$out"/valid/packages/*.tar.gz 2>/dev/null | head -1)
deb=$(ls "$out"/valid/packages/*.deb 2>/dev/null | head -1)
rpm=$(ls "$out"/valid/packages/*.rpm 2>/dev/null | head -1)
top=$(basename "${tarball%.tar.gz}")
release_version=$version+fw1.23
deb_version=$(dpkg-deb -f "$deb" Version 2>/dev/null)
rpm_version=$(rpm -qp --qf '%{VERSION}' "$rpm" 2>/dev/null)
check "the packages' version names the firmware they carry: $release_version (.deb $deb_version, .rpm $rpm_version, tarball $top)" \
      '[ "$deb_version" = "$release_version" ] && [ "$rpm_version" = "$release_version" ] && [ "$top" = "ZEQUpdater-$release_version-Linux-$(uname -m)" ]'
deb_changelog=$(dpkg-deb --fsys-tarfile "$deb" 2>/dev/null | tar -xO ./usr/share/doc/zeq-updater/changelog.gz | zcat | head -1)
rpm_changelog=$(rpm -qp --changelog "$rpm" 2>/dev/null | head -1)
check "... and so do their changelogs' newest entries ($deb_changelog; $rpm_changelog)" \
      '[[ $deb_changelog == "zeq-updater ($release_version) "* ]] && [[ $rpm_changelog == *" - $release_version-1" ]]'
# rpm_order A B: rpm's order of two versions (-1, 0, 1).
rpm_order() { rpm --eval "%{lua: print(rpm.vercmp('$1', '$2'))}"; }
next=$(awk -F. '{ print $1 "." $2 "." $3 + 1 }' <<<"$version")
check "dpkg and rpm order it after $version and ${version}+fw1.05, and before $next" \
      'dpkg --compare-versions "$version" lt "$deb_version" && dpkg --compare-versions "$version+fw1.05" lt "$deb_version" && dpkg --compare-versions "$deb_version" lt "$next" &&
       [ "$(rpm_order "$version" "$rpm_version") $(rpm_order "$version+fw1.05" "$rpm_version") $(rpm_order "$rpm_version" "$next")" = "-1 -1 -1" ]'
tar -tvzf "$tarball" >"$work/tar.list" 2>/dev/null
dpkg-deb -c "$deb" >"$work/deb.list" 2>/dev/null
check "the tarball holds ZEQ470UP.upd beside the program, readable by all" \
      'grep -q "^-rw-r--r-- .* $top/ZEQ470UP.upd$" "$work/tar.list" && grep -q " $top/ZEQUpdateProgram$" "$work/tar.list"'
check "the .deb holds /usr/lib/zeq-updater/ZEQ470UP.upd beside the program, readable by all" \
      'grep -q "^-rw-r--r-- .* ./usr/lib/zeq-updater/ZEQ470UP.upd$" "$work/deb.list" && grep -q " ./usr/lib/zeq-updater/ZEQUpdateProgram$" "$work/deb.list"'
mkdir "$work/tar" "$work/deb"
tar -xzf "$tarball" -C "$work/tar" && dpkg-deb -x "$deb" "$work/deb"
check "both carry the file byte for byte" \
      'cmp -s "$work/tar/$top/ZEQ470UP.upd" "$work/valid.upd" && cmp -s "$work/deb/usr/lib/zeq-updater/ZEQ470UP.upd" "$work/valid.upd"'
cp "$deb" "$out/zeq-updater.deb"

# Invalid files fail the build with zequpd's reason; the build passes again once the file is valid.
cp "$work/valid.upd" "$work/candidate.upd"
check "a release with an update file configures" 'configure "$out/invalid" "$work/candidate.upd"'
invalid_cases=(truncated crc-mismatch version-000 empty)
for name in "${invalid_cases[@]}"; do
    cp "$work/valid.upd" "$work/candidate.upd"
    case $name in
        truncated)    head -c 3000 "$work/valid.upd" >"$work/candidate.upd" ;;
        crc-mismatch) printf '\377' | dd of="$work/candidate.upd" bs=1 seek=4000 conv=notrunc 2>/dev/null ;;
        version-000)  printf '000' | dd of="$work/candidate.upd" bs=1 seek=20 conv=notrunc 2>/dev/null ;;
        empty)        : >"$work/candidate.upd" ;;
    esac
    reason=$(reason_of "$work/candidate.upd")
    cmake --build "$out/invalid" >"$work/$name.log" 2>&1
    status=$?
    check "$name: the build fails with the reason \"$reason\"" \
          '[ $status != 0 ] && [ -n "$reason" ] && flat "$work/$name.log" | grep -qF "not a valid update file: $work/candidate.upd $reason"'
done
cp "$work/valid.upd" "$work/candidate.upd"
check "once the file is valid again the build passes" 'cmake --build "$out/invalid" >"$work/again.log" 2>&1'

# The file goes bad between building and packing: cpack checks it again and packs nothing.
printf '\377' | dd of="$work/candidate.upd" bs=1 seek=4000 conv=notrunc 2>/dev/null
reason=$(reason_of "$work/candidate.upd")
(cd "$out/invalid" && cpack -G "TGZ;DEB" -B "$out/invalid/packages") >"$work/late.log" 2>&1
status=$?
check "a file that went bad after the build fails cpack with the reason \"$reason\"" \
      '[ $status != 0 ] && flat "$work/late.log" | grep -qF "$reason"'
check "... and no package carries it" '! ls "$out"/invalid/packages/*.tar.gz "$out"/invalid/packages/*.deb >/dev/null 2>&1'

# A name that is no file fails at once.
configure "$out/missing" "$work/no-such.upd"
status=$?
check "a missing update file fails the configuration, naming it" \
      '[ $status != 0 ] && flat "$out/missing.configure.log" | grep -qF "no such file: $work/no-such.upd"'

[ "$failures" = 0 ] || tail -n 30 "$work"/*.log "$out"/*.configure.log
check_summary
