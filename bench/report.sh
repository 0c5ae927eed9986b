# The results table: medians per tool, ratios of the helper to each alternative, the targets.
# Expects results, rounds and sizes to be set, and the functions of lib.sh.

mib=1048576

report() {
    report_header
    each table
    section "Targets"
    echo "| Target | Measured | Limit | Met |"
    echo "|---|---:|---:|---|"
    each targets
}

report_header() {
    local cpu cores
    cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
    cores=$(grep -c '^processor' /proc/cpuinfo)
    echo "# Benchmark results"
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- CPU: $cpu, $cores logical cores"
    echo "- Load average before / after: $load_before / $(load_average)"
    echo "- Rounds: $rounds; every figure is the median over the rounds; a ratio is the helper's"
    echo "  median divided by the other tool's (below 1 means the helper is faster or smaller)"
}

section() {
    echo
    echo "## $1"
    echo
}

load_average() {
    cut -d' ' -f1-3 /proc/loadavg
}

# seconds <comparison> <case> <tool>; the same for peak_mib.
seconds() { median "$1" "$2" "$3" 5; }
peak_mib() { calc "$(median "$1" "$2" "$3" 6) / 1024"; }

throughput_header() {
    echo "| File | Tool | Wall (s) | Throughput (MiB/s) | Peak RSS (MiB) | Helper wall / tool wall |"
    echo "|---|---|---:|---:|---:|---:|"
}

# throughput_row <comparison> <case> <tool> <bytes>
throughput_row() {
    local wall
    wall=$(seconds "$1" "$2" "$3")
    printf '| %s | %s | %.3f | %.0f | %.0f | %s |\n' "$2" "$3" "$wall" \
        "$(calc "$4 / $mib / $wall")" "$(peak_mib "$1" "$2" "$3")" \
        "$(wall_ratio "$1" "$2" "$3")"
}

# wall_ratio <comparison> <case> <tool>: the helper's median wall time over the tool's.
wall_ratio() {
    [[ $3 == helper ]] && { echo "-"; return; }
    printf '%.2f' "$(calc "$(seconds "$1" "$2" helper) / $(seconds "$1" "$2" "$3")")"
}

# calc_ratio <comparison> <case> <numerator tool> <denominator tool>: ratio of median walls.
calc_ratio() {
    calc "$(seconds "$1" "$2" "$3") / $(seconds "$1" "$2" "$4")"
}

# target_row <label> <measured> <limit> [strict|at_least]
target_row() {
    local label=$1 measured=$2 limit=${3#< }
    limit=${limit#>= }
    local met
    case ${4:-at_most} in
        strict) met=$(calc "($measured < $limit) ? \"yes\" : \"no\"") ;;
        at_least) met=$(calc "($measured >= $limit) ? \"yes\" : \"no\"") ;;
        *) met=$(calc "($measured <= $limit) ? \"yes\" : \"no\"") ;;
    esac
    printf '| %s | %.2f | %s | %s |\n' "$label" "$measured" "$3" "$met"
}
