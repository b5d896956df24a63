#!/usr/bin/env bash
# Sourced by the demo scripts: builds the command and the module it loads into $build quietly.
# The whole build log goes to $build/demo-build.log; the terminal sees one line that counts the
# build's steps (when standard output is a terminal), and the end of the log when the build fails.
# Expects $build and $jobs; returns non-zero when the build fails.
quiet_build() {
  local log="$build/demo-build.log"
  mkdir -p "$build"
  : >"$log"
  echo "Building build/bin/vireonix and the module (log: $log)"
  local rc=0
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >>"$log" 2>&1 || rc=$?
  if [ "$rc" -eq 0 ]; then
    if [ -t 1 ]; then
      # Ninja's "[N/M] …" lines shown as one line that counts up.
      # (With pipefail the pipeline fails when the build does.)
      if ! cmake --build "$build" -j "$jobs" --target vireonix cardyx 2>&1 | tee -a "$log" |
        while IFS= read -r line; do
          case $line in \[*/*\]*) printf '\r  %s' "${line%%]*}]" ;; esac
        done; then
        rc=1
      fi
      printf '\r\033[K'
    else
      cmake --build "$build" -j "$jobs" --target vireonix cardyx >>"$log" 2>&1 || rc=$?
    fi
  fi
  if [ "$rc" -ne 0 ]; then
    echo "The build failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
  fi
  return "$rc"
}
