#!/bin/sh
# run-as-user.sh UID GID COMMAND [ARG...]
#
# Inside the test VM (root): runs COMMAND as the unprivileged user UID:GID with no supplementary
# group and no capability, as a desktop user would run a program. The user needs no entry in
# /etc/passwd (read-only in the VM): HOME is /tmp/home-UID and XDG_RUNTIME_DIR is /run/user/UID,
# a tmpfs of its own (mode 0700), both made on first use and owned by the user. The rest of the
# environment (DISPLAY, LANG, PATH...) is passed on; USER and LOGNAME are removed.
set -eu
uid=$1
gid=$2
shift 2

runtime=/run/user/$uid
if ! mountpoint -q "$runtime"; then
    mkdir -p "$runtime"
    mount -t tmpfs -o "mode=0700,uid=$uid,gid=$gid,size=64m" tmpfs "$runtime"
fi
home=/tmp/home-$uid
if [ ! -d "$home" ]; then
    mkdir -p "$home"
    chown "$uid:$gid" "$home"
    chmod 0700 "$home"
fi

unset USER LOGNAME
export HOME="$home" XDG_RUNTIME_DIR="$runtime"
exec setpriv --reuid="$uid" --regid="$gid" --clear-groups --inh-caps=-all --bounding-set=-all -- "$@"
