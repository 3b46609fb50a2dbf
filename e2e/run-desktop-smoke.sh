#!/usr/bin/env bash
# Smoke test of the real desktop program under Xvfb with a private session bus and temporary
# HOME/XDG folders: window, page under the policy, a command round trip, the fallback, the
# second launch, the window state and a screenshot.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${QH_BUILD_DIR:-$here/../build}
bin=$build/quillhaven
[ -x "$bin" ] || { echo "desktop-smoke: $bin is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QH_SMOKE_BIN=$bin QH_SMOKE_WORK=$work
export QH_SMOKE_SHOT=${QH_SMOKE_SHOT:-$build/desktop-smoke.png}
timeout 180 xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- bash "$here/desktop-smoke-inner.sh"
