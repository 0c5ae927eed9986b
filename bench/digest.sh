# Digest comparison: the helper's package digest (Base64 of SHA-1) of the 1 GiB file against
# openssl dgst piped into base64. The file is read once beforehand, so both hash from the page
# cache. Expects bin, work and logs to be set.

digest_programs=(digest-bench)
digest_tools=(helper openssl)

digest_file() {
    echo "$work/data/package-1G.bin"
}

# digest_argv <tool>: sets argv to the tool's command line, which prints the digest text.
digest_argv() {
    local file
    file=$(digest_file)
    case $1 in
        helper) argv=("$bin/digest-bench" "$file") ;;
        openssl) argv=(bash -c 'openssl dgst -sha1 -binary "$1" | base64' digest "$file") ;;
    esac
}

# Both must print the same text.
digest_validate() {
    cat "$(digest_file)" >/dev/null
    local tool texts=()
    for tool in "${digest_tools[@]}"; do
        digest_argv "$tool"
        texts+=("$("${argv[@]}")")
    done
    [[ ${texts[0]} == "${texts[1]}" && -n ${texts[0]} ]] ||
        { echo "bench: digests differ: ${texts[*]}" >&2; exit 1; }
}

digest_round() {
    local round=$1 tool
    for tool in $(rotated "$round" "${digest_tools[@]}"); do
        digest_argv "$tool"
        record digest 1G "$tool" "$round" -- "${argv[@]}"
    done
}

digest_table() {
    section "Base64 SHA-1 digest of the 1 GiB file (page cache)"
    throughput_header
    local tool
    for tool in "${digest_tools[@]}"; do
        throughput_row digest 1G "$tool" "$(package_bytes 1G)"
    done
}

digest_targets() {
    target_row "digest throughput / openssl's" "$(calc_ratio digest 1G openssl helper)" \
        ">= 0.9" at_least
}
