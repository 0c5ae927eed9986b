#!/usr/bin/env bash
# Runs the setup helper on a sample deployer.xml and shows its event lines.
# Usage: tools/demo.sh <build-dir>
# Everything the run uses or makes lives in a fresh folder under demo/ (ignored by git).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:?usage: tools/demo.sh <build-dir>}
helper="$build_dir/bin/quillon-snt-service-setup"
[[ -x $helper ]] || { echo "demo: $helper is not built" >&2; exit 1; }

mkdir -p demo
work=$(mktemp -d "$PWD/demo/helper.XXXXXX")
install_root="$work/install"
package_dir="$work/package"
package_zip="$work/package.zip"

# The package: a small product tree and its own manifest, zipped so that the helper installs
# from disk and never goes online.
lists() {
    cat <<XML
  <distribution>
    <files root="Sentrel">
      <file source="bin/sntd" destination="bin/sntd" executable="true" version="1.0.0.0"/>
      <file source="etc/snt.conf" destination="etc/snt.conf" executable="false"/>
    </files>
  </distribution>
  <softlinks>
    <softlink source="$install_root/bin/sntd" destination="$work/links/sntd"/>
  </softlinks>
  <launch_daemons>
    <launch_daemon name="com.quillon.sntd.plist" path="$work/LaunchDaemons"/>
  </launch_daemons>
  <executables>
    <executable filename="sntd"/>
  </executables>
XML
}

mkdir -p "$package_dir/Sentrel/bin" "$package_dir/Sentrel/etc" "$work/links" "$work/LaunchDaemons"
printf '#!/bin/sh\necho sntd\n' > "$package_dir/Sentrel/bin/sntd"
chmod 755 "$package_dir/Sentrel/bin/sntd"
echo "level=info" > "$package_dir/Sentrel/etc/snt.conf"
{ echo "<manifest>"; lists; echo "</manifest>"; } > "$package_dir/Sentrel/snt.installer.upgrade.manifest.xml"
(cd "$package_dir" && zip -qr "$package_zip" .)

# No "logger" element: nothing is posted anywhere. The network settings stay on loopback.
cat > "$work/deployer.xml" <<XML
<deployer>
  <install_path>$install_root</install_path>
  <data_source>$package_zip</data_source>
  <primary_ip_route>127.0.0.1</primary_ip_route>
  <connectivity_probe>127.0.0.1</connectivity_probe>
$(lists)
</deployer>
XML

echo "Demo folder: $work"
echo "Running: $helper --config=$work/deployer.xml --appid=... --userid=... --appver=1.0.0.0"
status=0
"$helper" --config="$work/deployer.xml" --appid=ED6A4E4C-3C4B-4A6E-9F1D-0C5D1A2B3C4D \
    --userid=demo-user --appver=1.0.0.0 --installer_key=QuillonGeneral --env=demo \
    > "$work/helper.out" 2> "$work/helper.err" || status=$?

echo "Event lines:"
grep '^event\.' "$work/helper.out" | sed 's/^/  /' || echo "  (none)"
echo "Exit status: $status"
echo "Full output: $work/helper.out"
