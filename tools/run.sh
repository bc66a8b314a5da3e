#!/usr/bin/env bash
# Starts the application from a build folder with the stand-in engine beside it, on the user's
# display. Extra arguments go to the program (for example --autostart).
set -euo pipefail
build_dir=$1
shift
if [[ ! -x $build_dir/tumblora ]]; then
  echo "run: $build_dir/tumblora was not built" >&2
  exit 1
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run: no display: start it from a desktop session (or under xvfb-run)" >&2
  exit 1
fi
export TUMBLORA_GODOT=${TUMBLORA_GODOT:-$(cd "$build_dir" && pwd)/engine/tumblora}
exec "$build_dir/tumblora" "$@"
