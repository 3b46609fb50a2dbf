#!/usr/bin/env bash
# The cloud caches in the real window under Xvfb: a film uploaded into a team, opened, and its
# team and role written to the web view's local storage by the sync host; after a restart with
# the same HOME the page reads the same entries (cloud-cache-desktop-inner.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${QH_BUILD_DIR:-$here/../build}
[ -x "$build/quillhaven" ] || { echo "cloud-cache: $build/quillhaven is missing" >&2; exit 1; }
[ -x "$build/qh-fake-sign-in" ] || { echo "cloud-cache: $build/qh-fake-sign-in is missing" >&2; exit 1; }
work=$(mktemp -d)
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
unset ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
mkdir -p "$work/home"
start_fake_service "$root"
QUILLHAVEN_API=http://127.0.0.1:$fake_port QH_SMOKE_BIN=$build/quillhaven QH_SMOKE_BUILD=$build QH_SMOKE_WORK=$work HOME=$work/home \
  timeout 180 xvfb-run -a -n "${QH_XVFB_SERVER_NUM:-99}" -s "-noreset -screen 0 1920x1200x24" dbus-run-session -- bash "$here/cloud-cache-desktop-inner.sh"
