#!/usr/bin/env bash
# `make package`: the release files of one build, in the output folder:
#   tumblora-<version>-linux-<arch>.tar.gz           the update package: a gzip tar of one version folder
#   tumblora-<version>-linux-<arch>.tar.gz.minisig   its signature; the trusted comment names the file
#                                                    and the version, so neither can be swapped
#   linux-<arch>.json                                the manifest the update server answers
# Signed with the secret key at the given path (made by `tumblora-sign generate`, or an unencrypted
# minisign key); the key never enters the repository. The package's address is <url base>/<file>.
# VERSION and PROGRAM override the build's version and program (tests only).
set -euo pipefail
source "$(dirname "$0")/layout.sh"

usage="usage: package.sh <build folder> <secret key file> <output folder> [<package url base>]"
build=$(cd "${1:?$usage}" && pwd)
secret_key=${2:?$usage}
output=${3:?$usage}
[[ -n $secret_key ]] || fail "$usage"
[[ -f $secret_key ]] || fail "no secret key at $secret_key (make one with $build/tools/tumblora-sign generate)"
url_base=${4:-$(cache_value "$build" TUMBLORA_UPDATE_HOST)/tumblora/packages}
url_base=${url_base%/}
version=$(build_version "$build")
arch=$(uname -m)
file=tumblora-$version-linux-$arch.tar.gz
sign=$build/tools/tumblora-sign
[[ -x $sign ]] || fail "$sign was not built"

public_key=$("$sign" public-key "$secret_key")
if [[ -z ${PROGRAM:-} && $public_key != "$(cache_value "$build" TUMBLORA_UPDATE_PUBKEY_SETTING)" ]]; then
  echo "package.sh: warning: this build's update key (UPDATE_PUBKEY) is not the signing key's;" \
    "set it to $public_key (or the signing key's .pub file) so the release can check its own updates" >&2
fi

mkdir -p "$output"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
stage_version "$build" "$stage/version"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-$(date +%s)}" \
  -C "$stage/version" -cf - . | gzip -n >"$output/$file.tmp"
mv -f "$output/$file.tmp" "$output/$file"
rm -f "$output/$file.minisig"
"$sign" sign "$secret_key" "$output/$file" "timestamp:$(date +%s)	file:$file	version:$version"
"$sign" verify "$public_key" "$output/$file" "$output/$file.minisig" >/dev/null
"$sign" manifest "$version" "$url_base/$file" "$output/$file.minisig" "${NOTES:-}" \
  >"$output/linux-$arch.json"
echo "Packaged Tumblora $version in $output: $file, $file.minisig, linux-$arch.json"
