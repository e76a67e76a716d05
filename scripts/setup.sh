#!/usr/bin/env bash
# Installs what is missing (Debian packages, npm packages) and builds everything.
# Used by run.sh and test.sh; safe to run again. --with-package-test (test.sh): also
# download the Debian packages the package test installs offline, when root.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtk-4-dev libwebkitgtk-6.0-dev libboost-dev nlohmann-json3-dev libssl-dev
  libgtest-dev googletest
  xvfb xauth openbox dbus dbus-x11 webkit2gtk-driver xdotool x11-utils
  chromium fonts-noto-core fonts-noto-cjk
  librsvg2-bin xclip mmdebstrap apt-utils
  clang libclang-rt-dev
  redis-server libhiredis-dev
)
command -v node >/dev/null 2>&1 || APT_PACKAGES+=(nodejs npm)

missing=()
for package in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
npm_install() {
  local folder=$1
  [ -f "$folder/package-lock.json" ] || return 0
  local stamp="$folder/node_modules/.quillmark-lock"
  local want
  want=$(sha256sum "$folder/package-lock.json" | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    echo "setup: npm ci in $folder"
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$want" > "$stamp"
  fi
}
npm_install pages
for folder in tests/*/; do
  [ -f "$folder/package.json" ] && npm_install "${folder%/}"
done

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$(nproc)"

if [ "${1:-}" = --with-package-test ] && [ "$(id -u)" -eq 0 ]; then
  # Without them the package test fails and says so; the other suites need none.
  bash tests/package/fetch_debs.sh || echo "setup: could not download the package test's Debian packages"
fi
