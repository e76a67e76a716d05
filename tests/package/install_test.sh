#!/usr/bin/env bash
# Builds the Debian package, installs it with apt into a Debian 12 root made here,
# checks what a desktop sees (entry, metainfo, file type, default handler, opening a
# drawing into the running instance), removes it and checks nothing is left.
#
# Offline: the root is made from, and apt installs from, the packages that
# fetch_debs.sh downloaded (scripts/setup.sh runs it), served as a file: repository,
# and the whole test runs in a network namespace of its own with only loopback.
# The root made from a given cache is kept and used read-only under an overlay, so
# only the first run after the cache changed pays for making it (--fresh-root: make
# it again anyway).
#
# Needs root (namespaces, chroot, mounts). Environment: QUILLMARK_BUILD (build
# folder, default build/), QUILLMARK_PACKAGE_CACHE, QUILLMARK_PACKAGE_ROOTS.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLMARK_BUILD:-$repo/build}
# shellcheck source=common.sh
. "$repo/tests/package/common.sh"
fresh_root=0
[ "${1:-}" = --fresh-root ] && fresh_root=1

# Mounts made below vanish with this private mount namespace, whatever happens, and
# nothing here can reach beyond loopback.
if [ -z "${QUILLMARK_PACKAGE_TEST_NS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "the package test needs root" >&2; exit 1; }
  exec env QUILLMARK_PACKAGE_TEST_NS=1 unshare --mount --net --propagation private -- bash "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d /tmp/quillmark-package.XXXXXX)
root=$work/root
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # Children of the root's own processes (the web processes) go with their parent;
  # anything else still running from the root is a fault worth seeing.
  if [ -d "$root" ]; then
    for proc in /proc/[0-9]*; do
      if [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ]; then
        echo "left running in the root: $(tr '\0' ' ' < "$proc/cmdline")" >&2
        kill -9 "${proc#/proc/}" 2>/dev/null || true
      fi
    done
  fi
  # Again while mounts remain: one stacked over another hides it until it goes.
  for _ in 1 2 3; do
    { findmnt -rn -o TARGET | grep "^$work" || true; } | sort -r | while read -r mount; do umount -l "$mount" 2>/dev/null || true; done
  done
  if findmnt -rn -o TARGET | grep -q "^$work"; then
    echo "mounts remain under $work; leaving it" >&2
  else
    rm -rf "$work"
  fi
  exit $status
}
trap cleanup EXIT

step_started=$SECONDS
step() {
  echo "--- $* (after $((SECONDS - step_started)) s)"
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# apt and mmdebstrap name what they could not find; say where it should have come from.
fail_unless_complete_cache() {
  local log=$1 what=$2
  cat "$log" >&2
  if grep -Eq 'Unable to locate package|is not installable|has no installation candidate|is not available|unmet dependencies' "$log"; then
    fail "$what: a package is missing from $package_cache; download them with tests/package/fetch_debs.sh (scripts/setup.sh --with-package-test runs it as root)"
  fi
  fail "$what"
}

step "packaging"
version=$(cat "$build/version.txt")
[ -n "$version" ] || fail "no version in the build folder"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$(echo "$work"/deb/quillmark_*.deb)
[ -f "$deb" ] || fail "cpack made no package"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for library in libgtk-4-1 libwebkitgtk-6.0-4 libssl3; do
  [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] || fail "Depends lacks $library"
done
deb_version=$(dpkg-deb --field "$deb" Version)
[ "$deb_version" = "${version/-/\~}" ] || fail "package version $deb_version is not the project version $version"

step "the Debian 12 root"
[ -d "$package_cache" ] && compgen -G "$package_cache/*.deb" > /dev/null ||
  fail "no packages in $package_cache; download them with tests/package/fetch_debs.sh (scripts/setup.sh --with-package-test runs it as root)"
index_package_cache
key=$( (cat "$package_cache/Packages.key"; echo "$suite ${desktop_tools[*]}"; mmdebstrap --version
  sed -n '/^make_root() {$/,/^}$/p' "$0") | sha256sum | cut -c1-16)
base=$root_cache/$key
make_root() {
  rm -rf "$1"
  mmdebstrap --quiet --variant=minbase --include="apt,$(IFS=,; echo "${desktop_tools[*]}")" \
    --hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount \
    --dpkgopt=force-unsafe-io --customize-hook='rm "$1/etc/dpkg/dpkg.cfg.d/99mmdebstrap"' \
    --customize-hook='chroot "$1" dbus-uuidgen --ensure=/etc/machine-id' \
    "$suite" "$1" "deb [trusted=yes] file:$package_cache ./" > "$work/mmdebstrap.log" 2>&1 ||
    fail_unless_complete_cache "$work/mmdebstrap.log" "mmdebstrap could not make the root"
}
if [ "$fresh_root" = 1 ] || [ ! -f "$base/.made" ]; then
  echo "making the root $base"
  mkdir -p "$root_cache"
  make_root "$base.partial"
  touch "$base.partial/.made"
  rm -rf "$base"
  mv "$base.partial" "$base"
  # Roots made from an older cache are of no further use.
  find "$root_cache" -mindepth 1 -maxdepth 1 ! -name "$key" -exec rm -rf {} +
fi
# Everything this run changes lands in the overlay's upper folder.
mkdir -p "$root" "$work/upper" "$work/overlay-work"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
mount --bind "$work/deb" "$root/srv"
mkdir -p "$root$package_cache" "$root/tmp/.X11-unix"
mount --bind "$package_cache" "$root$package_cache"
# The display's socket; WebKit's sandbox binds it into the web process.
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

# Paths the package may not touch: all but state, caches, logs and scratch space.
snapshot() {
  (cd "$root" && find . -xdev \( -path ./var/cache -o -path ./var/lib/apt -o -path ./var/lib/dpkg \
    -o -path ./var/log -o -path ./etc/ld.so.cache \) -prune -o -print) | sort
}
snapshot > "$work/before"

root_environment=()
in_root() {
  root_environment=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
    XDG_RUNTIME_DIR=/tmp/runtime DISPLAY="${display:-}" DBUS_SESSION_BUS_ADDRESS="${bus:-}")
  chroot "$root" /usr/bin/env -i "${root_environment[@]}" "$@"
}
# In the background, logging to $1; $! is then the program itself.
start_in_root() {
  local log=$1
  shift
  in_root true
  chroot "$root" /usr/bin/env -i "${root_environment[@]}" "$@" > "$log" 2>&1 &
}

step "apt install ./$(basename "$deb")"
in_root apt-get update -q > "$work/install.log" 2>&1 || fail_unless_complete_cache "$work/install.log" "apt could not read the repository"
# Without the libraries' recommendations: what follows then shows that the declared
# dependencies alone run it. Unsafe I/O: a crash here loses nothing worth syncing.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  -o Dpkg::Options::=--force-unsafe-io "/srv/$(basename "$deb")" >> "$work/install.log" 2>&1 ||
  fail_unless_complete_cache "$work/install.log" "apt could not install the package"
in_root dpkg -L quillmark | grep -v '^/\.$' > "$work/files"

step "checking the installed desktop files"
in_root desktop-file-validate /usr/share/applications/app.quillmark.desktop.desktop
in_root appstreamcli validate --no-net /usr/share/metainfo/app.quillmark.desktop.metainfo.xml
# The homepage publishes the repository's docs/ folder: each screenshot must be one of its files.
metainfo=$root/usr/share/metainfo/app.quillmark.desktop.metainfo.xml
homepage=$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$metainfo")
for image in $(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$metainfo"); do
  shipped=${image#"$homepage"}
  [[ $shipped == docs/* && -f $repo/$shipped ]] || fail "screenshot $image is not a file under docs/ in the repository"
done
for size in 16 48 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/app.quillmark.desktop.png
  [ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] || fail "$png is not ${size}×${size}"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/app.quillmark.desktop.svg" ] || fail "no scalable icon"

# The user's home: what the application keeps there is the user's, not the package's.
# It must be the passwd entry's home, which libraries (Mesa's shader cache) use when
# the sandbox does not pass HOME on.
mount -t tmpfs tmpfs "$root/root"
mkdir -p "$root/tmp/runtime" "$root/tmp/docs"
chmod 700 "$root/tmp/runtime"
for file in first.quillmark some.quillmark legacy.DRIFTPAD no-extension; do
  echo '{"version":4,"json":{"version":"7.4.0","objects":[]},"background":"paper"}' > "$root/tmp/docs/$file"
done

step "checking the file type and its handler"
content_type() {
  in_root gio info --attributes=standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
for file in some.quillmark legacy.DRIFTPAD no-extension; do
  type=$(content_type "/tmp/docs/$file")
  [ "$type" = application/x-quillmark ] || fail "$file is seen as '$type'"
done
handler=$(in_root xdg-mime query default application/x-quillmark)
[ "$handler" = app.quillmark.desktop.desktop ] || fail "xdg-mime names '$handler' for application/x-quillmark"

step "--help and --version"
out=$(in_root quillmark --version)
[ "$out" = "Quillmark $version" ] || fail "--version printed '$out'"
in_root quillmark --help | grep -q '^Usage: quillmark' || fail "--help printed no usage"
[ -z "$(ls -A "$root/root")" ] || fail "--help or --version touched the home folder"

step "opening a drawing into the running instance"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x900x24 3> "$work/display" > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")
[ "$display" != : ] || fail "Xvfb did not start"
# The session bus runs inside the root, as it would on the desktop: services it starts
# (the accessibility bus) must share the application's files. A bus from outside
# started the host's accessibility bus, whose socket the web process's sandbox then
# could not find.
start_in_root "$work/dbus.log" dbus-daemon --session --nofork --address=unix:path=/tmp/runtime/bus
pids+=($!)
bus=unix:path=/tmp/runtime/bus
for _ in $(seq 50); do [ -S "$root/tmp/runtime/bus" ] && break; sleep 0.1; done
[ -S "$root/tmp/runtime/bus" ] || { cat "$work/dbus.log" >&2; fail "the session bus did not start"; }

windows() {
  DISPLAY=$display xdotool search --name "$1" 2>/dev/null || true
}
wait_for_window() {
  for _ in $(seq 120); do
    [ -n "$(windows "$1")" ] && return 0
    sleep 0.5
  done
  cat "$work/app.log" >&2
  fail "no window named '$1'"
}

quillmark_pids() {
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/exe" 2>/dev/null)" = "$root/usr/bin/quillmark" ] && echo "${proc#/proc/}"
  done
  true
}
start_in_root "$work/app.log" quillmark /tmp/docs/first.quillmark
instance=$!
pids+=("$instance")
wait_for_window '^first — Quillmark$'
in_root gio open /tmp/docs/some.quillmark
wait_for_window '^some — Quillmark$'
kill -0 "$instance" || fail "the running instance ended"
[ "$(windows ' — Quillmark$' | wc -l)" -eq 1 ] || fail "a second main window opened"
# The process gio started handed its file over and ended.
for _ in $(seq 20); do
  [ "$(quillmark_pids)" = "$instance" ] && break
  sleep 0.5
done
[ "$(quillmark_pids)" = "$instance" ] || fail "a second Quillmark process kept running: $(quillmark_pids)"
kill -TERM "$instance"
wait "$instance" || fail "Quillmark exited with status $? on SIGTERM"
# The web processes notice their host is gone a moment later; on a busy machine they
# may still hold the home folder when the host has exited.
for _ in $(seq 50); do
  umount "$root/root" 2>/dev/null && break
  sleep 0.2
done
mountpoint -q "$root/root" && fail "the home folder stayed busy after Quillmark exited: $(umount "$root/root" 2>&1)"

step "apt purge"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o Dpkg::Options::=--force-unsafe-io quillmark > "$work/purge.log"
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q -o Dpkg::Options::=--force-unsafe-io >> "$work/purge.log"
snapshot > "$work/after"

left=$(comm -13 "$work/before" "$work/after")
[ -z "$left" ] || fail "removal left files behind:"$'\n'"$left"
while read -r file; do
  [ ! -e "$root$file" ] || [ -d "$root$file" ] || fail "$file is still there"
done < "$work/files"
if grep -rlq 'x-quillmark' "$root/usr/share/mime" "$root/usr/share/applications"; then
  fail "the desktop's caches still know the file type: $(grep -rl 'x-quillmark' "$root/usr/share/mime" "$root/usr/share/applications")"
fi
step "package test passed"
