#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer (the normal
# compiler) into its own build folder and runs every test suite there. Opt-in: it is meant to run
# after the normal `./run test`, when there is time for it.
# Usage: tools/sanitizer-tests.sh [ctest arguments...]   e.g. -R Registry
# QN_ASAN_BUILD_DIR (default build-asan) and QN_ASAN_JOBS (default: all cores) adjust the run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QN_ASAN_BUILD_DIR:-$root/build-asan}
jobs=${QN_ASAN_JOBS:-$(nproc)}
# Every finding ends the process that makes it, so a test cannot pass over one.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$build_dir" -j "$jobs"

# The helper and the other programs the tests start inherit these settings.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp
# Instrumented code runs a few times slower: the time-out is wider than the normal run's.
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 1200 "$@"
