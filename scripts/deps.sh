# Debian packages the project needs, and a function that installs the missing ones.
# Sourced by run.sh and test.sh; safe to run again (installs only what is missing).

# Building the updater and its tools.
ZEQ_BUILD_PACKAGES=(
    build-essential cmake pkg-config ccache
    juce-modules-source            # the GUI toolkit (JUCE 7.0.5)
    libhidapi-dev libudev-dev      # USB HID access and device hot-plug on Linux
    libfontconfig-dev libfreetype-dev
    nlohmann-json3-dev             # JSON for zequpd and the emulated device's report
    libcli11-dev                   # zequpd's command line: one table for the parser, the help and the completion
    libsodium-dev                  # Ed25519 and BLAKE2b: the update file's minisign signature
    fonts-dejavu-core fonts-noto-cjk  # faces for Latin, Cyrillic, Chinese, Japanese and Korean
    librsvg2-bin                   # rsvg-convert draws the application icon's PNG sizes
    help2man                       # the manual pages, made from the commands' --help
    libatk1.0-dev libatk-bridge2.0-dev  # the accessibility module: ATK objects served over AT-SPI 2 (GLib)
)

# Running the updater on a machine without a desktop session, and its GUI tests.
ZEQ_DISPLAY_PACKAGES=(xvfb openbox xdotool x11-utils imagemagick)
# Seeing and driving the updater on that virtual display (scripts/run.sh): a VNC server for it.
ZEQ_VIEWER_PACKAGES=(x11vnc)

# Tests and benchmarks; the USB tier boots Debian's kernel in QEMU with a USB gadget.
ZEQ_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    qemu-system-x86 linux-image-amd64 busybox-static kmod xz-utils
    jq                             # reads the emulated device's JSON report in shell tests
    graphviz                       # draws the architecture picture (docs/architecture.dot)
    minisign                       # makes the signature tests' keys and signatures at build time
    desktop-file-utils appstream   # validate the desktop entry and the AppStream metainfo
    libglib2.0-bin                 # gio launch: starts the program from its desktop entry
    x11vnc                         # the VNC server of scripts/run.sh's virtual display, tested
    udev                           # the udev daemon of the USB tier's desktop batch
    lintian                        # checks the .deb as Debian checks its own packages
    rpm rpmlint                    # rpmbuild makes the .rpm; rpm lists it, rpmlint checks it
    man-db                         # man -l renders the manual pages in the package tier
    xsettingsd                     # a desktop scale of 2 (Gdk/WindowScalingFactor) for the scaled window test
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi  # a desktop session with accessibility on, and an AT-SPI client
    libdbus-1-dev                  # libdbus: what the tests check the program's own session bus client against
    orca speech-dispatcher         # the screen reader on the demo (its speech logged, no sound)
    # The Ansible collection: ansible-test (sanity and units, offline: the tools of its
    # environments from these packages), ansible-lint, and Ansible's own collections (ansible.windows)
    ansible-core ansible-lint ansible
    pylint python3-pycodestyle python3-voluptuous yamllint
    python3-pytest python3-pytest-xdist python3-pytest-forked
)

# The Windows build (a cross-build with MinGW-w64) and its tests under Wine: the compiler with POSIX
# threads, zlib for it, dpkg-source for the libjpeg, libpng and libsodium source packages that
# scripts/windows-third-party.sh builds (autotools for libsodium's), GoogleTest's sources, Wine with
# its fonts, makensis for the installer, wixl and msitools (msibuild, and msiinfo and msiextract for
# the tests) for the MSI, osslsigncode for Authenticode signatures and openssl for the tests'
# throw-away certificates.
ZEQ_WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    dpkg-dev xz-utils autoconf automake libtool
    googletest
    wine wine64 libwine fonts-wine
    nsis
    wixl msitools
    osslsigncode openssl
)

# The sanitizer and fuzzing variants of the tests: clang with its sanitizer and libFuzzer runtimes,
# and llvm-symbolizer (llvm-14) so reports name functions and lines.
ZEQ_SANITIZER_PACKAGES=(clang libclang-rt-14-dev llvm-14)

zeq_install_packages()
{
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}
