#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test. Exits non-zero on any failure.
#   scripts/test.sh [CTEST ARGS...]             the normal build (build/, RelWithDebInfo, warnings
#                                               as errors; the test programs' own sources at -O1)
#                                               and the whole ctest
#   scripts/test.sh --sanitize [CTEST ARGS...]  the same tests built with Clang, AddressSanitizer
#                                               and UndefinedBehaviorSanitizer in build-sanitize/
#                                               (-O1 or CARDYX_SANITIZE_OPT, the test sources
#                                               -O0, little debug info; warnings are not errors:
#                                               the normal build checks them), each test
#                                               program run whole in shards of about 10 cases
#                                               (CARDYX_SHARD_CASES), each shard in one process
#                                               (ctest runs the shards in parallel: under the
#                                               sanitizers a case costs several times its normal
#                                               time); any finding fails. The same build
#                                               holds the fuzz harnesses (scripts/fuzz.sh).
#   scripts/test.sh --shuffle [SEEDS]         the normal build, then every test program run whole
#                                               in the same shards instead of the ctest: in its own
#                                               order and shuffled with each seed (a comma-separated
#                                               list, default 1,2,3), so that a case that changes
#                                               another (the environment, the working folder, a
#                                               file, a global) is found (scripts/whole-programs.sh)
# CARDYX_BUILD_DIR names another build folder; CARDYX_JOBS the parallel jobs (default: every core);
# CARDYX_BUILD_TARGET builds that target instead of all; CARDYX_DEBUG_INFO the debug info of the
# normal build (default -g; CI gives -g1, line tables only: enough for a backtrace, and a third
# cheaper to compile).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=${CARDYX_JOBS:-$(nproc)}

shuffle=
if [ "${1:-}" = "--shuffle" ]; then
  shift
  shuffle=1,2,3
  if [[ "${1:-}" =~ ^[0-9]+(,[0-9]+)*$ ]]; then
    shuffle=$1
    shift
  fi
fi

if [ -z "$shuffle" ] && [ "${1:-}" = "--sanitize" ]; then
  shift
  build=${CARDYX_BUILD_DIR:-build-sanitize}
  # CARDYX_SANITIZE_OPT: the libraries' optimisation here (-O1; -O0 compiles in about two thirds
  # of the time and runs slower: CI takes it on two processors, where it only fuzzes).
  opt=${CARDYX_SANITIZE_OPT:--O1}
  # Clang, instrumented for libFuzzer as well: the harnesses of fuzz/ are built here too and
  # scripts/fuzz.sh runs them, so the instrumented libraries are compiled once for both. The test
  # programs' own sources at -O0 and without the fuzzer's coverage: half the compile time of -O1,
  # and the sanitizers check at least as much there.
  # A folder configured with another compiler (an older script's GCC build) starts afresh.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="$opt -g1" -DCMAKE_CXX_FLAGS_DEBUG="$opt -g1" \
    -DCARDYX_TEST_COMPILE_OPTIONS="-O0;-fno-sanitize=fuzzer-no-link" \
    -DCARDYX_WERROR=OFF -DCARDYX_FUZZ=ON -DCARDYX_TESTS_PER_PROGRAM=ON \
    -DCARDYX_SHARD_CASES="${CARDYX_SHARD_CASES:-10}" >/dev/null
  supp="$PWD/cmake/sanitizers"
  # intercept_tls_get_addr=0: the runtime's own record of the thread-local blocks of loaded
  # modules (the module and its libraries) can mistake a block for an old glibc's layout,
  # depending on where the block happens to lie, and hand the leak check a range that is not
  # memory: its tracer then crashes at the process's exit ("Tracer caught signal 11"), at random.
  # Those blocks are heap blocks reachable from each thread's own storage: the leak check still
  # scans them.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1:intercept_tls_get_addr=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
else
  build=${CARDYX_BUILD_DIR:-build}
  debug=${CARDYX_DEBUG_INFO:--g}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDYX_WERROR=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $debug -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug -DNDEBUG" -DCARDYX_TEST_COMPILE_OPTIONS=-O1 >/dev/null
fi
cmake --build "$build" -j "$jobs" ${CARDYX_BUILD_TARGET:+--target "$CARDYX_BUILD_TARGET"}
if [ -n "$shuffle" ]; then
  exec scripts/whole-programs.sh "$build" "$jobs" "$shuffle"
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
