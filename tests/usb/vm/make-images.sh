#!/bin/sh
# make-images.sh OUTPUT_DIR
#
# Builds what the test VM boots, from the packages installed on this machine:
#   OUTPUT_DIR/vmlinux         Debian's kernel, uncompressed (boots faster under emulation)
#   OUTPUT_DIR/initramfs.cpio  busybox, the virtio and 9p modules, and the init script
#   OUTPUT_DIR/release         the kernel release both belong to
# The kernel is the newest /boot/vmlinuz-* whose modules are installed (or ZEQ_VM_KERNEL, a path
# to a vmlinuz). Nothing is rebuilt when the inputs have not changed; concurrent callers are
# serialised with a lock.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)

exec 9> "$out/.lock"
flock 9

find_kernel()
{
    if [ -n "${ZEQ_VM_KERNEL:-}" ]; then
        echo "$ZEQ_VM_KERNEL"
        return
    fi
    for image in $(ls /boot/vmlinuz-* 2>/dev/null | sort -rV); do
        release=${image#/boot/vmlinuz-}
        if [ -f "/lib/modules/$release/modules.dep" ]; then
            echo "$image"
            return
        fi
    done
}

kernel=$(find_kernel)
if [ -z "$kernel" ] || [ ! -f "$kernel" ]; then
    echo "make-images.sh: no kernel with installed modules in /boot (install linux-image-amd64)" >&2
    exit 1
fi
release=${kernel##*/vmlinuz-}
moddir=/lib/modules/$release
[ -x /bin/busybox ] || { echo "make-images.sh: /bin/busybox missing (install busybox-static)" >&2; exit 1; }

# Rebuild only when an input changed.
stamp="$kernel $(stat -c %Y:%s "$kernel") $(cat "$here/init" "$0" "$here/extract-kernel.sh" | cksum)"
if [ -f "$out/vmlinux" ] && [ -f "$out/initramfs.cpio" ] && [ "$(cat "$out/stamp" 2>/dev/null)" = "$stamp" ]; then
    exit 0
fi
rm -f "$out/stamp"

"$here/extract-kernel.sh" "$kernel" "$out/vmlinux"

# The initramfs tree.
tree="$out/initramfs.tree"
rm -rf "$tree"
mkdir -p "$tree/bin" "$tree/modules" "$tree/proc" "$tree/sys" "$tree/dev" "$tree/run" "$tree/newroot"
cp /bin/busybox "$tree/bin/busybox"
ln -s busybox "$tree/bin/sh"
cp "$here/init" "$tree/init"
chmod 755 "$tree/init"

# Modules in load order: each module's dependencies (from modules.dep, deepest first) before it.
# Debian ships them uncompressed, so busybox insmod can load them.
resolve()
{
    path=$(awk -v m="/$1.ko:" 'index($0, m) && substr($1, length($1) - length(m) + 1) == m { print; exit }' "$moddir/modules.dep")
    [ -n "$path" ] || { echo "make-images.sh: module $1 not in $moddir/modules.dep" >&2; exit 1; }
    file=${path%%:*}
    for dep in $(echo "${path#*:}" | tr ' ' '\n' | tac); do
        echo "$dep"
    done
    echo "$file"
}
: > "$tree/modules/order"
for module in virtio_pci 9pnet_virtio 9p configfs; do
    for file in $(resolve $module); do
        name=${file##*/}
        if ! grep -qx "$name" "$tree/modules/order"; then
            cp "$moddir/$file" "$tree/modules/$name"
            echo "$name" >> "$tree/modules/order"
        fi
    done
done

(cd "$tree" && find . | LC_ALL=C sort | busybox cpio -o -H newc --quiet) > "$out/initramfs.cpio"
rm -rf "$tree"
echo "$release" > "$out/release"
echo "$stamp" > "$out/stamp"
