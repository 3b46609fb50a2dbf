#!/usr/bin/env bash
# The editor's tools against the real back end (tools-browser.test.mjs): a locked line, a
# suggestion made and accepted, and find and replace across the script, in headless Chromium
# against the dev host. Screenshots go to $QH_BUILD_DIR/tools-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" tools-browser.test.mjs
