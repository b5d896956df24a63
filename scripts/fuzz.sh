#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ in the instrumented build of scripts/test.sh --sanitize
# (Clang, AddressSanitizer and UndefinedBehaviorSanitizer, -O1, little debug info: build-sanitize/;
# run alone, only what the harnesses need), checks that each runs its seeds, makes each harness's
# seed corpus from the project's own writers and fixtures, and runs every harness for SECONDS
# (default 20), as many at a time as CARDYX_JOBS (default: every core). Exits non-zero when any
# harness finds a fault; the input that shows it is kept in build-sanitize/crashes/.
#   scripts/fuzz.sh [SECONDS] [HARNESS...]   e.g. scripts/fuzz.sh 600 recording images
# CARDYX_FUZZ_BUILD_DIR names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
build=${CARDYX_FUZZ_BUILD_DIR:-build-sanitize}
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
  "command_payload   4096   64  -"
  "model_records     4096   64  -"
  "macro_script     65536   64  fuzz/macro_script.dict"
  "workflow_script  65536   64  -"
  "trace_records     4096   64  -"
  "calibrator_record 4096   64  -"
  "settings_streams 16384   64  -"
  "document_file    65536   64  fuzz/recording.dict"
  "column_layout     4096   64  -"
  "commit_journal    4096   64  -"
)
wanted=("$@")

# Every harness writes its seeds, runs them once and exits cleanly (ctest -L fuzz).
CARDYX_BUILD_DIR="$build" CARDYX_BUILD_TARGET=cardyx_fuzzers scripts/test.sh --sanitize -L fuzz

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# intercept_tls_get_addr=0 as in scripts/test.sh: the leak check's tracer otherwise crashes at
# random on a misread thread-local block.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:intercept_tls_get_addr=0"
mkdir -p "$build/crashes"

# fuzz_one NAME MAXLEN MALLOC DICT: one harness's run; its log in <build>/NAME.log.
fuzz_one() {
  local name=$1 maxlen=$2 malloc=$3 dict=$4
  local corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  CARDYX_FUZZ_SEEDS="$corpus" "$build/bin/fuzz_$name"
  local args=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 -malloc_limit_mb="$malloc"
              -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$build/crashes/$name-")
  if [ "$dict" != "-" ]; then args+=(-dict="$dict"); fi
  "$build/bin/fuzz_$name" "${args[@]}" "$corpus" >"$build/$name.log" 2>&1
}

# report NAME STATUS: the harness's figures, and its log's end when it found a fault.
report() {
  local name=$1 status=$2
  if [ "$status" -ne 0 ]; then tail -n 40 "$build/$name.log"; fi
  echo "fuzz: $name $(grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' \
    "$build/$name.log" | tr '\n' ' ')corpus $(ls "$build/corpus/$name" | wc -l) inputs"
}

echo "fuzz: ${seconds} s per harness, $jobs at a time"
declare -A running=()  # pid -> harness
failed=()
# wait_one: waits for one running harness and reports it.
wait_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local name=${running[$pid]}
  unset "running[$pid]"
  report "$name" "$status"
  if [ "$status" -ne 0 ]; then failed+=("$name"); fi
}
for row in "${table[@]}"; do
  read -r name maxlen malloc dict <<<"$row"
  if ((${#wanted[@]})) && [[ ! " ${wanted[*]} " =~ " $name " ]]; then continue; fi
  while ((${#running[@]} >= jobs)); do wait_one; done
  fuzz_one "$name" "$maxlen" "$malloc" "$dict" &
  running[$!]=$name
done
while ((${#running[@]})); do wait_one; done
if ((${#failed[@]})); then
  echo "fuzz: faults found by ${failed[*]} (inputs in $build/crashes/)" >&2
  exit 1
fi
