#!/usr/bin/env bash
# Compares the setup helper with the tools a user would pick instead: downloads against curl and
# aria2c, the package digest against openssl, an install against unzip plus cp -a, and the
# helper's start-up. Every tool of a comparison runs in the same round, in a rotating order, for
# several rounds; the table of medians and ratios goes to standard output and bench/results.md.
# Usage: bench/run.sh <release build dir>
#   BENCH_ROUNDS=<n>             rounds (default 5)
#   BENCH_ONLY="<comparisons>"   a subset of: download digest install startup
#   BENCH_KEEP_DATA=1            keeps the big files in bench/work for the next run
# Everything talks to 127.0.0.1 only.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:?usage: bench/run.sh <release build dir>}
rounds=${BENCH_ROUNDS:-5}
read -ra comparisons <<<"${BENCH_ONLY:-download digest install startup}"
root=$PWD
work=$root/bench/work
bin=$root/$build_dir/bin
results=$work/results.tsv
logs=$work/logs
helper=$bin/quillon-snt-service-setup
sizes=(256M 1G)

for part in lib download digest install startup report; do
    # shellcheck source=/dev/null
    source "$root/bench/$part.sh"
done

main() {
    load_before=$(load_average)
    build_programs
    prepare_work
    trap stop_server EXIT
    each setup
    each validate
    : >"$results"
    local round
    for ((round = 1; round <= rounds; round++)); do
        echo "round $round of $rounds" >&2
        each round "$round"
    done
    stop_server
    trap - EXIT
    report | tee "$root/bench/results.md"
    remove_big_files
}

# each <step> [<arguments>...]: runs <comparison>_<step> of every chosen comparison that has it.
each() {
    local step=$1 comparison
    shift
    for comparison in "${comparisons[@]}"; do
        if declare -F "${comparison}_$step" >/dev/null; then
            "${comparison}_$step" "$@"
        fi
    done
}

build_programs() {
    local targets=(measure) comparison programs
    if ! grep -q "^QN_BUILD_BENCH:BOOL=ON\$" "$build_dir/CMakeCache.txt" 2>/dev/null; then
        cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQN_BUILD_BENCH=ON >/dev/null
    fi
    for comparison in "${comparisons[@]}"; do
        programs="${comparison}_programs[@]"
        targets+=("${!programs}")
    done
    cmake --build "$build_dir" -j "${BENCH_JOBS:-2}" --target "${targets[@]}"
}

prepare_work() {
    mkdir -p "$work/data" "$work/out" "$logs"
    rm -f "$logs"/*
    make_random_file "$work/data/package-1G.bin" $((1024 << 20))
    make_random_file "$work/data/package-256M.bin" $((256 << 20))
}

# Random bytes, so that no layer can compress them; reused when a file of the size is there.
make_random_file() {
    local path=$1 bytes=$2
    [[ -f $path && $(stat -c %s "$path") -eq $bytes ]] && return
    echo "writing $path" >&2
    head -c "$bytes" /dev/urandom >"$path.partial"
    mv "$path.partial" "$path"
}

remove_big_files() {
    [[ ${BENCH_KEEP_DATA:-0} == 1 ]] && return
    rm -f "$work"/data/package-*.bin
}

main "$@"
