#!/usr/bin/env bash
# A team series fetched from the cloud by its members (cloud-download-browser.test.mjs): three dev
# hosts with their own library folders and accounts, the stand-in on 8787, or 8788 when 8787 is
# taken, since the page's policy lets its WebSocket reach only these. Screenshots go to
# $QH_BUILD_DIR/cloud-download-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v sqlite3 >/dev/null || { echo "run-cloud-download: sqlite3 is missing" >&2; exit 1; }
export QH_FAKE_SERVICE_FOR_PAGE=1
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" cloud-download-browser.test.mjs
