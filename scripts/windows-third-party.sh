#!/usr/bin/env bash
# Builds the libraries that the Windows build needs and Debian does not package for MinGW-w64:
# libjpeg and libpng (the toolkit's image decoding), static, from Debian's own source packages.
#
#   scripts/windows-third-party.sh PREFIX
#
# installs them into PREFIX (include/, lib/) and writes PREFIX/versions. Nothing is written into
# the system: the source packages come through a private APT configuration under PREFIX's build
# folder (deb-src of the Debian release this machine runs, main suite only: the security pool may
# lack a version that its index names). Each build is kept in a cache keyed on the source versions,
# the compiler and this script ($ZEQ_WINDOWS_CACHE, default ~/.cache/zeq-updater/windows-third-party),
# so a later run, in any build folder, only copies it. Without the network a cached build is used.
#
# zlib comes from Debian's libz-mingw-w64-dev, in the cross compiler's own folders.
set -euo pipefail

prefix=${1:?usage: $0 PREFIX}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
script_dir=$(cd "$(dirname "$0")" && pwd)

host=x86_64-w64-mingw32
cc=$host-gcc-posix
cache_root=${ZEQ_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zeq-updater/windows-third-party}
work=$prefix.build
mirror=${ZEQ_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
sources=(libjpeg-turbo libpng1.6)

say() { echo "windows-third-party: $*" >&2; }

# Already installed here, from the same script: nothing to do, no network needed.
script_hash=$(sha256sum "$0" | cut -c1-16)
if [ -f "$prefix/versions" ] && grep -qx "script $script_hash" "$prefix/versions"; then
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

compiler_version=$($cc -dumpfullversion 2>/dev/null || $cc -dumpversion)

apt_setup
versions=""
if apt-get "${apt_options[@]}" -qq update >"$work/apt/update.log" 2>&1; then
    for package in "${sources[@]}"; do
        version=$(source_version "$package")
        [ -n "$version" ] || { say "no source package $package in $mirror $suite"; exit 1; }
        versions+="$package $version"$'\n'
    done
    key=$(printf '%s%s %s' "$versions" "$compiler_version" "$script_hash" | sha256sum | cut -c1-16)
else
    say "cannot read Debian's source index ($(tail -1 "$work/apt/update.log")); looking for a cached build"
    key=$(ls -t "$cache_root" 2>/dev/null | head -1 || true)
    [ -n "$key" ] || { say "no cached build either"; exit 1; }
fi

install_from_cache()
{
    rm -rf "$prefix/include" "$prefix/lib"
    cp -a "$cache_root/$key/." "$prefix/"
    echo "script $script_hash" >> "$prefix/versions"
    say "installed $(grep -v '^script' "$prefix/versions" | tr '\n' ' ')into $prefix"
}

if [ -f "$cache_root/$key/versions" ]; then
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
        && cmake --build "$build_dir" -j"$(nproc)" >>"$build_dir.log" 2>&1 \
        && cmake --install "$build_dir" >>"$build_dir.log" 2>&1 \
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

rm -rf "$stage/bin" "$stage/share" "$stage/lib/cmake" "$stage/lib/libpng" "$stage/lib/pkgconfig"
printf '%scompiler %s\n' "$versions" "$compiler_version" > "$stage/versions"

mkdir -p "$cache_root"
rm -rf "$cache_root/$key.tmp"
mv "$stage" "$cache_root/$key.tmp"
rm -rf "$cache_root/$key"
mv "$cache_root/$key.tmp" "$cache_root/$key"
install_from_cache
rm -rf "$work/src" "$work/build-jpeg" "$work/build-png"
