#!/usr/bin/env bash
# The project chat in the dev host's page (chat-browser.test.mjs): the stand-in on 8787, or 8788
# when 8787 is taken, since the page's policy lets its WebSocket reach only these; scripted
# members on the project's chat channel. Screenshots go to $QH_BUILD_DIR/chat-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export QH_FAKE_SERVICE_FOR_PAGE=1
# Two or three dev hosts in one run: more than the stand-in's usual five minutes on a busy machine.
export fake_max_seconds=600
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" chat-browser.test.mjs
