#!/usr/bin/env bash
# Two writers at one spot in two real desktop windows under Xvfb: two instances of the program,
# each with its own HOME, XDG folders and library, one account signed in on both, joined through
# the service stand-in (on 8787, or 8788 when 8787 is taken, since the page's policy lets its
# WebSocket reach only these). Window A makes and uploads a film, window B downloads it; both
# put the caret at the end of one action line and are typed into in turns through X, with a
# Backspace in one round (cloud-sync-desktop-inner.sh, cloud-sync-desktop.js). Then a raw peer
# sends window A's script the hostile updates of the browser test (cloud-sync-desktop-peer.mjs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${QH_BUILD_DIR:-$here/../build}
[ -x "$build/quillhaven" ] || { echo "cloud-sync-desktop: $build/quillhaven is missing" >&2; exit 1; }
[ -x "$build/qh-fake-sign-in" ] || { echo "cloud-sync-desktop: $build/qh-fake-sign-in is missing" >&2; exit 1; }
work=$(mktemp -d)
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
unset ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
mkdir -p "$work/a/home"
start_fake_service_for_page "$root"
QUILLHAVEN_API=http://127.0.0.1:$fake_port QH_SMOKE_BIN=$build/quillhaven QH_SMOKE_BUILD=$build QH_SMOKE_WORK=$work/a QH_SAME_SPOT_B=$work/b HOME=$work/a/home \
  timeout 420 xvfb-run -a -n "${QH_XVFB_SERVER_NUM:-99}" -s "-noreset -screen 0 1920x1200x24" dbus-run-session -- bash "$here/cloud-sync-desktop-inner.sh"
