#!/usr/bin/env bash
# Builds the Debian package, installs it with apt into a Debian 12 root made here,
# checks what a desktop sees (entry, metainfo, file type, default handler, opening a
# drawing into the running instance), removes it and checks nothing is left.
#
# Needs root (chroot, mounts). Environment: QUILLMARK_BUILD (build folder, default
# build/), QUILLMARK_PACKAGE_CACHE (downloaded .debs kept between runs).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLMARK_BUILD:-$repo/build}
cache=${QUILLMARK_PACKAGE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmark/package-test-debs}
mirror=http://deb.debian.org
# The test desktop: validators, the MIME and desktop databases, the launcher.
desktop_tools=desktop-file-utils,appstream,xdg-utils,libglib2.0-bin,shared-mime-info

# Mounts made below vanish with this private mount namespace, whatever happens.
if [ -z "${QUILLMARK_PACKAGE_TEST_NS:-}" ]; then
  exec env QUILLMARK_PACKAGE_TEST_NS=1 unshare --mount --propagation private -- bash "$0" "$@"
fi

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
  # The download cache is bound into the root: it must be detached before the root goes.
  findmnt -rn -o TARGET | grep "^$root" | sort -r | while read -r mount; do umount -l "$mount" || true; done
  if findmnt -rn -o TARGET | grep -q "^$root"; then
    echo "mounts remain under $root; leaving $work" >&2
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

step "making a Debian 12 root"
mkdir -p "$cache"
# The downloads are kept outside the root, so a second run fetches only what changed.
mmdebstrap --quiet --variant=apt --include="$desktop_tools" \
  --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && mount --bind '$cache' \"\$1/var/cache/apt/archives\"" \
  --skip=essential/unlink --skip=cleanup/apt \
  bookworm "$root" \
  "deb $mirror/debian bookworm main" \
  "deb $mirror/debian bookworm-updates main" \
  "deb $mirror/debian-security bookworm-security main"
mountpoint -q "$root/var/cache/apt/archives" || mount --bind "$cache" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
mount --bind "$work/deb" "$root/srv"

# Paths the package may not touch: all but state, caches, logs and scratch space.
snapshot() {
  (cd "$root" && find . -xdev \( -path ./var/cache -o -path ./var/lib/apt -o -path ./var/lib/dpkg \
    -o -path ./var/log -o -path ./etc/resolv.conf -o -path ./etc/ld.so.cache \) -prune -o -print) | sort
}
snapshot > "$work/before"

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LANG=C.UTF-8 \
    XDG_RUNTIME_DIR=/tmp/runtime DISPLAY="${display:-}" DBUS_SESSION_BUS_ADDRESS="${bus:-}" "$@"
}

step "apt install ./$(basename "$deb")"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/srv/$(basename "$deb")" > "$work/install.log" ||
  { cat "$work/install.log"; fail "apt could not install the package"; }
in_root dpkg -L quillmark | grep -v '^/\.$' > "$work/files"

step "checking the installed desktop files"
in_root desktop-file-validate /usr/share/applications/app.quillmark.desktop.desktop
in_root appstreamcli validate --no-net /usr/share/metainfo/app.quillmark.desktop.metainfo.xml
for size in 16 48 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/app.quillmark.desktop.png
  [ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] || fail "$png is not ${size}×${size}"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/app.quillmark.desktop.svg" ] || fail "no scalable icon"

mkdir -p "$root/tmp/home" "$root/tmp/runtime" "$root/tmp/docs"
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
[ -z "$(ls -A "$root/tmp/home")" ] || fail "--help or --version touched the home folder"

step "opening a drawing into the running instance"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x900x24 3> "$work/display" > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")
[ "$display" != : ] || fail "Xvfb did not start"
dbus-daemon --session --nofork --address="unix:path=$root/run/bus" > "$work/dbus.log" 2>&1 &
pids+=($!)
bus=unix:path=/run/bus
for _ in $(seq 50); do [ -S "$root/run/bus" ] && break; sleep 0.1; done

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

# FIXME: WebKit's sandbox stops here inside the root ("bwrap: Can't find source path
# /root/.cache/at-spi", then the D-Bus proxy fails); creating that folder in the root or
# NO_AT_BRIDGE=1 are the next things to try.
in_root quillmark /tmp/docs/first.quillmark > "$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for_window '^first — Quillmark$'
in_root gio open /tmp/docs/some.quillmark
wait_for_window '^some — Quillmark$'
kill -0 "$app_pid" || fail "the running instance ended"
[ "$(windows ' — Quillmark$' | wc -l)" -eq 1 ] || fail "a second main window opened"
# The launched process handed its file over and ended.
for _ in $(seq 20); do
  others=0
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/exe" 2>/dev/null)" = "$root/usr/bin/quillmark" ] && [ "${proc#/proc/}" != "$app_pid" ] && others=$((others + 1))
  done
  [ "$others" -eq 0 ] && break
  sleep 0.5
done
[ "$others" -eq 0 ] || fail "a second Quillmark process kept running"
kill -TERM "$app_pid"
wait "$app_pid" || fail "Quillmark exited with status $? on SIGTERM"

step "apt purge"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q quillmark > "$work/purge.log"
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q >> "$work/purge.log"
rm -rf "$root/tmp/home"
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
