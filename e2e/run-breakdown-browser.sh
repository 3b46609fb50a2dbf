#!/usr/bin/env bash
# The breakdown against the real back end (breakdown-browser.test.mjs): the dev host in a
# signed-in state through the fake service, driven by headless Chromium. Screenshots go to
# $QH_BUILD_DIR/breakdown-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" breakdown-browser.test.mjs
