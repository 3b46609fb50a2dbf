#!/usr/bin/env bash
# Browser tests of the built interface in headless Chromium: ui/dist under
# `vite preview` with a scripted stand-in for the host bridge, and the embedded page served by the
# dev host (quillhaven-devhost in the build folder) against the real back end. QH_BUILD_DIR names the
# build folder; screenshots go to $QH_BUILD_DIR/ui-screenshots.
set -euo pipefail
cd "$(dirname "$0")"
build=${QH_BUILD_DIR:-$PWD/../build}

if [ ! -f ../ui/dist/index.html ]; then
  (cd ../ui && npm run --silent build)
fi
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error

QH_SCREENSHOT_DIR="$build/ui-screenshots" node --test --test-reporter=spec ui-browser.test.mjs ui-devhost.test.mjs
