#!/usr/bin/env bash
# The scene navigator's rows against the real back end (navigator-browser.test.mjs): the dev host
# in a signed-in state through the fake service, driven by headless Chromium at two window widths.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" navigator-browser.test.mjs
