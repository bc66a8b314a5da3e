#!/usr/bin/env bash
# `make uninstall`: removes what install.sh put in place (every installed version, the launcher,
# the desktop entry and the icons) and a login entry that starts the installed program. The
# profile folder with the user's toys and settings stays. Nothing there: nothing to do.
set -euo pipefail
source "$(dirname "$0")/layout.sh"

rm -f "$desktop_entry"
for size in "${icon_sizes[@]}"; do
  rm -f "$icon_theme/${size}x$size/apps/$app_id.png"
done
if [[ -L $launcher && $(readlink "$launcher") == "$install_root/current/tumblora" ]]; then
  rm -f "$launcher"
fi
if [[ -f $login_entry ]] && grep -qF "$install_root/" "$login_entry"; then
  rm -f "$login_entry"
fi
rm -rf "${install_root:?}"
echo "Removed Tumblora from $install_root (the profile in $data_home/Tumblora stays)"
