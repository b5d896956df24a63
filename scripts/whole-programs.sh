#!/usr/bin/env bash
# Runs every test program of a build whole, each in one process: once in its own order and once
# shuffled with each seed. A case that passes alone but fails after another has been left
# something by it (the environment, the working folder, a file, a global, a signal's handling);
# this run finds it. Exits non-zero when any run fails, naming the program, the seed and the cases.
#   scripts/whole-programs.sh BUILD_DIR JOBS [SEEDS]
# SEEDS: a comma-separated list (default 1,2,3); JOBS programs run at a time, longest first.
# The logs of failed runs stay in BUILD_DIR/whole-programs/.
set -uo pipefail
build=$1
jobs=$2
seeds=${3:-1,2,3}
logs="$build/whole-programs"
rm -rf "$logs"
mkdir -p "$logs"

# One run: PROGRAM and SEED (0: the program's own order). Prints one line.
run() {
  local program=$1 seed=$2 logs=$3
  local name log start status
  name=$(basename "$program")
  log="$logs/$name.seed$seed.log"
  start=$SECONDS
  if [ "$seed" = 0 ]; then
    "$program" >"$log" 2>&1
  else
    "$program" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1
  fi
  status=$?
  if [ "$status" -eq 0 ]; then
    echo "passed  $name seed $seed ($((SECONDS - start)) s)"
    rm -f "$log"
  else
    local failed
    failed=$(sed -nE 's/^\[  FAILED  \] ([^ ,]+\.[^ ,]+).*/\1/p' "$log" | sort -u | tr '\n' ' ')
    echo "FAILED  $name seed $seed (exit $status): ${failed:-no case named: see $log}"
  fi
}
export -f run

programs=()
for program in "$build"/bin/*_tests; do
  [ -x "$program" ] && programs+=("$program")
done
if ((${#programs[@]} == 0)); then
  echo "whole-programs: no test programs in $build/bin" >&2
  exit 2
fi
# Longest first (host_tests, views_tests...): the biggest programs, found by their size.
mapfile -t programs < <(ls -S "${programs[@]}")
results=$(for program in "${programs[@]}"; do
  for seed in 0 ${seeds//,/ }; do echo "$program $seed"; done
done | xargs -P "$jobs" -L 1 bash -c 'run "$0" "$1" "'"$logs"'"')
echo "$results" | sort -k2
failures=$(grep -c '^FAILED' <<<"$results")
echo "whole-programs: ${#programs[@]} programs, seeds 0 (own order) and $seeds: $failures failed run(s)"
[ "$failures" -eq 0 ]
