#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and benchmarks with.
# Fast when everything is present: it asks dpkg first and runs apt only for what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
    libpoco-dev libssl-dev openssl libgtest-dev libgmock-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth
    unzip zip curl nginx-light aria2 iproute2 util-linux procps
)

installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
    awk '$NF == "installed" { print $1 }' || true)
missing=()
for package in "${packages[@]}"; do
    grep -qx "$package" <<<"$installed" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
