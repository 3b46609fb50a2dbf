#!/usr/bin/env bash
# The writing proof dialog against the real back end (proofs-browser.test.mjs): stamping switched
# on, typed text in the writing record, the dialog in both themes and languages. Screenshots go to
# $QH_BUILD_DIR/proofs-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" proofs-browser.test.mjs
