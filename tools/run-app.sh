#!/usr/bin/env bash
# Starts the installer app from the bundle in the given build folder; under a virtual X server
# when there is no display.
set -euo pipefail

build_dir=${1:-build}
app="$build_dir/SentrelInstaller.app/Contents/MacOS/SentrelInstaller"
if [[ ! -x $app ]]; then
    echo "run-app: $app is missing; build first" >&2
    exit 1
fi
shift || true

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    exec xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" "$app" "$@"
fi
exec "$app" "$@"
