#!/usr/bin/env bash
# The preview and settings pictures of recordings of one-sample records: `vireonix render --what
# preview` and `--what settings` at 1, 1,000 and 20,000 records (or the counts given), each run
# timed by /usr/bin/time (wall, user + system CPU, peak memory). The records hold a pressure and a
# volume sample each, so the cost is the records' own: the pictures' time should grow linearly.
#   bench/render_records/run.sh [BUILD_DIR] [COUNT...]
set -euo pipefail
build=${1:-build}
shift || true
counts=("$@")
((${#counts[@]})) || counts=(1 1000 20000)
vireonix="$build/bin/vireonix"
[ -x "$vireonix" ] || { echo "run.sh: no $vireonix (build first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'records\twhat\twall s\tcpu s\tpeak MB\n'
for n in "${counts[@]}"; do
  recording="$work/records-$n.txt"
  awk -v n="$n" 'BEGIN {
    print "Time [s]\tPressure [mmHg]\tVolume [uL]"
    for (r = 0; r < n; ++r) { if (r) print "#record"; printf "0\t%d\t%d\n", 10 + r % 7, 20 + r % 5 }
  }' > "$recording"
  for what in preview settings; do
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" \
      "$vireonix" render "$recording" --what "$what" --out "$work/out" >/dev/null 2>"$work/err" || {
      echo "run.sh: render of $n records failed: $(tail -1 "$work/err")" >&2
      exit 1
    }
    awk -v n="$n" -v what="$what" '{ printf "%s\t%s\t%s\t%.2f\t%.1f\n", n, what, $1, $2 + $3, $4 / 1024 }' \
      "$work/time"
  done
done
