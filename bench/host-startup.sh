#!/usr/bin/env bash
# Time from process start to the main window shown, for the real desktop program under Xvfb.
# Usage: bench/host-startup.sh [build folder] [runs]. Prints figures; never fails on them.
set -euo pipefail
build=${1:-$(dirname "$0")/../build}
runs=${2:-5}
bin=$(cd "$build" && pwd)/quillhaven
inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
set -euo pipefail
bin=$1 runs=$2
for i in $(seq "$runs"); do
  work=$(mktemp -d)
  mkdir -p "$work"/{data,config,cache,runtime,library}
  chmod 700 "$work/runtime"
  start=$(date +%s%3N)
  HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
    XDG_RUNTIME_DIR=$work/runtime SCREENPLAY_LIBRARY_DIR=$work/library QUILLHAVEN_NO_UPDATE_CHECK=1 \
    QUILLHAVEN_TEST_REPORT=$work/report NO_AT_BRIDGE=1 "$bin" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 200); do grep -q ' window-shown ' "$work/report" 2>/dev/null && break; sleep 0.02; done
  shown=$(grep ' window-shown ' "$work/report" | head -1 | cut -d' ' -f1,3)
  ready=$(grep ' ready$' "$work/report" | head -1 | cut -d' ' -f1)
  kill -TERM $pid; wait $pid || true
  echo "run $i: window shown $(( ${shown%% *} - start )) ms after launch (${shown#* }), setup done after $(( ready - start )) ms"
  rm -rf "$work"
done
INNER
xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- bash "$inner" "$bin" "$runs" 2>/dev/null | grep '^run'
