#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz and runs each for the given number of seconds (default 60), from its seed corpus.
# Stops at the first crash, leak or hang and keeps its input under build-fuzz/fuzz-failures.
# Usage: fuzz/run.sh [seconds] [target...]   (targets by name, e.g. xml_merge; default: all)
set -euo pipefail

seconds=${1:-60}
shift || true
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$fuzz_dir")
build_dir=${QN_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${QN_FUZZ_JOBS:-2}
# One input may take this long before it counts as a hang.
per_input_timeout=10
rss_limit_mb=2048

if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz/run.sh: seconds must be a positive whole number, not '$seconds'" >&2
    exit 2
fi

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for source in "$fuzz_dir"/*_fuzzer.cpp; do
        name=$(basename "$source" _fuzzer.cpp)
        targets+=("$name")
    done
fi

echo "== building the fuzz targets in $build_dir"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQN_FUZZ=ON -DQN_BUILD_TESTS=OFF \
    -DQN_BUILD_INSTALLER_APP=OFF >/dev/null
cmake --build "$build_dir" --target fuzz-targets -j "$jobs"

# Everything a run writes (grown corpora, scratch files of the targets) stays in here.
work=$(mktemp -d "${TMPDIR:-/tmp}/qn-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=$build_dir/fuzz-failures
mkdir -p "$failures"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

dictionary_of() {
    local own=$fuzz_dir/dictionaries/$1.dict
    [[ -f $own ]] && echo "$own" || echo "$fuzz_dir/dictionaries/xml.dict"
}

run_target() {
    local name=$1
    local program=$build_dir/fuzz/${name}_fuzzer
    local corpus=$work/corpus/$name
    local log=$work/$name.log
    mkdir -p "$corpus" "$work/tmp/$name"
    echo "== $name: ${seconds}s"
    if TMPDIR=$work/tmp/$name "$program" "$corpus" "$fuzz_dir/corpus/$name" \
        -dict="$(dictionary_of "$name")" -max_total_time="$seconds" \
        -timeout="$per_input_timeout" -rss_limit_mb="$rss_limit_mb" \
        -artifact_prefix="$failures/$name-" -print_final_stats=1 >"$log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^Done' "$log" | sed 's/^/   /' || true
        return 0
    fi
    tail -n 60 "$log" >&2
    echo "FUZZ FAILURE in target '$name': see the report above." >&2
    local input
    input=$(ls -t "$failures/$name-"* 2>/dev/null | head -n 1)
    if [[ -n $input ]]; then
        echo "The input is kept as: $input" >&2
        echo "Reproduce with: $program $input" >&2
    else
        echo "No input was kept: the target failed before or outside an input." >&2
    fi
    return 1
}

for name in "${targets[@]}"; do
    run_target "$name" || exit 1
done
echo "== every fuzz target ran ${seconds}s without a failure"
