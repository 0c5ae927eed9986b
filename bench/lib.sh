# Shared by the benchmark scripts: recording one measured run and reading medians back.
# Expects bin, logs and results to be set. Columns of the results file: comparison, case, tool,
# round, wall seconds, peak resident KiB, exit status, seconds until the awaited line.

# record <comparison> <case> <tool> <round> <measure arguments...>
record() {
    local comparison=$1 case=$2 tool=$3 round=$4
    shift 4
    local log="$logs/$comparison-$case-$tool.log" figures
    if ! figures=$("$bin/measure" "$@" 2>>"$log"); then
        echo "bench: $comparison $case $tool failed in round $round ($figures); see $log" >&2
        tail -n 5 "$log" >&2
        exit 1
    fi
    printf '%s\t%s\t%s\t%s\t%s\n' "$comparison" "$case" "$tool" "$round" \
        "${figures// /$'\t'}" >>"$results"
}

# median <comparison> <case> <tool> <column>
median() {
    awk -F'\t' -v c="$1" -v k="$2" -v t="$3" -v f="$4" \
        '$1 == c && $2 == k && $3 == t && $f != "-" { print $f }' "$results" | sort -g |
        awk '{ v[NR] = $1 }
             END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2];
                   else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# rotated <round> <items...>: the items, starting at a different one each round, so that no tool
# always runs first (on a cold cache) or last (after the others warmed the machine up).
rotated() {
    local round=$1
    shift
    local items=("$@")
    local first=$((round % ${#items[@]}))
    printf '%s\n' "${items[@]:first}" "${items[@]:0:first}"
}

# calc <awk expression>: floating-point arithmetic.
calc() {
    awk "BEGIN { print $1 }"
}
