#!/usr/bin/env bash
# The writer's workspace against the real back end (workspace-browser.test.mjs): the dev host in
# a signed-in state through the fake service, driven by headless Chromium over one library across
# a restart. Screenshots go to $QH_BUILD_DIR/workspace-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" workspace-browser.test.mjs
