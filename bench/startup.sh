# Start-up: the helper's time from its start to its stopped line when the configuration it is
# given does not exist, beside the time to start and end /bin/true on this machine.
# Expects helper and work to be set.

startup_programs=(quillon-snt-service-setup)
startup_stopped_line='event.status[1]:stopped.'
# Runs per tool and round: one start takes milliseconds.
startup_repeats=10

startup_argv() {
    case $1 in
        helper)
            argv=("$helper" --config="$work/missing/deployer.xml" --appid=bench-app
                --userid=bench-user --appver=1.0.0.0)
            ;;
        true) argv=(/bin/true) ;;
    esac
}

startup_validate() {
    startup_argv helper
    "${argv[@]}" | grep -qxF "$startup_stopped_line" ||
        { echo "bench: the helper printed no stopped line" >&2; exit 1; }
}

startup_round() {
    local round=$1 tool repeat
    for ((repeat = 0; repeat < startup_repeats; repeat++)); do
        for tool in $(rotated "$((round + repeat))" helper true); do
            startup_argv "$tool"
            record startup missing-config "$tool" "$round" --until "$startup_stopped_line" -- \
                "${argv[@]}"
        done
    done
}

startup_table() {
    section "Start-up on a missing configuration"
    echo "| Tool | Until the stopped line (ms) | Wall (ms) | Peak RSS (MiB) |"
    echo "|---|---:|---:|---:|"
    local tool line
    for tool in helper true; do
        line=$(median startup missing-config "$tool" 8)
        [[ $line == nan ]] && line=- || line=$(printf '%.1f' "$(calc "$line * 1000")")
        printf '| %s | %s | %.1f | %.1f |\n' "$tool" "$line" \
            "$(calc "$(seconds startup missing-config "$tool") * 1000")" \
            "$(peak_mib startup missing-config "$tool")"
    done
}
