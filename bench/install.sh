# Install comparison: the helper installing the sample package (with its merged configuration,
# links and services) from a zip on disk, against unzip plus cp -a of the same tree. The helper
# runs as root with recording stand-ins for osascript and sudo, so its launchd calls only land in
# the record file, and in a private mount namespace whose seat record names a console user (the
# test sandbox's script). The baseline runs in the same kind of namespace, so that both pay for
# setting it up. Expects bin, helper, root, work and logs to be set.

install_tools=(helper baseline)
install_extra_files=5000
install_dir=$work/install
install_programs=(install-fixture quillon-snt-service-setup)

install_setup() {
    rm -rf "$install_dir"
    mkdir -p "$install_dir"
    "$bin/install-fixture" "$install_dir/target" "$install_dir/package" "$install_dir/package.zip" \
        "$install_dir/deployer.xml" "$install_extra_files"
}

# install_argv <tool>: sets argv to the tool's command line.
install_argv() {
    local sandbox=(unshare -m "$root/tests/support/private-run.sh" --console-uid 501 --)
    case $1 in
        helper)
            argv=("${sandbox[@]}" env PATH="$root/tests/stand-ins:$PATH"
                QN_STANDIN_RECORD="$install_dir/stand-ins.record"
                "$helper" --config="$install_dir/deployer.xml" --appid=bench-app
                --userid=bench-user --appver=1.0.0.0 --installer_key=QuillonGeneral --env=bench)
            ;;
        baseline)
            argv=("${sandbox[@]}" bash -c 'unzip -q "$1" -d "$2" && cp -a "$2/Sentrel" "$3"' install
                "$install_dir/package.zip" "$install_dir/stage" "$install_dir/target")
            ;;
    esac
}

install_reset() {
    rm -rf "$install_dir/target" "$install_dir/stage" "$install_dir/stand-ins.record"
}

# Both must leave every file of the package in the target folder; the helper must also say so.
install_validate() {
    local output=$logs/install-validate.out tool
    for tool in "${install_tools[@]}"; do
        install_reset
        install_argv "$tool"
        "${argv[@]}" >"$output" 2>&1 ||
            { echo "bench: the $tool install failed; see $output" >&2; exit 1; }
        if [[ $tool == helper ]] && ! grep -qxF 'event.status[6]:installed successfully.' "$output"; then
            echo "bench: the helper did not install the package; see $output" >&2
            exit 1
        fi
        if (($(find "$install_dir/target" -type f | wc -l) < install_extra_files)); then
            echo "bench: the $tool install left out files" >&2
            exit 1
        fi
    done
    install_reset
}

install_round() {
    local round=$1 tool
    for tool in $(rotated "$round" "${install_tools[@]}"); do
        install_argv "$tool"
        record install "$install_extra_files" "$tool" "$round" -- "${argv[@]}"
        install_reset
    done
}

install_table() {
    section "Install of a package of $install_extra_files extra files from a zip on disk"
    echo "| Tool | Wall (s) | Peak RSS (MiB) | Helper wall / tool wall |"
    echo "|---|---:|---:|---:|"
    local tool
    for tool in "${install_tools[@]}"; do
        printf '| %s | %.3f | %.0f | %s |\n' "$tool" "$(seconds install "$install_extra_files" "$tool")" \
            "$(peak_mib install "$install_extra_files" "$tool")" \
            "$(wall_ratio install "$install_extra_files" "$tool")"
    done
}

install_targets() {
    target_row "install wall time / unzip + cp -a" \
        "$(calc_ratio install "$install_extra_files" helper baseline)" 1.5
}
