#!/usr/bin/env bash
# A start on a full disk: the library sits on a small file system of the test's own (a tmpfs in
# a mount namespace of its own), filled up to a few KB. A library that needs nothing made or
# migrated opens: the command-line tool reads it and refuses each write with the disk-full text,
# and the real desktop program shows its window, the page the disk-full notice in the interface's
# language (English here) and a script never opened before, whose text reads without a write;
# its save status says the disk is full, and once space is freed the script is saved
# (full-disk-open.js). A library that cannot be made there ends the start with a message box
# that says why (full-disk-start-inner.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${QH_BUILD_DIR:-$root/build}
for f in quillhaven qh-invoke qh-fake-sign-in; do
  [ -x "$build/$f" ] || { echo "full-disk-start: $build/$f is missing" >&2; exit 1; }
done
for tool in jq xdotool sqlite3 gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "full-disk-start: $tool is missing" >&2; exit 1; }
done
if ! unshare --mount sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' 2>/dev/null; then
  echo "full-disk-start: FAIL: no mount namespace for the test's small file system (needs root and unshare)" >&2
  exit 1
fi
work=$(mktemp -d)
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
mkdir -p "$work/home" "$work/disk"
unset ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
start_fake_service "$root"
# QH_FULL_DISK_SHOT names a file for a screenshot of the window with the notice.
QUILLHAVEN_API=http://127.0.0.1:$fake_port QH_SMOKE_WORK=$work QH_SMOKE_BIN=$build/quillhaven QH_SMOKE_BUILD=$build QH_FULL_DISK=$work/disk HOME=$work/home \
  timeout 240 unshare --mount sh -c 'mount -t tmpfs -o size=4m tmpfs "$QH_FULL_DISK" && exec "$@"' sh \
  xvfb-run -a -n "${QH_XVFB_SERVER_NUM:-99}" -s "-noreset -screen 0 1600x1000x24" dbus-run-session -- bash "$here/full-disk-start-inner.sh"
