#!/usr/bin/env bash
# Runs a GoogleTest program whole, in one process, or the shard of it that GTEST_TOTAL_SHARDS and
# GTEST_SHARD_INDEX name (ctest's tests for a program when CARDYX_TESTS_PER_PROGRAM is on: the
# sanitizer run). Passes when the program passes: every case holds in one process, after whatever
# the cases before it did. A sanitizer finding or a crash is named as such; a case that fails an
# expectation is run again alone only to say whether it fails alone too or only after the others
# (state one of them leaves behind), and fails the run either way.
# With CARDYX_CASE_TIMES naming a file, each passed case's line with its time ("[       OK ] Suite.Case
# (12 ms)") is appended to it, for the list of the longest cases.
#   run_test_program.sh PROGRAM [ARGS...]
set -uo pipefail
program=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$program" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ -n "${CARDYX_CASE_TIMES:-}" ]; then
  grep -E '^\[       OK \] .* \([0-9]+ ms\)$' "$log" >>"$CARDYX_CASE_TIMES" || true
fi
if [ "$status" -eq 0 ]; then exit 0; fi
if grep -qE '^(==[0-9]+==ERROR: |SUMMARY: (Address|Undefined|Leak)Sanitizer)|runtime error: ' "$log"; then
  echo "run_test_program: a sanitizer finding (above)" >&2
  exit 1
fi
if ! grep -qE '^\[==========\] [0-9]+ tests? from .* ran\.' "$log"; then
  echo "run_test_program: the program ended with $status before it finished its cases" >&2
  exit 1
fi
mapfile -t failed < <(sed -nE 's/^\[  FAILED  \] ([^ ,]+\.[^ ,]+).*/\1/p' "$log" | sort -u)
if ((${#failed[@]} == 0)); then
  echo "run_test_program: the program ended with $status and no failed case" >&2
  exit 1
fi
for case in "${failed[@]}"; do
  if env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX "$program" "$@" --gtest_filter="$case" >/dev/null 2>&1; then
    echo "run_test_program: $case fails only after the cases run before it (it passes alone)" >&2
  else
    echo "run_test_program: $case fails alone too" >&2
  fi
done
exit 1
