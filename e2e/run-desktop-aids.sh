#!/usr/bin/env bash
# The writing aids in the real desktop program under Xvfb, signed in through the loopback fake
# service: the web view's voices and the read-through of a scene, and the spell checker's marks
# with the project dictionary, and a kept version's time stamp reaching the service, fingerprinted
# by the web view's Web Crypto on the app origin, a table read the window leads with its voices
# while a member on a headless Chromium page reads a role, and a script with a picture of several
# MB sent for approval (desktop-aids-inner.sh, desktop-aids.js, desktop-aids-member.mjs,
# desktop-sendout.js). The stand-in runs on 8787, or 8788 when 8787 is taken, since the page's
# policy lets its WebSocket reach only these.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${QH_BUILD_DIR:-$here/../build}
bin=$build/quillhaven
[ -x "$bin" ] || { echo "desktop-aids: $bin is missing" >&2; exit 1; }
work=$(mktemp -d)
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
export QH_SMOKE_BIN=$bin QH_SMOKE_BUILD=$build
mkdir -p "$work/aids/home"
unset ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
start_fake_service_for_page "$root"
QUILLHAVEN_API=http://127.0.0.1:$fake_port QH_SMOKE_WORK=$work/aids HOME=$work/aids/home \
  timeout 600 xvfb-run -a -n "${QH_XVFB_SERVER_NUM:-99}" -s "-noreset -screen 0 1920x1200x24" dbus-run-session -- bash "$here/desktop-aids-inner.sh"
