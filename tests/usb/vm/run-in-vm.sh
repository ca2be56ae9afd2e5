#!/bin/bash
# run-in-vm.sh [options] [--] COMMAND [ARG...]
#
# Boots Debian's kernel in QEMU (TCG emulation, no KVM needed), runs COMMAND as root in a chroot
# of this machine's root file system (read-only, over 9p) and exits with the command's status.
# The command's output is printed afterwards, and when the command fails, the tail of the VM's
# console (kernel warnings and errors). If the VM fails to report a status, the console tail is
# printed and the exit status is 125 (124 after the time limit).
#
# Inside the VM: fresh /proc, /sys, /dev, /dev/pts, configfs at /sys/kernel/config, tmpfs on
# /tmp, /run, /var/tmp and /dev/shm; the working directory is the caller's (or / when it does not
# exist there). No daemon runs and no module is loaded beyond virtio and 9p: the command loads
# what it needs with modprobe.
#
# Options:
#   --images DIR    where the kernel and initramfs are built (default: $ZEQ_VM_IMAGES)
#   --share DIR     make host folder DIR writable inside the VM at the same path (repeatable)
#   --keep PATH     keep host PATH visible (read-only) when it lies under /tmp, /run or /var/tmp,
#                   which are fresh in the VM (repeatable); the working directory and the
#                   command's own folder are kept without asking
#   --env NAME=VAL  set a variable for the command (repeatable); the environment is otherwise
#                   PATH, HOME=/root, LANG=C.UTF-8 and TERM=dumb
#   --timeout SEC   power the VM off after SEC seconds (default 600); status 124 then
#   --memory MB     guest memory (default 1024)
#   --cpus N        virtual CPUs (default 1)
#   --console FILE  keep the VM's console output in FILE
#   --quiet         print the command's output only on failure
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
images=${ZEQ_VM_IMAGES:-}
shares=()
keeps=()
envs=()
timeout=600
memory=1024
cpus=1
console_keep=
quiet=0

while [ $# -gt 0 ]; do
    case "$1" in
        --images) images=$2; shift 2 ;;
        --share) shares+=("$(cd "$2" && pwd)"); shift 2 ;;
        --keep) keeps+=("$(realpath -m "$2")"); shift 2 ;;
        --env) envs+=("$2"); shift 2 ;;
        --timeout) timeout=$2; shift 2 ;;
        --memory) memory=$2; shift 2 ;;
        --cpus) cpus=$2; shift 2 ;;
        --console) console_keep=$2; shift 2 ;;
        --quiet) quiet=1; shift ;;
        --) shift; break ;;
        -*) echo "run-in-vm.sh: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
if [ $# -eq 0 ] || [ -z "$images" ]; then
    echo "usage: run-in-vm.sh --images DIR [--share DIR]... [--env N=V]... [--timeout S] [--] COMMAND [ARG...]" >&2
    exit 2
fi

"$here/make-images.sh" "$images"

ctl=$(mktemp -d "${TMPDIR:-/tmp}/zeq-vm.XXXXXX")
cleanup() { rm -rf "$ctl"; }
trap cleanup EXIT

# The command, with its working directory and environment, as a script the VM's init runs.
{
    printf 'cd %q 2>/dev/null || cd /\n' "$PWD"
    echo 'export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb'
    for assignment in "${envs[@]+"${envs[@]}"}"; do
        printf 'export %q\n' "$assignment"
    done
    printf 'exec'
    printf ' %q' "$@"
    printf '\n'
} > "$ctl/command.sh"

keeps+=("$(realpath -m "$PWD")")
case "$1" in
    /*) keeps+=("$(dirname "$(realpath -m "$1")")") ;;
esac
printf '%s\n' "${keeps[@]}" > "$ctl/keeps"

virtfs=(-virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap"
        -virtfs "local,path=$ctl,mount_tag=zeqctl,security_model=none,multidevs=remap")
: > "$ctl/shares"
index=0
for share in "${shares[@]+"${shares[@]}"}"; do
    virtfs+=(-virtfs "local,path=$share,mount_tag=share$index,security_model=none,multidevs=remap")
    echo "share$index $share" >> "$ctl/shares"
    index=$((index + 1))
done

console="$ctl/console.log"
# -smap: QEMU's emulated CPU (TCG) faults an IRETQ within user mode when the guest kernel uses SMAP,
# which kills Wine's processes (their system call return is such an IRETQ); the Linux programs of
# the tests never execute one.
set +e
timeout --kill-after=10 "$timeout" qemu-system-x86_64 \
    -nodefaults -no-user-config -nographic -no-reboot \
    -machine pc -accel tcg -cpu max,-smap -smp "$cpus" -m "$memory" \
    -kernel "$images/vmlinux" -initrd "$images/initramfs.cpio" \
    -append "console=ttyS0 rdinit=/init quiet loglevel=4 panic=-1 mitigations=off tsc=reliable" \
    "${virtfs[@]}" \
    -serial "file:$console" -monitor none < /dev/null
qemu_status=$?
set -e

[ -n "$console_keep" ] && cp "$console" "$console_keep"

if [ -f "$ctl/status" ]; then
    status=$(cat "$ctl/status")
    if [ "$quiet" = 0 ] || [ "$status" != 0 ]; then
        cat "$ctl/output"
    fi
    if [ "$status" != 0 ]; then
        echo "run-in-vm.sh: the command exited with status $status; last console lines (kernel warnings and errors):" >&2
        tail -n 40 "$console" >&2 || true
    fi
    exit "$status"
fi

cat "$ctl/output" 2>/dev/null || true
if [ "$qemu_status" = 124 ]; then
    echo "run-in-vm.sh: the VM did not finish within $timeout s; last console lines:" >&2
    status=124
else
    echo "run-in-vm.sh: the VM stopped (QEMU status $qemu_status) without reporting a result; last console lines:" >&2
    status=125
fi
tail -n 40 "$console" >&2 || true
exit "$status"
