# Shared by install.sh, uninstall.sh and package.sh (sourced): where a per-user install lives and
# how one version folder is put together from a build folder.
#
#   $data/tumblora-app/versions/<version>/   tumblora (the program), engine/tumblora, resources/
#   $data/tumblora-app/current               symlink to versions/<version>
#   ~/.local/bin/tumblora                    symlink to $data/tumblora-app/current/tumblora
#   $data/applications/dev.quorvane.tumblora.desktop
#   $data/icons/hicolor/<n>x<n>/apps/dev.quorvane.tumblora.png
#
# $data is $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. The profile folder
# ($data/Tumblora) belongs to the program and is never touched here.

app_id=dev.quorvane.tumblora
icon_sizes=(16 24 32 48 64 128 256)

fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

[[ ${HOME:-} == /* ]] || fail "HOME is not set to an absolute path"
data_home=$HOME/.local/share
[[ ${XDG_DATA_HOME:-} == /* ]] && data_home=$XDG_DATA_HOME
config_home=$HOME/.config
[[ ${XDG_CONFIG_HOME:-} == /* ]] && config_home=$XDG_CONFIG_HOME

install_root=$data_home/tumblora-app
launcher=$HOME/.local/bin/tumblora
desktop_entry=$data_home/applications/$app_id.desktop
icon_theme=$data_home/icons/hicolor
login_entry=$config_home/autostart/tumblora.desktop

# A cache entry of the build folder's CMakeCache.txt.
cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" | head -n 1
}

# The version to install or package: $VERSION, else the build's project version.
build_version() {
  local version=${VERSION:-$(cache_value "$1" CMAKE_PROJECT_VERSION)}
  [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]+)?$ ]] ||
    fail "not a version: '$version'"
  echo "$version"
}

# Puts one version folder together at $2 (which must not exist) from build folder $1: the program
# ($PROGRAM, else the build's tumblora) without debugging sections, the stand-in engine in the
# engine's place, and the resources.
stage_version() {
  local build=$1 folder=$2
  local program=${PROGRAM:-$build/tumblora}
  [[ -x $program ]] || fail "$program was not built"
  [[ -x $build/engine/tumblora ]] || fail "$build/engine/tumblora was not built"
  mkdir -p "$folder/engine"
  install -m 0755 "$program" "$folder/tumblora"
  install -m 0755 "$build/engine/tumblora" "$folder/engine/tumblora"
  cp -R "$build/resources" "$folder/resources"
  chmod -R u=rwX,go=rX "$folder/resources"
  local file
  for file in "$folder/tumblora" "$folder/engine/tumblora"; do
    if command -v strip >/dev/null && [[ $(head -c 4 "$file") == $'\x7fELF' ]]; then
      strip --strip-debug "$file"
    fi
  done
}
