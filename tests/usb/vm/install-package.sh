#!/bin/sh
# install-package.sh DEB
#
# Inside the test VM (root): installs the Debian package DEB with dpkg, as an administrator
# would, into the VM's read-only root: the folders dpkg writes to (/usr, its database in
# /var/lib/dpkg, its log in /var/log) get a writable layer first (overlayfs, changes on a tmpfs
# that the VM's power-off discards). The package's dependencies must be installed on the host
# whose root the VM shows. The package's maintainer scripts run; the triggers it sets off
# (manual index, icon cache) stay pending. A second package installed in the same boot goes into
# the layers the first one made. Exit status: dpkg's, or 1 when a layer cannot be made.
set -eu
deb=$1

modprobe overlay 2>/dev/null || true
layers=/run/zeq-layers
for dir in /usr /var/lib/dpkg /var/log; do
    name=$(echo "$dir" | tr / _)
    grep -q "^zeq$name $dir overlay " /proc/mounts && continue
    mkdir -p "$layers/$name/upper" "$layers/$name/work"
    mount -t overlay -o "lowerdir=$dir,upperdir=$layers/$name/upper,workdir=$layers/$name/work" \
          "zeq$name" "$dir" || { echo "install-package.sh: no writable layer over $dir" >&2; exit 1; }
done
dpkg --no-triggers -i "$deb"
