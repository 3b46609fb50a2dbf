#!/usr/bin/env bash
# The writing proofs against the real back end and the service stand-in (proofs-browser.test.mjs):
# stamping, the versions dialog's stamp line and check file, a proof page created, opened, checked
# on the stand-in's public page and withdrawn, stamps refused with 503, markup from the service,
# a refused sign-in; every state in both themes and languages. Screenshots go to
# $QH_BUILD_DIR/proofs-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" proofs-browser.test.mjs
