#!/usr/bin/env bash
# Runs every test program of a build whole, in shards: each shard (GoogleTest's GTEST_TOTAL_SHARDS
# and GTEST_SHARD_INDEX) runs its cases one after another in one process, once in the program's
# own order and once shuffled with each seed, and the shards run in parallel. A case that passes
# alone but fails after another has left something behind (the environment, the working folder, a
# file, a global, a signal's handling) is found here when the two share a shard. Exits non-zero
# when any run fails, naming the program, the shard, the seed and the cases, and printing the
# first failures of each failed run with their messages.
#   scripts/whole-programs.sh BUILD_DIR JOBS [SEEDS] [PROGRAM...]
# SEEDS: a comma-separated list (default 1,2,3); JOBS runs at a time, the largest programs' shards
# first. PROGRAMs: these programs instead of BUILD_DIR/bin/*_tests.
# CARDYX_SHARD_CASES: about how many cases a shard runs (default 20, as the sanitizer run's
# shards). The logs of failed runs stay in BUILD_DIR/whole-programs/; the ten longest cases of
# the passed runs are listed at the end.
set -uo pipefail
build=$1
jobs=$2
seeds=${3:-1,2,3}
shift $(($# < 3 ? $# : 3))
per_shard=${CARDYX_SHARD_CASES:-20}
logs="$build/whole-programs"
rm -rf "$logs"
mkdir -p "$logs"

# One run: PROGRAM, SEED (0: the program's own order), SHARD and SHARDS. Prints one line.
run() {
  local program=$1 seed=$2 shard=$3 shards=$4 logs=$5
  local name log start status
  name=$(basename "$program")
  log="$logs/$name.shard$shard-of-$shards.seed$seed.log"
  start=$SECONDS
  # Each run has a temporary folder of its own: the same shard runs in its own order and shuffled
  # at once, and a case that names a fixed file in the temporary folder would otherwise meet
  # itself in the other process.
  local tmp
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/whole-programs-XXXXXX")
  if [ "$seed" = 0 ]; then
    TMPDIR=$tmp TEST_TMPDIR=$tmp GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
      "$program" >"$log" 2>&1
  else
    TMPDIR=$tmp TEST_TMPDIR=$tmp GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
      "$program" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1
  fi
  status=$?
  rm -rf "$tmp"
  sed -nE "s/^\[       OK \] (.*) \(([0-9]+) ms\)\$/\2 \1 (seed $seed)/p" "$log" >"$log.times"
  local what="$name shard $shard of $shards seed $seed"
  if [ "$status" -eq 0 ]; then
    echo "passed  $what ($((SECONDS - start)) s)"
    rm -f "$log"
  else
    local failed
    failed=$(sed -nE 's/^\[  FAILED  \] ([^ ,]+\.[^ ,]+).*/\1/p' "$log" | sort -u | tr '\n' ' ')
    echo "FAILED  $what (exit $status, $((SECONDS - start)) s): ${failed:-no case named: see $log}"
  fi
}
export -f run

programs=("$@")
if ((${#programs[@]} == 0)); then
  for program in "$build"/bin/*_tests; do
    [ -x "$program" ] && programs+=("$program")
  done
fi
if ((${#programs[@]} == 0)); then
  echo "whole-programs: no test programs in $build/bin" >&2
  exit 2
fi
for program in "${programs[@]}"; do
  if [ ! -x "$program" ] || [ -d "$program" ]; then
    echo "whole-programs: $program is not a program" >&2
    exit 2
  fi
done
# The largest programs first (host_tests, views_tests...), found by their size.
mapfile -t programs < <(ls -S "${programs[@]}")
runs=0
list=$(for program in "${programs[@]}"; do
  cases=$("$program" --gtest_list_tests 2>/dev/null | grep -c '^  ')
  if [ "$cases" -eq 0 ]; then
    echo "whole-programs: $program lists no case" >&2
    echo "$program 0 0 1"
    continue
  fi
  shards=$(((cases + per_shard - 1) / per_shard))
  for ((shard = 0; shard < shards; ++shard)); do
    for seed in 0 ${seeds//,/ }; do echo "$program $seed $shard $shards"; done
  done
done)
runs=$(wc -l <<<"$list")
start=$SECONDS
results=$(xargs -P "$jobs" -L 1 bash -c 'run "$0" "$1" "$2" "$3" "'"$logs"'"' <<<"$list")
echo "$results" | sort -k2,2 -k4,4n -k8,8n
failures=$(grep -c '^FAILED' <<<"$results")
echo "whole-programs: ${#programs[@]} programs, $runs runs (shards of about $per_shard cases, seeds 0 (own order) and $seeds) in $((SECONDS - start)) s: $failures failed"
echo "whole-programs: the ten longest cases"
cat "$logs"/*.times 2>/dev/null | sort -rn |
  awk 'NR <= 10 { ms = $1; $1 = ""; printf "  %8.1f s %s\n", ms / 1000, $0 }'
rm -f "$logs"/*.times
if [ "$failures" -ne 0 ]; then
  # The first failures of each failed run with their messages, so that a failure in CI explains
  # itself without its log.
  for log in "$logs"/*.log; do
    [ -f "$log" ] || continue
    echo "whole-programs: $(basename "$log" .log), its first failures:"
    awk '/^\[ RUN      \]/ { buf = $0 "\n"; next }
         /^\[  FAILED  \] .*\([0-9]+ ms\)$/ { printf "%s%s\n", buf, $0; if (++n == 3) exit; buf = ""; next }
         { if (length(buf) < 4000) buf = buf $0 "\n" }
         END { if (n == 0) { print "  (no failed case: the last lines)"; } }' "$log"
    if ! grep -q '^\[  FAILED  \] .*([0-9]* ms)$' "$log"; then tail -20 "$log"; fi
  done
fi
[ "$failures" -eq 0 ]
