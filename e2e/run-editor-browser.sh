#!/usr/bin/env bash
# The screenplay editor against the real back end (editor-browser.test.mjs): the dev host in a
# signed-in state through the fake service, driven by headless Chromium with real key presses,
# over one library across a restart. Screenshots go to $QH_BUILD_DIR/editor-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" editor-browser.test.mjs
