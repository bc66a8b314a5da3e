#!/usr/bin/env bash
# Runs every measurement program of one build folder, one after the other, and fails when any of
# them misses its target (or cannot run). The ones that show windows run under a virtual X server
# of their own, so nothing else on the display disturbs them.
set -uo pipefail
build_dir=${1:-build}
bench_dir=$build_dir/bench
plain=(content_verify content_download content_library_load engine_round_trip)
windows=(startup page_round_trip memory_idle)
failed=()

run() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    failed+=("$name")
  fi
  echo
}

for name in "${plain[@]}"; do
  run "$name" "$bench_dir/$name"
done
for name in "${windows[@]}"; do
  if [[ ! -x $bench_dir/$name ]]; then
    echo "== $name: not built (a build without the desktop parts)"
    continue
  fi
  run "$name" xvfb-run -a -s "-screen 0 1920x1080x24" "$bench_dir/$name"
done

if ((${#failed[@]})); then
  echo "missed or failed: ${failed[*]}"
  exit 1
fi
echo "every measurement met its target"
