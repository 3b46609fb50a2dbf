#!/usr/bin/env bash
# Browser tests of the built interface (ui/dist) in headless Chromium. The page runs under
# `vite preview` with a scripted stand-in for the desktop host's bridge. QH_BUILD_DIR names the
# build folder; screenshots go to $QH_BUILD_DIR/ui-screenshots.
set -euo pipefail
cd "$(dirname "$0")"
build=${QH_BUILD_DIR:-$PWD/../build}

if [ ! -f ../ui/dist/index.html ]; then
  (cd ../ui && npm run --silent build)
fi
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error

QH_SCREENSHOT_DIR="$build/ui-screenshots" node --test --test-reporter=spec ui-browser.test.mjs
