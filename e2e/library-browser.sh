#!/usr/bin/env bash
# The main road against the real back end: the dev host (with the built interface embedded) in
# a signed-in state through the fake service, driven by headless Chromium; the test starts the
# dev host itself, twice over the same library. Screenshots of the library in both themes go to
# $QH_BUILD_DIR/library-screenshots. Everything lives in a temporary HOME.
#
#   e2e/library-browser.sh <build folder> [test file in e2e/, by default library-browser.test.mjs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${QH_BUILD_DIR:-$root/build}}
export QH_TEST_FILE=${2:-library-browser.test.mjs}
work=$(mktemp -d -t qh-e2e-library-XXXXXX)
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
mkdir -p "$work/runtime" "$work/library" && chmod 700 "$work/runtime"
export HOME=$work XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
[ -d "$root/e2e/node_modules/playwright-core" ] || (cd "$root/e2e" && npm ci --no-audit --no-fund --loglevel=error)

# QH_FAKE_SERVICE_FOR_PAGE: a test whose page connects to the service's WebSocket.
if [ -n "${QH_FAKE_SERVICE_FOR_PAGE:-}" ]; then start_fake_service_for_page "$root"; else start_fake_service "$root"; fi
export QUILLHAVEN_API=http://127.0.0.1:$fake_port SCREENPLAY_LIBRARY_DIR=$work/library
# The update check would ask the real download host; tests reach loopback only.
export QUILLHAVEN_NO_UPDATE_CHECK=1
export QH_SCREENSHOT_DIR=${QH_SCREENSHOT_DIR:-$build/${QH_TEST_FILE%%-browser.test.mjs}-screenshots} QH_BUILD=$build QH_ROOT=$root

dbus-run-session -- bash -c '
  set -euo pipefail
  printf "qh-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$QH_BUILD/qh-fake-sign-in" >/dev/null
  node --test --test-reporter=spec "$QH_ROOT/e2e/$QH_TEST_FILE" || { cat "$HOME"/devhost-*.log >&2 2>/dev/null; exit 1; }
'
echo "${QH_TEST_FILE%.test.mjs}: ok"
