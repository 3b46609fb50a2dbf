#!/usr/bin/env bash
# Alternates, images and comments in the script against the real back end
# (annotate-browser.test.mjs): the dev host in a signed-in state through the fake service, headless
# Chromium, one library across a restart. Screenshots go to $QH_BUILD_DIR/annotate-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" annotate-browser.test.mjs
