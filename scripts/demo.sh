#!/usr/bin/env bash
# The main job on the bundled recording: installs what is missing, builds the command and the
# module, runs `vireonix analyze` on examples/mouse_lv_preload_reduction.txt into out/demo/ and
# `vireonix plot` (out/demo/pv-loops.png), and prints the summary and the files written. The build
# is quiet (scripts/quiet-build.sh: one line, its log in build/demo-build.log, shown on failure).
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${CARDYX_BUILD_DIR:-build}
jobs=${CARDYX_JOBS:-$(nproc)}
# Only what the job needs: the command (with the host library) and the module it loads.
source scripts/quiet-build.sh
quiet_build

recording=examples/mouse_lv_preload_reduction.txt
out=out/demo
summary=$("$build/bin/vireonix" analyze "$recording" --out "$out")
"$build/bin/vireonix" plot "$recording" --out "$out" >/dev/null
echo
echo "Relations fitted over the loops ($out/relations.txt):"
grep -v '^#' "$out/relations.txt" | sed 's/^/  /'
echo
echo "Summary:"
grep -v '^Wrote ' <<<"$summary" | sed 's/^/  /'
echo
echo "Files written:"
for f in "$out/loops.tsv" "$out/relations.txt" "$out/pv-loops.png"; do
  printf '  %s (%s bytes)\n' "$f" "$(wc -c <"$f" | tr -d ' ')"
done
