# Shared by the package test and the step that fills its package cache.
# shellcheck shell=bash

package_cache=${QUILLMARK_PACKAGE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmark/package-test-debs}
# Roots made from the cache, kept between runs (see install_test.sh).
root_cache=${QUILLMARK_PACKAGE_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmark/package-test-roots}
suite=bookworm
# The test desktop on a minimal Debian (mmdebstrap's minbase: every required package
# and apt): validators, the MIME and desktop databases, the launcher, an X session bus.
desktop_tools=(desktop-file-utils appstream xdg-utils libglib2.0-bin shared-mime-info dbus-x11)

# The cache as a flat apt repository ("deb [trusted=yes] file:CACHE ./"), indexed
# again only when its set of files changed.
index_package_cache() {
  local key
  key=$(cd "$package_cache" && find . -maxdepth 1 -name '*.deb' -printf '%f %s\n' | sort | sha256sum | cut -d' ' -f1)
  if [ -f "$package_cache/Packages" ] && [ "$(cat "$package_cache/Packages.key" 2>/dev/null)" = "$key" ]; then
    return 0
  fi
  echo "indexing $package_cache"
  # The Release file names the suite: mmdebstrap picks the required packages by it.
  (cd "$package_cache" && apt-ftparchive packages . > Packages.new && mv Packages.new Packages &&
    apt-ftparchive -o "APT::FTPArchive::Release::Suite=$suite" -o "APT::FTPArchive::Release::Codename=$suite" \
      release . > Release.new && mv Release.new Release) || return 1
  echo "$key" > "$package_cache/Packages.key"
}
