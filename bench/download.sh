# Download comparison: the helper's parallel downloader against curl (one connection) and
# aria2c (four connections), all over HTTPS from one nginx on 127.0.0.1 trusting the test CA.
# Beside them, memory-floor does the helper's memory work alone: it fills a fresh buffer of the
# file's size from four threads and writes it to the output file in one go, with no network.
# Every run starts after a pause (BENCH_SETTLE seconds, default 10) in which the machine takes
# back the memory the run before freed: on a virtual machine whose host backs freed memory anew,
# a run straight after another that freed a gigabyte would get warm memory the first would not.
# Expects bin, work, logs and sizes to be set.

download_programs=(bench-server download-bench memory-floor)
download_tools=(helper curl aria2c)
download_measured=("${download_tools[@]}" memory-floor)
settle_seconds=${BENCH_SETTLE:-10}

download_setup() {
    start_server
}

start_server() {
    local info=$work/server.info
    rm -f "$info"
    "$bin/bench-server" "$work/data" "$info" 2>>"$logs/server.log" &
    server_pid=$!
    local waited
    for ((waited = 0; waited < 600; waited++)); do
        [[ -f $info ]] && break
        kill -0 "$server_pid" 2>/dev/null || { echo "bench: server did not start" >&2; exit 1; }
        sleep 0.1
    done
    read -r base_url ca_file <"$info"
}

stop_server() {
    [[ -n ${server_pid:-} ]] || return 0
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}

# download_argv <tool> <size> <output file>: sets argv to the tool's command line.
download_argv() {
    local tool=$1 size=$2 out=$3
    local url="$base_url/package-$size.bin"
    case $tool in
        helper) argv=("$bin/download-bench" "$url" "$ca_file" "$out" "$(package_bytes "$size")") ;;
        curl) argv=(curl --silent --show-error --fail --cacert "$ca_file" -o "$out" "$url") ;;
        aria2c)
            argv=(aria2c -x4 -s4 --ca-certificate="$ca_file" --dir="$(dirname "$out")"
                --out="$(basename "$out")" --allow-overwrite=true --auto-file-renaming=false
                --quiet=true "$url")
            ;;
        memory-floor) argv=("$bin/memory-floor" "$(package_bytes "$size")" "$out") ;;
    esac
}

package_bytes() {
    stat -c %s "$work/data/package-$1.bin"
}

download_output() {
    echo "$work/out/download-$1.bin"
}

remove_download() {
    rm -f "$1" "$1.aria2"
}

# Each tool fetches each file once, outside the figures, and must bring back the same bytes.
download_validate() {
    local size tool out
    for size in "${sizes[@]}"; do
        for tool in "${download_tools[@]}"; do
            out=$(download_output "$tool")
            remove_download "$out"
            download_argv "$tool" "$size" "$out"
            "${argv[@]}" >>"$logs/download-validate.log" 2>&1 ||
                { echo "bench: $tool could not download $size" >&2; exit 1; }
            cmp -s "$out" "$work/data/package-$size.bin" ||
                { echo "bench: $tool downloaded $size wrongly" >&2; exit 1; }
            remove_download "$out"
        done
    done
}

download_round() {
    local round=$1 size tool out
    for size in "${sizes[@]}"; do
        for tool in $(rotated "$round" "${download_measured[@]}"); do
            out=$(download_output "$tool")
            download_argv "$tool" "$size" "$out"
            sleep "$settle_seconds"
            record download "$size" "$tool" "$round" -- "${argv[@]}"
            remove_download "$out"
        done
    done
}

download_table() {
    section "Download over HTTPS from nginx on 127.0.0.1"
    throughput_header
    local size tool
    for size in "${sizes[@]}"; do
        for tool in "${download_measured[@]}"; do
            throughput_row download "$size" "$tool" "$(package_bytes "$size")"
        done
    done
    echo
    echo "Each run starts after a pause of ${settle_seconds} s. For 1 GiB, memory-floor (the helper's"
    printf 'memory work without the network) takes %.2f times curl'"'"'s whole download and %.2f times\n' \
        "$(calc_ratio download 1G memory-floor curl)" "$(calc_ratio download 1G memory-floor aria2c)"
    echo "aria2c's. Where a figure is near or above 1, no download that holds the file in memory and"
    echo "writes it in one go can be faster than that tool on this machine."
}

download_targets() {
    target_row "1 GiB download wall time / aria2c's" "$(calc_ratio download 1G helper aria2c)" 1.0
    target_row "1 GiB download wall time / curl's" "$(calc_ratio download 1G helper curl)" \
        "< 1.0" strict
    target_row "1 GiB download peak RSS (MiB)" "$(peak_mib download 1G helper)" \
        "$(calc "1.15 * $(package_bytes 1G) / $mib + 32")"
}
