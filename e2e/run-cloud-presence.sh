#!/usr/bin/env bash
# The collaborators of a cloud project in the dev host's page (cloud-presence-browser.test.mjs):
# the stand-in on 8787, or 8788 when 8787 is taken, since the page's policy lets its WebSocket
# reach only these; scripted peers on the project's channel, and a write member's raw client
# sending the open script what the schema does not take. Screenshots go to
# $QH_BUILD_DIR/cloud-presence-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export QH_FAKE_SERVICE_FOR_PAGE=1
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" cloud-presence-browser.test.mjs
