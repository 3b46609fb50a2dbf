#!/usr/bin/env bash
# Screenplay import against the real back end (import-browser.test.mjs): Fountain, FDX, PDF and Word
# files chosen through the dev host's open dialog, read in headless Chromium, created as
# projects and opened. Screenshots go to $QH_BUILD_DIR/import-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" import-browser.test.mjs
