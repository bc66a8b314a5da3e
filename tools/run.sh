#!/usr/bin/env bash
# Starts the application from a build folder with the stand-in engine beside it.
set -euo pipefail
build_dir=$1
if [[ ! -x $build_dir/tumblora ]]; then
  echo "run: $build_dir/tumblora was not built" >&2
  exit 1
fi
export TUMBLORA_GODOT=${TUMBLORA_GODOT:-$(cd "$build_dir" && pwd)/engine/tumblora}
exec "$build_dir/tumblora" "$@"
