#!/usr/bin/env bash
# The program always starts: fresh starts of the real desktop program, each with its own HOME,
# XDG folders, library and Secret Service (a private session bus with an unlocked keyring), under
# Xvfb. Most starts preload a library of the test's own that makes the race between the window's
# toolkit and the session's first Secret Service look-up certain (start-race-inner.sh); the rest
# start plainly beside busy cores. A start whose window is not mapped within 20 s fails, and so
# does a delayed start in which the program added an environment variable beside a thread of
# GLib's or its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${QH_BUILD_DIR:-$root/build}
for f in quillhaven qh-start-race-preload.so; do
  [ -e "$build/$f" ] || { echo "start-race: $build/$f is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
# -noreset: between two starts no client holds the display, and a server that resets then
# refuses the next start's connection now and then ("the display could not be opened").
QH_SMOKE_WORK=$work QH_SMOKE_BIN=$build/quillhaven QH_RACE_PRELOAD=$build/qh-start-race-preload.so HOME=$work/home \
  timeout 170 xvfb-run -a -n "${QH_XVFB_SERVER_NUM:-99}" -s "-noreset -screen 0 1600x1000x24" bash "$here/start-race-inner.sh"
