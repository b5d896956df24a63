#!/usr/bin/env bash
# The shard runs find a case that leaves state behind for a later case of its shard, and pass the
# same program when nothing is left behind:
#   shards_test.sh SOURCE_DIR SHARD_PROBE WORK_DIR
set -uo pipefail
source_dir=$1
probe=$2
work=$3
rm -rf "$work"
mkdir -p "$work/bin"
failures=0
fail() {
  echo "shards_test: $*" >&2
  failures=$((failures + 1))
}

# scripts/whole-programs.sh: twelve cases in shards of about four (three shards); the first shard
# holds the planting case and later cases, so its run in the program's own order fails, naming a
# later case and printing its failure.
out=$(CARDYX_SHARD_PROBE_PLANT=1 CARDYX_SHARD_CASES=4 \
  "$source_dir/scripts/whole-programs.sh" "$work" 2 1 "$probe" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "a planted leftover passed the shard runs: $out"
grep -q '^FAILED  shard_probe shard 0 of 3 seed 0 .*Each/ALaterCase.FindsNothingLeft/' <<<"$out" ||
  fail "the failed shard is not named with its case: $out"
grep -q 'CARDYX_SHARD_PROBE_LEFT\|getenv(kLeft)' <<<"$out" ||
  fail "the failure's message is not printed: $out"
grep -q '^passed  shard_probe shard 1 of 3 seed 0' <<<"$out" ||
  fail "a shard without the planting case did not pass: $out"
out=$(CARDYX_SHARD_CASES=4 "$source_dir/scripts/whole-programs.sh" "$work" 2 1 "$probe" 2>&1) ||
  fail "nothing planted, the shard runs failed: $out"
grep -q '3 shards\|in [0-9]* s: 0 failed' <<<"$out" || fail "the runs are not counted: $out"

# cmake/run_test_program.sh (the sanitizer run's ctest tests): the planted shard fails, and the
# case is said to pass alone.
out=$(CARDYX_SHARD_PROBE_PLANT=1 GTEST_TOTAL_SHARDS=3 GTEST_SHARD_INDEX=0 \
  "$source_dir/cmake/run_test_program.sh" "$probe" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "run_test_program.sh passed a planted leftover: $out"
grep -q 'FindsNothingLeft/[0-9]* fails only after the cases run before it (it passes alone)' <<<"$out" ||
  fail "run_test_program.sh does not say the case passes alone: $out"
out=$(CARDYX_SHARD_PROBE_PLANT=1 GTEST_TOTAL_SHARDS=3 GTEST_SHARD_INDEX=1 \
  "$source_dir/cmake/run_test_program.sh" "$probe" 2>&1) ||
  fail "run_test_program.sh failed a shard without the planting case: $out"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "shards_test: passed"
