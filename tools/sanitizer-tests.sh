#!/usr/bin/env bash
# Runs the tests again under the sanitizers, each build in its own folder (the normal compiler):
#   address  AddressSanitizer with UndefinedBehaviorSanitizer, every test suite;
#   thread   ThreadSanitizer, the suites of the downloader and the HTTP client, whose workers and
#            certificate handlers share data across threads.
# `./run test` runs both after the normal run.
# Usage: tools/sanitizer-tests.sh [ctest arguments for the address run...]   e.g. -R Registry
#   QN_SANITIZERS   the runs to make (default "address thread"; empty for none)
#   QN_ASAN_BUILD_DIR, QN_TSAN_BUILD_DIR (default build-asan, build-tsan), QN_SANITIZER_JOBS
#   (default: all cores) adjust them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QN_SANITIZER_JOBS:-$(nproc)}
read -ra runs <<<"${QN_SANITIZERS-address thread}"

# configure <build dir> <compiler and linker flags>
configure() {
    local build_dir=$1 flags=$2
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
}

address_run() {
    local build_dir=${QN_ASAN_BUILD_DIR:-$root/build-asan}
    # Every finding ends the process that makes it, so a test cannot pass over one.
    configure "$build_dir" \
        "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    cmake --build "$build_dir" -j "$jobs"
    # The helper and the other programs the tests start inherit these settings.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        LSAN_OPTIONS=suppressions=$root/tools/lsan.supp \
        ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 1200 "$@"
}

thread_run() {
    local build_dir=${QN_TSAN_BUILD_DIR:-$root/build-tsan} suite
    configure "$build_dir" "-fsanitize=thread -fno-omit-frame-pointer"
    cmake --build "$build_dir" -j "$jobs" --target test_download test_util
    for suite in download util; do
        echo "ThreadSanitizer: test_$suite" >&2
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$build_dir/tests/test_$suite"
    done
}

"$root/tools/install-deps.sh"
for run in "${runs[@]}"; do
    "${run}_run" "$@"
done
