#!/usr/bin/env bash
# Installs what building, running and testing need. Idempotent: installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libboost1.81-dev nlohmann-json3-dev libsodium-dev libcurl4-openssl-dev libssl-dev
  libbrotli-dev libicu-dev libarchive-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libkeybinder-3.0-dev libdbusmenu-glib-dev libx11-dev libxext-dev libxres-dev
  xvfb xauth dbus dbus-x11 xdotool x11-utils openbox webkit2gtk-driver minisign
  nodejs npm chromium
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# nodejs and npm may come from outside Debian's packages on some machines: only install them when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  as_root=()
  [[ $(id -u) == 0 ]] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! grep -q 'define BOOST_LIB_VERSION "1_81"' /usr/include/boost/version.hpp 2>/dev/null; then
  echo "setup: Boost 1.81 headers are required in /usr/include/boost (another Boost version is installed);" >&2
  echo "setup: remove libboost-dev / libasio-dev and install libboost1.81-dev" >&2
  exit 1
fi

here=$(cd "$(dirname "$0")/.." && pwd)
if [[ -f $here/web/package-lock.json ]]; then
  stamp=$here/web/node_modules/.installed-lock
  if [[ ! -f $stamp ]] || ! cmp -s "$here/web/package-lock.json" "$stamp"; then
    (cd "$here/web" && npm ci --no-audit --no-fund)
    cp "$here/web/package-lock.json" "$stamp"
  fi
fi
