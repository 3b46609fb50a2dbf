#!/usr/bin/env bash
# The table read in the dev host's page (table-read-browser.test.mjs): the stand-in on 8787, or
# 8788 when 8787 is taken, since the page's policy lets its WebSocket reach only these; a scripted
# member on the project's structure channel. Screenshots go to $QH_BUILD_DIR/table-read-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export QH_FAKE_SERVICE_FOR_PAGE=1
# Two or three dev hosts in one run: more than the stand-in's usual five minutes on a busy machine.
export fake_max_seconds=600
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" table-read-browser.test.mjs
