#!/usr/bin/env bash
# Time from process start to the main window shown, for the real desktop program under Xvfb,
# beside a minimal window that follows the same show rule (build/bench_minimal_window: a bare
# window and view whose one-line page asks to be shown after two animation frames). Runs
# alternate program and floor; prints each run and the medians with their ratio, and where the
# program's start goes: the medians of its own milestones in the test report (the toolkit, the
# window with its view, the page's first request, the page loaded, the page's first command).
# Usage: bench/host-startup.sh [build folder] [runs]. Prints figures; never fails on them.
set -euo pipefail
build=${1:-$(dirname "$0")/../build}
runs=${2:-7}
bin=$(cd "$build" && pwd)/quillhaven
floor=$(cd "$build" && pwd)/bench_minimal_window
inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
set -euo pipefail
bin=$1 floor=$2 runs=$3
# Milliseconds from launch to "window-shown" in the test report of one start of $1; with $2,
# also the milestones, appended to the file $2 as one line.
shown_after() {
  local work start pid shown
  work=$(mktemp -d)
  mkdir -p "$work"/{data,config,cache,runtime,library}
  chmod 700 "$work/runtime"
  start=$(date +%s%3N)
  HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
    XDG_RUNTIME_DIR=$work/runtime SCREENPLAY_LIBRARY_DIR=$work/library QUILLHAVEN_NO_UPDATE_CHECK=1 \
    QUILLHAVEN_TEST_REPORT=$work/report NO_AT_BRIDGE=1 "$1" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 300); do grep -q ' window-shown ' "$work/report" 2>/dev/null && break; sleep 0.02; done
  shown=$(grep ' window-shown ' "$work/report" | head -1 | cut -d' ' -f1)
  if [ -n "${2:-}" ]; then
    local line="" at
    for mark in ' toolkit-ready' ' window-built' ' asset /index.html' ' load-finished' ' invoke-'; do
      at=$(grep -m1 -- "$mark" "$work/report" | cut -d' ' -f1)
      line+="$(( ${at:-$start} - start )) "
    done
    echo "$line" >> "$2"
  fi
  kill -TERM $pid; wait $pid || true
  rm -rf "$work"
  echo $(( shown - start ))
}
program=() minimal=()
marks=$(mktemp)
for i in $(seq "$runs"); do
  p=$(shown_after "$bin" "$marks"); m=$(shown_after "$floor")
  program+=("$p"); minimal+=("$m")
  echo "run $i: program shown after $p ms, minimal window after $m ms"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mp=$(median "${program[@]}"); mm=$(median "${minimal[@]}")
column() { awk -v c="$1" '{print $c}' "$marks"; }
echo "run: program milestones, medians from launch: toolkit $(median $(column 1)) ms, window and view built $(median $(column 2)) ms, page requested $(median $(column 3)) ms, page loaded $(median $(column 4)) ms, first command $(median $(column 5)) ms, shown $(median "${program[@]}") ms"
rm -f "$marks"
echo "run: start to first paint, medians: program $mp ms, minimal window $mm ms ($(awk -v a="$mp" -v b="$mm" 'BEGIN {printf "%.2f", a/b}')x)"
INNER
xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- bash "$inner" "$bin" "$floor" "$runs" 2>/dev/null | grep '^run'
