#!/usr/bin/env bash
# Runs the CTest suite of one build folder; a second argument names labels to leave out.
# Windows need a display: without one the run gets a virtual X server.
set -euo pipefail
build_dir=$1
exclude=${2:-}
args=(--test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 600)
[[ -n $exclude ]] && args+=(-LE "$exclude")
if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest "${args[@]}"
fi
exec ctest "${args[@]}"
