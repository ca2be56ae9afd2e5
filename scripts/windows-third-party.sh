#!/usr/bin/env bash
# Builds the libraries that the Windows build needs and Debian does not package for MinGW-w64:
# libjpeg and libpng (the toolkit's image decoding) and libsodium (the update file's signature),
# static, from Debian's own source packages.
#
#   scripts/windows-third-party.sh PREFIX
#
# installs them into PREFIX (include/, lib/) and writes PREFIX/versions. PREFIX is this script's
# own folder: it must be new or empty on the first run, which marks it as the script's; a folder
# holding anything else (say ~/.local) is refused untouched. Everything the script writes, its
# work folder too, stays inside PREFIX and the cache; nothing is written into the system: the
# source packages come through a private APT configuration (deb-src of the Debian release this
# machine runs, main suite only: the security pool may lack a version that its index names;
# $ZEQ_DEBIAN_MIRROR picks the mirror).
#
# Each build is kept in a cache ($ZEQ_WINDOWS_CACHE, default ~/.cache/zeq-updater/windows-third-party),
# one folder per build keyed on the source versions, the compiler's version and this script, so a
# later run, in any build folder, only copies it. Without the network (Debian's source index cannot
# be read), the newest cached build made by the same compiler and the same script is used; when
# there is none, the script fails and says so.
#
# zlib comes from Debian's libz-mingw-w64-dev, in the cross compiler's own folders.
set -euo pipefail

prefix=${1:?usage: $0 PREFIX}
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cache_root=${ZEQ_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zeq-updater/windows-third-party}
mirror=${ZEQ_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
sources=(libjpeg-turbo libpng1.6 libsodium)

say() { echo "windows-third-party: $*" >&2; }

#------------------------------------------------------------------------------------------------
# PREFIX: taken only when new or empty, and then marked as this script's.
owner_mark=.windows-third-party-prefix
if [ -e "$prefix" ] && [ ! -e "$prefix/$owner_mark" ] && [ -n "$(ls -A "$prefix" 2>/dev/null || echo unreadable)" ]; then
    say "$prefix is not a folder this script made (it holds other files): give a new or empty folder"
    exit 1
fi
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
[ -e "$prefix/$owner_mark" ] \
    || echo "Made by scripts/windows-third-party.sh, which replaces include/, lib/ and versions here." > "$prefix/$owner_mark"
work=$prefix/work

# What a build is made by: the compiler's version and this script. Kept in each build's versions
# file; a build made by anything else is never used.
command -v "$cc" >/dev/null || { say "no $cc (package g++-mingw-w64-x86-64-posix)"; exit 1; }
compiler_version=$($cc -dumpfullversion 2>/dev/null || $cc -dumpversion)
script_hash=$(sha256sum "$0" | cut -c1-16)
made_here() { grep -qx "compiler $compiler_version" "$1" && grep -qx "script $script_hash" "$1"; }

# Already installed here by the same compiler and script: nothing to do, no network needed.
if [ -f "$prefix/versions" ] && made_here "$prefix/versions"; then
    exit 0
fi

#------------------------------------------------------------------------------------------------
# The private APT configuration: only Debian's source index of this release's main suite.
apt_options=()
apt_setup()
{
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/etc/preferences.d"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
        > "$work/apt/etc/sources.list"
    apt_options=(
        -o "Dir::Etc::sourcelist=$work/apt/etc/sources.list"
        -o "Dir::Etc::sourceparts=-"
        -o "Dir::Etc::preferencesparts=$work/apt/etc/preferences.d"
        -o "Dir::State::Lists=$work/apt/lists"
        -o "Dir::Cache=$work/apt/cache"
        -o "Debug::NoLocking=1"
        -o "APT::Sandbox::User=$(id -un)"
    )
}

# The version of a source package in the index, e.g. 1:2.1.5-2.
source_version()
{
    apt-cache "${apt_options[@]}" showsrc --only-source "$1" 2>/dev/null \
        | sed -n 's/^Version: //p' | sort -V | tail -1
}

# newest_cached_build: the cache's newest build made by this compiler and this script (by the time
# its versions file was written), or nothing.
newest_cached_build()
{
    local entry newest=""
    for entry in "$cache_root"/*; do
        [[ $entry != *.tmp ]] && [ -f "$entry/versions" ] && made_here "$entry/versions" || continue
        if [ -z "$newest" ] || [ "$entry/versions" -nt "$newest/versions" ]; then
            newest=$entry
        fi
    done
    echo "$newest"
}

apt_setup
versions=""
# --error-on=any: an unreachable mirror is only a warning to apt-get update otherwise.
if apt-get "${apt_options[@]}" -qq --error-on=any update >"$work/apt/update.log" 2>&1; then
    for package in "${sources[@]}"; do
        version=$(source_version "$package")
        [ -n "$version" ] || { say "no source package $package in $mirror $suite"; exit 1; }
        versions+="$package $version"$'\n'
    done
    key=$(printf '%s%s %s' "$versions" "$compiler_version" "$script_hash" | sha256sum | cut -c1-16)
    cached=$cache_root/$key
else
    say "cannot read Debian's source index ($(head -1 "$work/apt/update.log")); looking for a cached build"
    cached=$(newest_cached_build)
    if [ -z "$cached" ]; then
        say "no build in $cache_root was made by $cc $compiler_version with this script:" \
            "run once with the network to build one"
        exit 1
    fi
fi

# install_from_cache: the cached build's files replace this prefix's; the versions file comes
# last, so an interrupted copy is not taken for an installation.
install_from_cache()
{
    rm -rf "$prefix/versions" "$prefix/include" "$prefix/lib"
    cp -a "$cached/include" "$cached/lib" "$prefix/"
    cp -a "$cached/versions" "$prefix/versions"
    say "installed $(grep -v '^script' "$prefix/versions" | tr '\n' ' ')into $prefix"
}

if [ -f "$cached/versions" ]; then
    install_from_cache
    exit 0
fi

#------------------------------------------------------------------------------------------------
# Build into a fresh stage, then move the stage into the cache in one step.
stage=$work/stage
rm -rf "$stage" "$work/src"
mkdir -p "$stage" "$work/src"

toolchain=$work/toolchain.cmake
cat > "$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $stage)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

fetch_source()
{
    local package=$1 version=$2
    (cd "$work/src" && apt-get "${apt_options[@]}" -qq source "$package=$version" >/dev/null 2>"$work/src/$package.log") \
        || { cat "$work/src/$package.log" >&2; say "apt-get source $package=$version failed"; exit 1; }
    find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "${package%1.6}*" | head -1
}

cmake_build()
{
    local source_dir=$1 build_dir=$2
    shift 2
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
        "$@" >"$build_dir.log" 2>&1 \
        && cmake --build "$build_dir" -j2 >>"$build_dir.log" 2>&1 \
        && cmake --install "$build_dir" >>"$build_dir.log" 2>&1 \
        || { tail -30 "$build_dir.log" >&2; say "building $(basename "$source_dir") failed"; exit 1; }
}

# autotools_build SOURCE BUILD CONFIGURE-ARGS...: generates the configure script as Debian's own
# build does (autoreconf: the source package carries none), then configures out of the source
# tree, makes and installs.
autotools_build()
{
    local source_dir=$1 build_dir=$2
    shift 2
    mkdir -p "$build_dir"
    (cd "$source_dir" && autoreconf -fi) >"$build_dir.log" 2>&1 \
        || { tail -30 "$build_dir.log" >&2; say "autoreconf in $(basename "$source_dir") failed"; exit 1; }
    (cd "$build_dir" && "$source_dir/configure" --host="$host" CC="$cc" --prefix="$stage" "$@") >>"$build_dir.log" 2>&1 \
        && make -C "$build_dir" -j2 >>"$build_dir.log" 2>&1 \
        && make -C "$build_dir" install >>"$build_dir.log" 2>&1 \
        || { tail -30 "$build_dir.log" >&2; say "building $(basename "$source_dir") failed"; exit 1; }
}

version_of() { sed -n "s/^$1 //p" <<<"$versions"; }

# libjpeg (libjpeg-turbo, the libjpeg 6.2 interface, no SIMD: no assembler needed).
jpeg_src=$(fetch_source libjpeg-turbo "$(version_of libjpeg-turbo)")
cmake_build "$jpeg_src" "$work/build-jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_INSTALL_DEFAULT_LIBDIR=lib
# The toolkit reads jpeglib.h with JPEG_INTERNALS defined (which includes jpegint.h) and inside a
# namespace of its own, where the Windows headers' global "boolean" is not the one jpeglib's
# functions are declared with: jconfig.h must declare its own unconditionally.
cp "$jpeg_src/jpegint.h" "$stage/include/"
sed -i '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#ifndef __RPCNDR_H__/d;/^#endif/d}' "$stage/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$stage/include/jconfig.h" \
    || { say "jconfig.h has no boolean typedef to keep"; exit 1; }

# libpng, against MinGW's zlib.
png_src=$(fetch_source libpng1.6 "$(version_of libpng1.6)")
cmake_build "$png_src" "$work/build-png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DCMAKE_INSTALL_LIBDIR=lib

# libsodium (Ed25519 and BLAKE2b-512), without the stack protector, whose runtime (libssp) the
# static program would need besides.
sodium_src=$(fetch_source libsodium "$(version_of libsodium)")
autotools_build "$sodium_src" "$work/build-sodium" --disable-shared --enable-static --disable-ssp --disable-pie
[ -f "$stage/lib/libsodium.a" ] && [ -f "$stage/include/sodium.h" ] \
    || { say "libsodium installed no libsodium.a and sodium.h"; exit 1; }

rm -rf "$stage/bin" "$stage/share" "$stage/lib/cmake" "$stage/lib/libpng" "$stage/lib/pkgconfig"
rm -f "$stage"/lib/*.la
printf '%scompiler %s\nscript %s\n' "$versions" "$compiler_version" "$script_hash" > "$stage/versions"

mkdir -p "$cache_root"
rm -rf "$cached.tmp"
mv "$stage" "$cached.tmp"
rm -rf "$cached"
mv "$cached.tmp" "$cached"
install_from_cache
rm -rf "$work/src" "$work/build-jpeg" "$work/build-png" "$work/build-sodium"
