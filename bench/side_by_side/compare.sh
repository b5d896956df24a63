#!/usr/bin/env bash
# compare.sh — `vireonix analyze` side by side with the same job as a numpy/scipy script
# (numpy_job.py) on a 10-minute 2 kHz recording with ECG (pvgen, written once into the scratch
# folder): wall and CPU time (user + system) of each, medians of alternating runs, and the ratios.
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
recording=$scratch/ten_minutes_2khz.txt
if [ ! -f "$recording" ]; then
  "$build/bin/pvgen" --duration 600 --rate 2000 "$scratch/ten.tmp" "$scratch/ten_truth.txt"
  mv "$scratch/ten.tmp" "$recording"
fi
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

# Runs a command; prints "wall cpu" in seconds.
measure() {
  local TIMEFORMAT='%R %U %S'
  local t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$t"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

tool_wall=() tool_cpu=() script_wall=() script_cpu=()
for ((i = 0; i < runs; i++)); do
  read -r w c < <(measure "${pin[@]}" "$build/bin/vireonix" analyze "$recording" --out "$scratch/out_vireonix")
  tool_wall+=("$w") tool_cpu+=("$c")
  read -r w c < <(measure "${pin[@]}" "$python" "$here/numpy_job.py" "$recording" "$scratch/out_numpy")
  script_wall+=("$w") script_cpu+=("$c")
done
tw=$(printf '%s\n' "${tool_wall[@]}" | median) tc=$(printf '%s\n' "${tool_cpu[@]}" | median)
sw=$(printf '%s\n' "${script_wall[@]}" | median) sc=$(printf '%s\n' "${script_cpu[@]}" | median)
loops=$(($(wc -l <"$scratch/out_vireonix/loops.tsv") - 1))
script_loops=$(($(wc -l <"$scratch/out_numpy/loops.tsv") - 1))
imports=$(measure "$python" -c 'import numpy, scipy.optimize, scipy.signal' | awk '{ print $1 }')
echo "recording: $recording ($(du -m "$recording" | cut -f1) MB; loops: vireonix $loops, script $script_loops)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); CPUs: ${CPUS:-any}; runs: $runs each, alternating"
printf '%-22s %8s %8s\n' "" "wall s" "CPU s"
printf '%-22s %8s %8s\n' "vireonix analyze" "$tw" "$tc"
printf '%-22s %8s %8s   (importing numpy and scipy alone: %s s wall)\n' "numpy/scipy script" "$sw" "$sc" "$imports"
awk -v tw="$tw" -v tc="$tc" -v sw="$sw" -v sc="$sc" \
  'BEGIN { printf "%-22s %7.1fx %7.1fx\n", "script / vireonix", sw / tw, sc / tc }'
