#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with Clang (AddressSanitizer and UndefinedBehaviorSanitizer,
# -O1, little debug info) into build-fuzz/, makes each harness's seed corpus from the project's own
# writers and fixtures, and runs every harness for SECONDS (default 20). Exits non-zero when any
# harness finds a fault; the input that shows it is kept in build-fuzz/crashes/.
#   scripts/fuzz.sh [SECONDS] [HARNESS...]   e.g. scripts/fuzz.sh 600 recording images
# CARDYX_FUZZ_BUILD_DIR names another build folder; CARDYX_JOBS the parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds=${1:-20}
shift || true
build=${CARDYX_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${CARDYX_JOBS:-$(nproc)}

# harness  max input bytes  malloc limit (MB)  dictionary
table=(
  "recording        65536   64  fuzz/recording.dict"
  "bin_stream       65536   64  -"
  "compound_file   524288  256  -"
  "formula           4096   64  fuzz/formula.dict"
  "rc_script        65536  128  fuzz/rc_script.dict"
  "images           65536  160  fuzz/images.dict"
  "channel_settings  4096   16  -"
  "model_records     4096   64  -"
  "macro_script     65536   64  fuzz/macro_script.dict"
  "workflow_script  65536   64  -"
  "trace_records     4096   64  -"
  "calibrator_record 4096   64  -"
  "settings_streams 16384   64  -"
  "document_file    65536   64  fuzz/recording.dict"
  "column_layout     4096   64  -"
)
wanted=("$@")

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCARDYX_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target cardyx_fuzzers
# Every harness writes its seeds, runs them once and exits cleanly.
ctest --test-dir "$build" -L fuzz --output-on-failure -j "$jobs"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
failed=()
for row in "${table[@]}"; do
  read -r name maxlen malloc dict <<<"$row"
  if ((${#wanted[@]})) && [[ ! " ${wanted[*]} " =~ " $name " ]]; then continue; fi
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$build/crashes"
  CARDYX_FUZZ_SEEDS="$corpus" "$build/bin/fuzz_$name"
  args=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 -malloc_limit_mb="$malloc"
        -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$build/crashes/$name-")
  if [ "$dict" != "-" ]; then args+=(-dict="$dict"); fi
  echo "fuzz: $name for ${seconds} s"
  if ! "$build/bin/fuzz_$name" "${args[@]}" "$corpus" >"$build/$name.log" 2>&1; then
    failed+=("$name")
    tail -n 40 "$build/$name.log"
  fi
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' \
    "$build/$name.log" | tr '\n' ' ' || true
  echo "corpus $(ls "$corpus" | wc -l) inputs"
done
if ((${#failed[@]})); then
  echo "fuzz: faults found by ${failed[*]} (inputs in $build/crashes/)" >&2
  exit 1
fi
