# Download comparison: the helper's parallel downloader against curl (one connection) and
# aria2c (four connections), all over HTTPS from one nginx on 127.0.0.1 trusting the test CA.
# Beside them, buffer-fill writes a fresh buffer of the file's size once and nothing else: the
# part of the helper's time that holding the file in memory costs on this machine; and
# helper-hugepages is the helper's downloader with glibc backing large blocks by transparent huge
# pages, which makes that first write of the buffer take one page fault per 2 MiB, not per 4 KiB.
# Expects bin, work, logs and sizes to be set.

download_programs=(bench-server download-bench buffer-fill)
download_tools=(helper curl aria2c)
download_measured=("${download_tools[@]}" helper-hugepages buffer-fill)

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
        helper-hugepages)
            download_argv helper "$size" "$out"
            argv=(env GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "${argv[@]}")
            ;;
        buffer-fill) argv=("$bin/buffer-fill" "$(package_bytes "$size")") ;;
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
}

download_targets() {
    target_row "1 GiB download wall time / aria2c's" "$(calc_ratio download 1G helper aria2c)" 1.0
    target_row "1 GiB download wall time / curl's" "$(calc_ratio download 1G helper curl)" \
        "< 1.0" strict
    target_row "1 GiB download peak RSS (MiB)" "$(peak_mib download 1G helper)" \
        "$(calc "1.15 * $(package_bytes 1G) / $mib + 32")"
}
