#!/usr/bin/env bash
# A project's material against the real back end (material-browser.test.mjs): texts, characters,
# sketches and moodboards with their exports, in headless Chromium. Screenshots go to
# $QH_BUILD_DIR/material-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" material-browser.test.mjs
