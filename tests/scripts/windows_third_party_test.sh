#!/usr/bin/env bash
# scripts/windows-third-party.sh without the network, in seconds: the Debian mirror is an address on
# 127.0.0.1 where nothing listens, the MinGW compiler a stand-in that only tells its version, and
# the cache a folder of this test, filled beforehand with builds of several compilers and scripts.
#   - A prefix holding the user's files (as ~/.local does) is refused, and nothing is written in it
#     or beside it.
#   - A new prefix gets the newest cached build made by the same compiler and the same script, not
#     a newer one of another compiler or script, nor a half-made one; nothing is made beside it.
#   - With another compiler the same prefix gets that compiler's build: the earlier headers go, a
#     file the user put into the prefix stays.
#   - With a compiler no cached build was made by, the script fails, says so, and changes nothing.
# Usage: windows_third_party_test.sh SOURCE_DIR
set -uo pipefail
script=$(realpath "$1")/scripts/windows-third-party.sh
source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder

# The stand-in compiler: its version is what $work/compiler-version says.
mkdir "$work/bin"
printf '#!/bin/sh\ncat "%s/compiler-version"\n' "$work" >"$work/bin/x86_64-w64-mingw32-gcc-posix"
chmod +x "$work/bin/x86_64-w64-mingw32-gcc-posix"
export PATH="$work/bin:$PATH"
export ZEQ_WINDOWS_CACHE=$work/cache
export ZEQ_DEBIAN_MIRROR=http://127.0.0.1:1/debian
# One try per download: apt's retries would only add seconds here.
printf 'Acquire::Retries "0";\n' >"$work/apt.conf"
export APT_CONFIG=$work/apt.conf

# cached_build NAME COMPILER SCRIPT-HASH DATE: a build in the cache, as the script leaves one, whose
# headers say NAME; DATE is when its versions file was written.
cached_build()
{
    local entry=$ZEQ_WINDOWS_CACHE/$1
    mkdir -p "$entry/include" "$entry/lib"
    echo "$1" >"$entry/include/jpeglib.h"
    echo "$1" >"$entry/lib/libjpeg.a"
    echo "$1" >"$entry/lib/libpng16.a"
    printf 'libjpeg-turbo 1:2.1.5-2\nlibpng1.6 1.6.39-2\ncompiler %s\nscript %s\n' "$2" "$3" >"$entry/versions"
    touch -d "$4" "$entry/versions"
}
this_script=$(sha256sum "$script" | cut -c1-16)
cached_build old-of-this-compiler 12-test "$this_script" 2021-01-01
cached_build newest-of-this-compiler 12-test "$this_script" 2022-01-01
cached_build of-another-compiler 13-test "$this_script" 2023-01-01
cached_build of-another-script 12-test 0123456789abcdef 2024-01-01
cached_build half-made.tmp 12-test "$this_script" 2025-01-01

# third_party COMPILER-VERSION PREFIX: runs the script; its status in $status, its messages in
# $work/messages.
third_party()
{
    echo "$1" >"$work/compiler-version"
    status=0
    bash "$script" "$2" >"$work/messages" 2>&1 || status=$?
    sed 's/^/    /' "$work/messages"
}

# snapshot FOLDER: every file below FOLDER with its contents' checksum.
snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum 2>&1); }

#------------------------------------------------------------------------------------------------
home=$work/home
mkdir -p "$home/.local/include" "$home/.local/lib" "$home/.local/bin"
echo "the user's header" >"$home/.local/include/mine.h"
echo "the user's library" >"$home/.local/lib/libmine.a"
echo "the user's program" >"$home/.local/bin/tool"
before=$(snapshot "$home")
third_party 12-test "$home/.local"
check "a prefix holding the user's files is refused (status $status)" \
      '[ "$status" != 0 ] && grep -q "not a folder this script made" "$work/messages"'
check "... and nothing in it or beside it changed" '[ "$(snapshot "$home")" = "$before" ]'

builds=$work/builds
mkdir "$builds"
prefix=$builds/third-party
third_party 12-test "$prefix"
check "offline, a new prefix is installed (status $status)" '[ "$status" = 0 ] && [ -f "$prefix/versions" ]'
check "... from the newest cached build of this compiler and script (got $(cat "$prefix/include/jpeglib.h" 2>/dev/null))" \
      '[ "$(cat "$prefix/include/jpeglib.h")" = newest-of-this-compiler ] && cmp -s "$prefix/versions" "$ZEQ_WINDOWS_CACHE/newest-of-this-compiler/versions"'
check "... and nothing was made beside the prefix ($(ls "$builds"))" '[ "$(ls "$builds")" = third-party ]'

echo "the user's notes" >"$prefix/notes.txt"
echo "left from the earlier build" >"$prefix/include/earlier.h"
third_party 13-test "$prefix"
check "another compiler's cached build replaces the installed one (status $status)" \
      '[ "$status" = 0 ] && [ "$(cat "$prefix/include/jpeglib.h")" = of-another-compiler ] && grep -qx "compiler 13-test" "$prefix/versions"'
check "... the earlier headers are gone, the user's file in the prefix stays" \
      '[ ! -e "$prefix/include/earlier.h" ] && [ "$(cat "$prefix/notes.txt")" = "the user'\''s notes" ]'

before=$(snapshot "$builds")
third_party 14-test "$prefix"
check "with no cached build of this compiler the script fails and says so (status $status)" \
      '[ "$status" != 0 ] && grep -q "no build in .* was made by .* 14-test" "$work/messages"'
check "... and the installed build and the user's file stay as they were" \
      '[ "$(snapshot "$builds" | grep -v " ./third-party/work/")" = "$(grep -v " ./third-party/work/" <<<"$before")" ]'

check_summary
