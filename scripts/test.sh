#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test. Exits non-zero on any failure.
#   scripts/test.sh [CTEST ARGS...]             the normal build (build/, RelWithDebInfo, warnings
#                                               as errors) and the whole ctest
#   scripts/test.sh --sanitize [CTEST ARGS...]  the same tests built with AddressSanitizer and
#                                               UndefinedBehaviorSanitizer in build-sanitize/
#                                               (-O1, little debug info; warnings are not
#                                               errors: GCC's object-size warnings misfire on
#                                               instrumented code), each test program run whole
#                                               in one process; any finding fails
# CARDYX_BUILD_DIR names another build folder; CARDYX_JOBS the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=${CARDYX_JOBS:-$(nproc)}

if [ "${1:-}" = "--sanitize" ]; then
  shift
  build=${CARDYX_BUILD_DIR:-build-sanitize}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DCARDYX_WERROR=OFF -DCARDYX_SANITIZE=ON -DCARDYX_TESTS_PER_PROGRAM=ON >/dev/null
  supp="$PWD/cmake/sanitizers"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
else
  build=${CARDYX_BUILD_DIR:-build}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDYX_WERROR=ON >/dev/null
fi
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
