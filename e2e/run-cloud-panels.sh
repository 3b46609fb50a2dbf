#!/usr/bin/env bash
# The project's cloud entry with three accounts of one team (cloud-panels-browser.test.mjs): the
# stand-in on 8787, or 8788 when 8787 is taken, since the page's policy lets its WebSocket reach
# only these. Screenshots go to $QH_BUILD_DIR/cloud-panels-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v sqlite3 >/dev/null || { echo "run-cloud-panels: sqlite3 is missing" >&2; exit 1; }
export QH_FAKE_SERVICE_FOR_PAGE=1
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" cloud-panels-browser.test.mjs
