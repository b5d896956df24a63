#!/usr/bin/env bash
# compare.sh — `vireonix analyze` side by side with the same job as a numpy/scipy script
# (numpy_job.py) on two 10-minute 2 kHz recordings with ECG (pvgen, written once into the scratch
# folder): one with a preload reduction, one in a steady state (no preload reduction, so the
# loops' end-systolic corners lie together). For each: wall and CPU time (user + system) of
# each job, medians of alternating runs, the ratios, and vireonix's stages (--timings, medians).
#
#   bench/side_by_side/compare.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds bin/vireonix and bin/pvgen (default: build); RUNS alternating runs of each
# (default 5). CARDYX_BENCH_SCRATCH names the scratch folder (default /tmp/cardyx-bench); CPUS, when
# set, is the taskset CPU list both jobs run on (e.g. CPUS=2,3). Not part of CI: it runs only where
# python3 can import numpy and scipy (Debian: python3-numpy, python3-scipy), and says so otherwise.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
runs=${2:-5}
scratch=${CARDYX_BENCH_SCRATCH:-/tmp/cardyx-bench}
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
if ! "$python" -c 'import numpy, scipy' 2>/dev/null; then
  echo "compare.sh: skipped: $python cannot import numpy and scipy (python3-numpy, python3-scipy)"
  exit 0
fi
for tool in vireonix pvgen; do
  [ -x "$build/bin/$tool" ] || { echo "compare.sh: $build/bin/$tool is not built" >&2; exit 1; }
done
mkdir -p "$scratch"
# write NAME [PVGEN OPTIONS]: the recording $scratch/NAME.txt, written once.
write() {
  local name=$1
  shift
  if [ ! -f "$scratch/$name.txt" ]; then
    "$build/bin/pvgen" --duration 600 --rate 2000 "$@" "$scratch/$name.tmp" "$scratch/${name}_truth.txt"
    mv "$scratch/$name.tmp" "$scratch/$name.txt"
  fi
}
write ten_minutes_2khz
write ten_minutes_2khz_steady --steady
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

# Runs a command with its output into $scratch/stdout; prints "wall cpu" in seconds.
measure() {
  local TIMEFORMAT='%R %U %S'
  local t
  t=$( { time "$@" >"$scratch/stdout" 2>&1; } 2>&1 )
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$t"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

imports=$(measure "$python" -c 'import numpy, scipy.optimize, scipy.signal' | awk '{ print $1 }')
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); CPUs: ${CPUS:-any}; runs: $runs of each job, alternating"
echo "(importing numpy and scipy alone: $imports s wall)"
# compare NAME: the alternating runs on $scratch/NAME.txt and their table.
compare() {
  local recording=$scratch/$1.txt
  local tool_wall=() tool_cpu=() script_wall=() script_cpu=() stages=()
  local i w c
  for ((i = 0; i < runs; i++)); do
    read -r w c < <(measure "${pin[@]}" "$build/bin/vireonix" analyze "$recording" --timings \
      --out "$scratch/out_vireonix")
    tool_wall+=("$w") tool_cpu+=("$c")
    stages+=("$(grep '^Stages:' "$scratch/stdout")")
    read -r w c < <(measure "${pin[@]}" "$python" "$here/numpy_job.py" "$recording" "$scratch/out_numpy")
    script_wall+=("$w") script_cpu+=("$c")
  done
  local tw tc sw sc loops script_loops stage line
  tw=$(printf '%s\n' "${tool_wall[@]}" | median) tc=$(printf '%s\n' "${tool_cpu[@]}" | median)
  sw=$(printf '%s\n' "${script_wall[@]}" | median) sc=$(printf '%s\n' "${script_cpu[@]}" | median)
  loops=$(($(wc -l <"$scratch/out_vireonix/loops.tsv") - 1))
  script_loops=$(($(wc -l <"$scratch/out_numpy/loops.tsv") - 1))
  echo
  echo "recording: $recording ($(du -m "$recording" | cut -f1) MB; loops: vireonix $loops, script $script_loops)"
  printf '%-22s %8s %8s\n' "" "wall s" "CPU s"
  printf '%-22s %8s %8s\n' "vireonix analyze" "$tw" "$tc"
  printf '%-22s %8s %8s\n' "numpy/scipy script" "$sw" "$sc"
  awk -v tw="$tw" -v tc="$tc" -v sw="$sw" -v sc="$sc" \
    'BEGIN { printf "%-22s %7.1fx %7.1fx\n", "script / vireonix", sw / tw, sc / tc }'
  # "Stages: read 0.083 s, analyse 0.059 s, relations 0.063 s, write 0.011 s": each stage's median.
  line="vireonix stages (medians):"
  for stage in read analyse relations write; do
    line+=" $stage $(printf '%s\n' "${stages[@]}" | sed -n "s/.* $stage \([0-9.]*\) s.*/\1/p" | median) s"
  done
  echo "$line"
}
compare ten_minutes_2khz
compare ten_minutes_2khz_steady
