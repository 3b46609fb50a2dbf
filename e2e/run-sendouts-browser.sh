#!/usr/bin/env bash
# Sending a screenplay for approval and coverage against the dev host and the service stand-in
# (sendouts-browser.test.mjs). Screenshots go to $QH_BUILD_DIR/sendouts-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" sendouts-browser.test.mjs
