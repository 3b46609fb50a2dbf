#!/usr/bin/env bash
# The writing aids against the real back end (aids-browser.test.mjs): goals with the writing log,
# a sprint run to its summary on the page's fake clock, and the dialogue tuner writing into the
# script. Screenshots go to $QH_BUILD_DIR/aids-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/library-browser.sh" "${QH_BUILD_DIR:-$here/../build}" aids-browser.test.mjs
