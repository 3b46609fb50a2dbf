#!/usr/bin/env bash
# Two devices of one writer through the service stand-in (cloud-sync-browser.test.mjs): two dev
# hosts with their own library folders, the stand-in on 8787, or 8788 when 8787 is taken, since
# the page's policy lets its WebSocket reach only these. Screenshots go to
# $QH_BUILD_DIR/cloud-sync-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v sqlite3 >/dev/null || { echo "run-cloud-sync: sqlite3 is missing" >&2; exit 1; }
export QH_FAKE_SERVICE_FOR_PAGE=1
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" cloud-sync-browser.test.mjs
