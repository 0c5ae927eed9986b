#!/usr/bin/env bash
# The main demo: a fresh install over HTTPS from the development update server, then a report of
# what the setup helper printed, installed, told the server and posted as its log.
# Usage: tools/demo.sh <build-dir>   (as root: the helper installs as root)
# Everything it makes lives in demo/ (ignored by git), which starts empty on every run; the
# macOS-only commands go to recording stand-ins that print what they would have done.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:?usage: tools/demo.sh <build-dir>}
repo=$PWD
bin=$(realpath -m "$build_dir/bin")
demo="$repo/demo"

app_id="{6F1B8C2A-4D3E-4B7A-9C51-2E8D0F3A7B64}"
app_version=2.5.0
user_id="{BCDEFGH1-C02A-01f5-0014-C02ABCDEFGH1}"
console_uid=501
omaha_path=/service/update2
log_path=/log
server_pid=
helper_status=

section() { printf '\n=== %s\n' "$*"; }
indent() { sed 's/^/  /'; }
# The demo folder's path is long and says nothing; the reader knows it from the first section.
shorten() { sed "s|$demo|\$demo|g"; }
# A file the run should have made; a failed run may not have.
missing() {
    [[ -e $1 ]] && return 1
    echo "  (none: ${1#"$demo/"} was not made)"
}

check_prerequisites() {
    if [[ $(id -u) -ne 0 ]]; then
        echo "demo: the setup helper installs as root; run ./run demo as root." >&2
        exit 1
    fi
    local program
    for program in quillon-snt-service-setup update-server make-sample-package deployer-envs \
        demo-report; do
        [[ -x $bin/$program ]] || { echo "demo: $bin/$program is not built" >&2; exit 1; }
    done
}

# A throw-away CA and a server certificate for 127.0.0.1 signed by it.
make_test_ca() {
    local ca="$demo/ca"
    local server_extensions
    server_extensions=$'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth'
    mkdir -p "$ca"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quillon Demo CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
        -keyout "$ca/ca.key" -out "$ca/ca.pem" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$ca/server.key" -out "$ca/server.csr" 2>/dev/null
    openssl x509 -req -in "$ca/server.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" -set_serial 1 \
        -days 2 -out "$ca/server.pem" -extfile <(echo "$server_extensions") 2>/dev/null
}

make_package() {
    "$bin/make-sample-package" "$demo/install" "$demo/package" "$demo/Sentrel-$app_version.zip" \
        --version "$app_version"
}

write_server_config() {
    cat >"$demo/server/config.json" <<JSON
{
  "omaha_path": "$omaha_path",
  "log_path": "$log_path",
  "apps": [{"appid": "$app_id", "version": "$app_version",
            "package": "$demo/Sentrel-$app_version.zip", "name": "Sentrel-$app_version.zip"}]
}
JSON
}

stop_server() {
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}

start_server() {
    local server="$demo/server"
    mkdir -p "$server"
    write_server_config
    "$bin/update-server" --config "$server/config.json" --port 0 --port-file "$server/port" \
        --record "$server/requests.jsonl" --cert "$demo/ca/server.pem" --key "$demo/ca/server.key" \
        >"$server/server.log" 2>&1 &
    server_pid=$!
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        [[ -s $server/port ]] && return 0
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "demo: the update server did not start:" >&2
    cat "$server/server.log" >&2
    exit 1
}

server_url() { echo "https://127.0.0.1:$(cat "$demo/server/port")"; }

# The package manifest's lists, so the configuration is complete before the package arrives,
# with the settings of this run and the sealed CA entry right below the root element.
write_deployer_xml() {
    local settings="$demo/settings.xml"
    cat >"$settings" <<XML
	<install_path>$demo/install</install_path>
	<data_source>$(server_url)$omaha_path</data_source>
	<logger>$(server_url)$log_path</logger>
	<primary_ip_route>127.0.0.1</primary_ip_route>
	<connectivity_probe>127.0.0.1</connectivity_probe>
	<envs>
		$("$bin/deployer-envs" seal --host 127.0.0.1 --priority 0 --ca "$demo/ca/ca.pem")
	</envs>
XML
    sed "/^<deployer>\$/r $settings" "$demo/package/Sentrel/snt.installer.upgrade.manifest.xml" \
        >"$demo/deployer.xml"
    rm "$settings"
}

# In a private mount namespace whose seat record names a console user, so the launch agents have
# someone to run for. The log post trusts the system's CA set: for this run, the demo CA.
run_helper() {
    local helper_args=(--config="$demo/deployer.xml" --appid="$app_id" --userid="$user_id"
        --appver="$app_version" --installer_key=QuillonGeneral --env=demo)
    local environment=(TMPDIR="$demo/tmp" PATH="$repo/tests/stand-ins:$PATH"
        QN_STANDIN_RECORD="$demo/standins.rec" SSL_CERT_FILE="$demo/ca/ca.pem")
    echo "quillon-snt-service-setup ${helper_args[*]}" | shorten | fold -s -w 96 | indent
    mkdir -p "$demo/tmp"
    helper_status=0
    (cd "$demo" && env "${environment[@]}" unshare -m "$repo/tests/support/private-run.sh" \
        --console-uid "$console_uid" -- "$bin/quillon-snt-service-setup" "${helper_args[@]}" \
        >"$demo/helper.out" 2>"$demo/helper.err") || helper_status=$?
}

show_event_lines() {
    section "Event lines of the helper (exit status $helper_status)"
    grep '^event\.' "$demo/helper.out" | indent || echo "  (none)"
}

show_standin_calls() {
    section "Commands the stand-ins for osascript and sudo received (nothing was run)"
    local record="$demo/standins.rec"
    missing "$record" || "$bin/demo-report" standins "$record" | shorten | indent
}

show_installed_tree() {
    section "Installed files and links below \$demo/install"
    missing "$demo/install" && return
    find "$demo/install" -mindepth 1 -not -type d -printf '%P\t%M\t%l\n' | sort |
        awk -F'\t' '{ printf "  %s  %s%s\n", $2, $1, ($3 == "" ? "" : " -> " $3) }' |
        shorten
}

show_plugin_registry() {
    section "plugin.cfg"
    local registry="$demo/install/Sentrel/Plugin/plugin.cfg"
    missing "$registry" || indent <"$registry"
}

show_server_requests() {
    section "Requests the update server received (Omaha event type/result, package ranges)"
    local record="$demo/server/requests.jsonl"
    missing "$record" || "$bin/demo-report" requests "$record" "$omaha_path" "$log_path" | indent
}

show_posted_log() {
    section "The log the helper posted"
    local record="$demo/server/requests.jsonl"
    missing "$record" || "$bin/demo-report" log "$record" "$log_path" 5 | indent
}

main() {
    check_prerequisites
    rm -rf "$demo"
    mkdir -p "$demo"
    trap stop_server EXIT
    trap 'exit 130' INT TERM
    make_test_ca
    make_package
    start_server
    write_deployer_xml
    section "Demo folder \$demo = $demo"
    echo "  update server  $(server_url) (HTTPS, certificate of the demo CA in \$demo/ca)"
    echo "  package        Sentrel-$app_version.zip for $app_id $app_version"
    echo "  deployer.xml   install_path \$demo/install, data_source and logger on the server,"
    echo "                 sealed CA entry (host priority):" \
        "$("$bin/deployer-envs" list "$demo/deployer.xml")"
    section "Setup helper as root, console user $console_uid, stand-ins first on PATH"
    run_helper
    stop_server
    show_event_lines
    show_standin_calls
    show_installed_tree
    show_plugin_registry
    show_server_requests
    show_posted_log
    echo
    echo "Everything is in $demo (helper.out, helper.err, server/requests.jsonl)."
    grep -qx 'event.status\[6\]:installed successfully.' "$demo/helper.out" || {
        echo "demo: the install did not succeed" >&2
        exit 1
    }
}

main
