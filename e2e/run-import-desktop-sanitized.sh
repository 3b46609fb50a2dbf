#!/usr/bin/env bash
# The import road through the GTK file dialog (run-import-desktop.sh, under xvfb-run) with the
# program of the sanitizer build: three rounds, the first two holding the dialog open past the
# life of WebKit's script context for the page's messages. WebKit allocates through its own
# allocator, which AddressSanitizer cannot see; Malloc=1 puts it on the system's, so that a
# fault in WebKit's heap from the program's side (a value made in a context WebKit has dropped)
# is reported where it happens. Any sanitizer report fails the road.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${QH_BUILD_DIR:-$here/../build}
sanitized=${QH_SANITIZE_BUILD_DIR:-$build-sanitize}
[ -x "$sanitized/quillhaven" ] || { echo "import-desktop-sanitized: $sanitized/quillhaven is missing (the sanitizer build of scripts/test.sh)" >&2; exit 1; }
# The GTK stack leaks by design: leaks are not counted, everything else is.
export Malloc=1 ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
QH_BUILD_DIR=$sanitized QH_IMPORT_DIALOG_ROUNDS=${QH_IMPORT_DIALOG_ROUNDS:-3} \
  QH_IMPORT_DIALOG_HOLD_ROUNDS=${QH_IMPORT_DIALOG_HOLD_ROUNDS-1 2} QH_IMPORT_DIALOG_SHOT=$sanitized/import-dialog.png \
  exec bash "$here/run-import-desktop.sh"
