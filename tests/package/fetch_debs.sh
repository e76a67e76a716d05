#!/usr/bin/env bash
# Downloads from the Debian mirror every package the package test's Debian 12 root
# needs (its base, the test desktop, and what apt pulls in for the Quillmark package)
# into the test's package cache, so the test itself runs offline. Part of set-up:
# scripts/setup.sh runs it as root. Skips the download when the binary's libraries
# and the test desktop are what the cache was last filled for (--force: fetch anyway).
#
# Environment: QUILLMARK_BUILD (build folder, default build/), QUILLMARK_PACKAGE_CACHE,
# QUILLMARK_DEBIAN_MIRROR (default http://deb.debian.org).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLMARK_BUILD:-$repo/build}
mirror=${QUILLMARK_DEBIAN_MIRROR:-http://deb.debian.org}
# shellcheck source=common.sh
. "$repo/tests/package/common.sh"

[ "$(id -u)" -eq 0 ] || { echo "fetch_debs: needs root (apt)" >&2; exit 1; }
mkdir -p "$package_cache"
stamp=$package_cache/fetched.key
want=$( (echo "$suite $mirror ${desktop_tools[*]}"; readelf -d "$build/quillmark" | grep NEEDED | sort;
  sed -n '/^fetch() {$/,/^}$/p' "$0") | sha256sum | cut -d' ' -f1)
if [ "${1:-}" != --force ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then
  exit 0
fi

scratch=$(mktemp -d /tmp/quillmark-fetch.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

fetch() {
  # An apt of its own that knows only Debian 12 and believes nothing is installed:
  # what it downloads for the whole set is what the empty root will ask for.
  mkdir -p "$scratch/lists/partial" "$scratch/cache" "$scratch/sources.list.d" "$scratch/preferences.d"
  : > "$scratch/status"
  cat > "$scratch/sources.list" <<SOURCES
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror/debian $suite main
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror/debian $suite-updates main
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror/debian-security $suite-security main
SOURCES
  cat > "$scratch/apt.conf" <<CONF
Dir::State::Lists "$scratch/lists";
Dir::State::status "$scratch/status";
Dir::Cache "$scratch/cache";
Dir::Cache::archives "$package_cache";
Dir::Etc::SourceList "$scratch/sources.list";
Dir::Etc::SourceParts "$scratch/sources.list.d";
Dir::Etc::PreferencesParts "$scratch/preferences.d";
APT::Architectures { "amd64"; };
APT::Install-Recommends "false";
# The scratch folders are root's; downloading as _apt could not write them.
APT::Sandbox::User "root";
CONF
  export APT_CONFIG=$scratch/apt.conf
  apt-get update -qq
  # The package itself, so its dependencies are the ones cpack wrote. The test installs
  # without recommendations, as mmdebstrap does.
  (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" > /dev/null)
  # mmdebstrap's minbase: the essential and required packages plus apt.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --download-only \
    '?or(?essential,?priority(required))' apt "${desktop_tools[@]}" "$(echo "$scratch"/deb/quillmark_*.deb)"
}
echo "fetch_debs: downloading the package test's Debian packages into $package_cache"
fetch
index_package_cache
echo "$want" > "$stamp"
echo "fetch_debs: $(find "$package_cache" -maxdepth 1 -name '*.deb' | wc -l) packages, $(du -sh "$package_cache" | cut -f1)"
