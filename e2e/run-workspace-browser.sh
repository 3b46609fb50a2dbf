#!/usr/bin/env bash
# The writer's workspace against the real back end: the dev host in a signed-in state through
# the fake service, driven by headless Chromium over one library across a restart. Screenshots go
# to $QH_BUILD_DIR/workspace-screenshots. Everything lives in a temporary HOME.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QH_BUILD_DIR:-$root/build}
work=$(mktemp -d -t qh-e2e-workspace-XXXXXX)
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
mkdir -p "$work/runtime" "$work/library" && chmod 700 "$work/runtime"
export HOME=$work XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
[ -d "$root/e2e/node_modules/playwright-core" ] || (cd "$root/e2e" && npm ci --no-audit --no-fund --loglevel=error)

start_fake_service "$root"
export QUILLHAVEN_API=http://127.0.0.1:$fake_port SCREENPLAY_LIBRARY_DIR=$work/library
export QUILLHAVEN_NO_UPDATE_CHECK=1
export QH_SCREENSHOT_DIR=${QH_SCREENSHOT_DIR:-$build/workspace-screenshots} QH_BUILD=$build QH_ROOT=$root

dbus-run-session -- bash -c '
  set -euo pipefail
  printf "qh-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$QH_BUILD/qh-fake-sign-in" >/dev/null
  node --test --test-reporter=spec "$QH_ROOT/e2e/workspace-browser.test.mjs" || { cat "$HOME"/devhost-*.log >&2 2>/dev/null; exit 1; }
'
echo "workspace-browser: ok"
