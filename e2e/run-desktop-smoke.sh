#!/usr/bin/env bash
# Smoke test of the real desktop program under Xvfb with a private session bus and temporary
# HOME/XDG folders. First the host itself: window, page under the policy, a command round trip,
# the fallback, the second launch, the window state and a screenshot (desktop-smoke-inner.sh).
# Then the main road, signed in through the loopback fake service: library, new projects, the
# sample project, their cards, a restart, fifty speeches typed into a long script (desktop-main-road-inner.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${QH_BUILD_DIR:-$here/../build}
bin=$build/quillhaven
[ -x "$bin" ] || { echo "desktop-smoke: $bin is missing" >&2; exit 1; }
[ -x "$build/qh-fake-sign-in" ] || { echo "desktop-smoke: $build/qh-fake-sign-in is missing" >&2; exit 1; }
work=$(mktemp -d)
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
export QH_SMOKE_BIN=$bin QH_SMOKE_BUILD=$build
export QH_SMOKE_SHOT=${QH_SMOKE_SHOT:-$build/desktop-smoke.png}
export QH_SMOKE_LIBRARY_SHOT=${QH_SMOKE_LIBRARY_SHOT:-$build/desktop-library.png}
# The session bus starts its services (the keyring among them) with the test's HOME, so
# nothing they write lands in the real user's folders.
mkdir -p "$work/host/home" "$work/road/home"

host_rc=0
QH_SMOKE_WORK=$work/host HOME=$work/host/home \
  timeout 150 xvfb-run -a -n "${QH_XVFB_SERVER_NUM:-99}" -s "-noreset -screen 0 1920x1200x24" dbus-run-session -- bash "$here/desktop-smoke-inner.sh" || host_rc=$?

unset ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
start_fake_service "$root"
road_rc=0
QUILLHAVEN_API=http://127.0.0.1:$fake_port QH_SMOKE_WORK=$work/road HOME=$work/road/home \
  timeout 420 xvfb-run -a -n "${QH_XVFB_SERVER_NUM:-99}" -s "-noreset -screen 0 1920x1200x24" dbus-run-session -- bash "$here/desktop-main-road-inner.sh" || road_rc=$?
[ $host_rc = 0 ] && [ $road_rc = 0 ] || { echo "desktop-smoke: failed (host $host_rc, main road $road_rc)" >&2; exit 1; }
