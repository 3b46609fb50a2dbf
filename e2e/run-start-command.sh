#!/usr/bin/env bash
# The run command as a new user meets it: `bash scripts/run.sh` without QUILLHAVEN_API on the
# built tree, under Xvfb with a private session bus and temporary HOME/XDG folders. It starts
# the local service on 8787 (8788 when 8787 is taken), the program's browser sign-in reaches its
# form (filled by a test browser), the library opens; the service ends with the program and keeps
# the account for the next run. Two runs with two libraries share one service, which ends after
# the last; a stale lock is replaced; both ports taken give a clear failure. Without a Secret
# Service the run command says how to get one and the sign-in shows the store's error
# (start-command-inner.sh). Beside them the local service's own tests, which use free ports.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${QH_BUILD_DIR:-$root/build}
[ -x "$build/quillhaven" ] || { echo "start-command: $build/quillhaven is missing" >&2; exit 1; }
[ -d "$here/node_modules/playwright-core" ] || (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
(cd "$root/testing/fake-service" && node --test test/) >"$work/service-tests.log" 2>&1 </dev/null &
service_tests=$!
unset QUILLHAVEN_API ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
runs_rc=0
QH_SMOKE_WORK=$work QH_BUILD_DIR=$build HOME=$work/home \
  timeout 480 xvfb-run -a -n "${QH_XVFB_SERVER_NUM:-99}" -s "-noreset -screen 0 1920x1200x24" dbus-run-session -- bash "$here/start-command-inner.sh" \
  || runs_rc=$?
service_rc=0
wait "$service_tests" || service_rc=$?
cat "$work/service-tests.log"
[ $service_rc = 0 ] || echo "start-command: the local service's own tests failed (exit $service_rc)" >&2
[ $runs_rc = 0 ] || exit $runs_rc
exit $service_rc
