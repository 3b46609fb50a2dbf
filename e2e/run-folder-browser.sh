#!/usr/bin/env bash
# The project folder and drafts against the real back end (folder-browser.test.mjs): the dev host
# in a signed-in state through the fake service, driven by headless Chromium. Screenshots go to
# $QH_BUILD_DIR/folder-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" folder-browser.test.mjs
