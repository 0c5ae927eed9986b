#!/bin/sh
# Runs a command in a private mount namespace made by the caller (unshare -m), so that what it
# changes on fixed system paths stays inside the namespace.
#
#   private-run.sh [--console-uid N] [--private-root WORKDIR] -- COMMAND [ARGS...]
#
# --console-uid N      /run becomes a fresh tmpfs whose seat record names N as the active user
#                      (without it, /run is still fresh and there is no console user).
# --private-root DIR   the command runs in a writable copy of the root filesystem (an overlay on
#                      a tmpfs mounted at DIR), where /Library, /Applications and the user's
#                      folders can be created and removed freely.
# --bind DIR           (with --private-root) DIR of the real system is the same inside the copy.
set -eu

console_uid=
root_dir=
binds=
while [ $# -gt 0 ]; do
    case "$1" in
        --console-uid) console_uid=$2; shift 2 ;;
        --private-root) root_dir=$2; shift 2 ;;
        --bind) binds="$binds $2"; shift 2 ;;
        --) shift; break ;;
        *) echo "private-run.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

mount --make-rprivate /
root=
if [ -n "$root_dir" ]; then
    mount -t tmpfs tmpfs "$root_dir"
    mkdir "$root_dir/upper" "$root_dir/work" "$root_dir/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$root_dir/upper,workdir=$root_dir/work" \
        "$root_dir/root"
    for folder in /proc /dev /sys /tmp $binds; do
        mkdir -p "$root_dir/root$folder"
        mount --rbind "$folder" "$root_dir/root$folder"
    done
    root=$root_dir/root
fi

mount -t tmpfs tmpfs "$root/run"
if [ -n "$console_uid" ]; then
    mkdir -p "$root/run/systemd/seats"
    printf 'ACTIVE=c1\nACTIVE_UID=%s\n' "$console_uid" >"$root/run/systemd/seats/seat0"
fi

if [ -n "$root" ]; then
    exec chroot "$root" /bin/sh -c 'cd "$0" && exec "$@"' "$PWD" "$@"
fi
exec "$@"
