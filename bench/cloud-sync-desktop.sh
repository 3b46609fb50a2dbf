#!/usr/bin/env bash
# Prints how fast typing travels between two real desktop windows of one writer (WebKitGTK under
# Xvfb), beside bench/cloud-sync-browser.mjs in headless Chromium: the set-up of
# e2e/run-cloud-sync-desktop.sh (two instances with their own HOME, XDG folders and library, one
# account, joined through the stand-in on 8787/8788; A makes and uploads a film, B downloads it,
# both hold the caret at the end of one action line), then one key every ~100 ms through X into
# A. Per key: the key event in A to the frame painted in B after the character shows there
# (target: median ≤ 50 ms and ≤ 1.5× A's own), the key event in A to the change in B's editor,
# and A's own key event to its painted frame. Figures only, it never fails on a time.
#
#   unshare --net sh -c 'ip link set lo up && exec "$0" "$@"' bash bench/cloud-sync-desktop.sh [keys, default 70]
# (its own network namespace: the stand-in needs 8787 or 8788). The first 10 keys are a warm-up.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${QH_BUILD_DIR:-$root/build}
keys=${1:-70}
[ -x "$build/quillhaven" ] && [ -x "$build/qh-fake-sign-in" ] || { echo "cloud-sync-desktop: build the program first ($build)" >&2; exit 1; }
work=$(mktemp -d)
# The page script: the end-to-end script's set-up up to "ready", then the probe of this bench.
{ sed '/^step(.ready.);$/q' "$root/e2e/cloud-sync-desktop.js"; echo "const benchKeys = $keys;"; cat "$here/cloud-sync-desktop.js"; } > "$work/page.js"
grep -q "^step('ready');$" "$work/page.js" || { echo "cloud-sync-desktop: e2e/cloud-sync-desktop.js no longer posts ready" >&2; exit 1; }
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
unset ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
mkdir -p "$work/a/home"
start_fake_service_for_page "$root"
QUILLHAVEN_API=http://127.0.0.1:$fake_port QH_SMOKE_BIN=$build/quillhaven QH_SMOKE_BUILD=$build QH_SMOKE_WORK=$work/a QH_SAME_SPOT_B=$work/b HOME=$work/a/home \
  QH_SYNC_PAGE_JS=$work/page.js QH_SYNC_DRIVE=$here/cloud-sync-desktop-drive.sh QH_BENCH_KEYS=$keys QH_BENCH_ROOT=$here \
  timeout 600 xvfb-run -a -n "${QH_XVFB_SERVER_NUM:-99}" -s "-screen 0 1920x1200x24" dbus-run-session -- bash "$root/e2e/cloud-sync-desktop-inner.sh"
