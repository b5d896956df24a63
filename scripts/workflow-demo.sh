#!/usr/bin/env bash
# The guided workflow on the bundled raw-signal recording: installs what is missing, builds the
# command and the module, runs examples/mouse_lv_guided_run.workflow with `vireonix workflow` on
# examples/mouse_lv_raw_signals.txt into out/workflow/ (one picture per step, loops.tsv,
# workflow.log) and prints the parallel volume found, the loop count and the mean end-diastolic
# and end-systolic volumes and peak pressure of record 2 beside the generator's truth
# (examples/mouse_lv_raw_signals.truth.txt), then the files written. Exits non-zero on any
# failure of the build or the run. The build is quiet (scripts/quiet-build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${CARDYX_BUILD_DIR:-build}
jobs=${CARDYX_JOBS:-$(nproc)}
# Only what the run needs: the command (with the host library) and the module it loads.
source scripts/quiet-build.sh
quiet_build

recording=examples/mouse_lv_raw_signals.txt
truth=examples/mouse_lv_raw_signals.truth.txt
script=examples/mouse_lv_guided_run.workflow
out=out/workflow
written=$("$build/bin/vireonix" workflow "$recording" --script "$script" --out "$out")

# The parallel volume the saline page showed ("control 1135: Analyzed: 15.1 µL").
found_vp=$(sed -n 's/^  control 1135: Analyzed: \([^ ]*\).*/\1/p' "$out/workflow.log" | tail -n 1)
# Means of the named columns of loops.tsv (record 2) and of the truth's beats of record 2.
# (A column is named without its unit: "Ved [uL]" is Ved.)
loops=$(awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) { n = $i; sub(/ \[.*/, "", n); c[n] = i }; next }
  $c["Record"] == 2 { n++; ed += $c["Ved"]; es += $c["Ves"]; pm += $c["Pmax"] }
  END { if (n) printf "%d %.2f %.2f %.2f", n, ed / n, es / n, pm / n; else printf "0 n/a n/a n/a" }' \
  "$out/loops.tsv")
expected=$(awk -F'\t' '$1 == "Vp" { vp = $2 }
  $1 == "record" { header = 1; for (i = 1; i <= NF; i++) c[$i] = i; next }
  header && $1 == 2 { n++; ed += $c["EDV"]; es += $c["ESV"]; pm += $c["Pmax"] }
  END { printf "%s %d %.2f %.2f %.2f", vp, n, ed / n, es / n, pm / n }' "$truth")
read -r loop_count mean_ed mean_es mean_pmax <<<"$loops"
read -r truth_vp truth_count truth_ed truth_es truth_pmax <<<"$expected"

echo
echo "Guided run of $script on $recording:"
printf '  %-34s %12s %12s\n' "" "found" "truth"
printf '  %-34s %12s %12s\n' "parallel volume Vp (uL)" "${found_vp:-n/a}" "$truth_vp"
printf '  %-34s %12s %12s\n' "loops of record 2" "$loop_count" "$truth_count"
printf '  %-34s %12s %12s\n' "mean end-diastolic volume (uL)" "$mean_ed" "$truth_ed"
printf '  %-34s %12s %12s\n' "mean end-systolic volume (uL)" "$mean_es" "$truth_es"
printf '  %-34s %12s %12s\n' "mean peak pressure (mmHg)" "$mean_pmax" "$truth_pmax"
echo
echo "Files written:"
grep '^Wrote ' <<<"$written" | sed 's/^Wrote /  /; s/ (.*//'
echo "  $out/workflow.log"
