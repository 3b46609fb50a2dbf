#!/usr/bin/env bash
# The PDF export against the real back end (export-browser.test.mjs): a screenplay imported
# through the dev host's open dialog, exported through the toolbar's export menu and PDF dialog
# into the file the dev host's save dialog answers with, checked with qpdf and poppler; then a
# kept version restored. Screenshots go to $QH_BUILD_DIR/export-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" export-browser.test.mjs
