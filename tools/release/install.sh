#!/usr/bin/env bash
# `make install`: installs the program from a build folder for the current user, without root, in
# the layout the program updates itself in (see layout.sh). Installing the same version again
# replaces it; other installed versions stay until the program's next start cleans them up.
# VERSION and PROGRAM override the build's version and program (the update test installs a test
# build under two versions).
set -euo pipefail
source "$(dirname "$0")/layout.sh"

build=$(cd "${1:?usage: install.sh <build folder>}" && pwd)
version=$(build_version "$build")
[[ -x $build/tools/tumblora-icons ]] || fail "$build/tools/tumblora-icons was not built"
if [[ -e $launcher || -L $launcher ]] && [[ $(readlink "$launcher" || true) != "$install_root/current/tumblora" ]]; then
  fail "$launcher exists and is not this program's launcher; remove it first"
fi

# The Exec value of a desktop entry for one program path: quoted when it holds a reserved
# character, with the quoting's and the string value's escapes.
exec_value() {
  local path=$1
  [[ $path =~ [[:cntrl:]] ]] && fail "the path $path holds a control character"
  path=${path//%/%%}
  if [[ $path =~ [[:space:]\"\'\\\>\<~\|\&\;\$\*\?#\(\)\`] ]]; then
    path=${path//\\/\\\\}
    path=${path//\"/\\\"}
    path=${path//\`/\\\`}
    path=${path//\$/\\\$}
    path="\"$path\""
  fi
  echo "${path//\\/\\\\}"
}

mkdir -p "$install_root/versions"
# The program's start-up clean-up removes unfinished folders and links and versions that
# "current" does not name: it skips its work while this lock is held, and an update waits for it.
exec {lock}>"$install_root/.lock"
flock "$lock"
incoming=$(mktemp -d "$install_root/versions/.incoming-XXXXXXXX")
trap 'rm -rf "$incoming"' EXIT
rmdir "$incoming"
stage_version "$build" "$incoming"
rm -rf "${install_root:?}/versions/$version"
mv -T "$incoming" "$install_root/versions/$version"
ln -sfn "versions/$version" "$install_root/.current-install"
mv -T "$install_root/.current-install" "$install_root/current"
flock --unlock "$lock"

mkdir -p "$(dirname "$launcher")"
ln -sfn "$install_root/current/tumblora" "$launcher"

"$build/tools/tumblora-icons" "$icon_theme" "$app_id"

mkdir -p "$(dirname "$desktop_entry")"
cat >"$desktop_entry.tmp" <<ENTRY
[Desktop Entry]
Type=Application
Version=1.0
Name=Tumblora
Exec=$(exec_value "$launcher")
Icon=$app_id
Terminal=false
Categories=Game;
StartupWMClass=Tumblora
ENTRY
mv -f "$desktop_entry.tmp" "$desktop_entry"

echo "Installed Tumblora $version in $install_root; start it with $launcher"
