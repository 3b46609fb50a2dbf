#!/usr/bin/env bash
# Time from process start to the main window shown, for the real desktop program under Xvfb,
# beside a minimal window that follows the same show rule (build/bench_minimal_window: a bare
# window and view whose one-line page asks to be shown after two animation frames). Runs
# alternate program and floor; prints each run and the medians with their ratio, and where the
# program's start goes: the medians of its own milestones in the test report (the toolkit, the
# window with its view, the page's first request, the page committed and loaded, the page's first
# command), and the same milestones of the minimal window below them, each stage's floor.
# With a second build folder, its program runs in the same rotation (program, other program,
# minimal window), so a change is compared with the state before it under the same load. A start
# that the host's fallback showed (the page never asked) is marked: its time says nothing about
# the page. The page's share is the time from its first request to the window shown. A second
# floor, the React floor, is the minimal window whose page is the production build of React
# rendering one paragraph at once (ui/bench/reactFloor, built into a temporary folder and set inline
# into the page) under the same show rule: what the React runtime alone adds to a page's start.
# Usage: bench/host-startup.sh [build folder] [runs] [other build folder]. Prints figures; never
# fails on them.
set -euo pipefail
build=${1:-$(dirname "$0")/../build}
runs=${2:-7}
bin=$(cd "$build" && pwd)/quillhaven
floor=$(cd "$build" && pwd)/bench_minimal_window
other=${3:+$(cd "$3" && pwd)/quillhaven}
inner=$(mktemp)
probe=$(mktemp --suffix=.js)
react_build=$(mktemp -d)
trap 'rm -rf "$inner" "$probe" "$react_build"' EXIT
ui=$(cd "$(dirname "$0")/../ui" && pwd)
VITE_CONFIG_NATIVE_IGNORE_WARNING=true node "$ui/node_modules/vite/bin/vite.js" build --config "$ui/bench/reactFloor/vite.config.ts" \
  --outDir "$react_build/dist" >/dev/null
react_page=$react_build/page.html
script=$(find "$react_build/dist/assets" -name '*.js')
[ "$(echo "$script" | wc -l)" = 1 ] || { echo "the React floor did not build into one script" >&2; exit 1; }
{
  printf '<!DOCTYPE html><html><body style="background:#141311"><div id="root"></div><script type="module">'
  cat "$script"
  printf '</script></body></html>'
} > "$react_page"
# Run in the page once it has loaded: the page's own marks (its start once the scripts are in, the
# texts ready, the first view committed, the window asked for, and the first of the two frames
# between those two), in milliseconds of the page's clock, the moment the window was asked for
# on the system clock (the test report's clock), and the entry's run on the page's clock: from
# there to the start, the page waits for the start's code to arrive, be parsed and run.
cat > "$probe" <<'PROBE'
const at = (name) => Math.round(performance.getEntriesByName(name)[0]?.startTime ?? -1);
for (let tries = 0; tries < 200 && at('show') < 0; tries++) await new Promise((resolve) => setTimeout(resolve, 50));
return `page-marks ${at('start')} ${at('texts')} ${at('first-view')} ${at('show')} ${at('first-frame')} ${Math.round(performance.timeOrigin + at('show'))} ${at('entry')}`;
PROBE
cat > "$inner" <<'INNER'
set -euo pipefail
bin=$1 floor=$2 runs=$3 other=${4:-} probe=$5 react_page=$6
# Milliseconds from launch to "window-shown" in the test report of one start of $1, followed by
# " fallback" when the host's fallback showed it; with $2, also the milestones, appended to the
# file $2 as one line (-1 where a mark is missing); with $3 (the floor), no page marks are awaited;
# with $4, the floor loads that page instead of its own.
shown_after() {
  local work start pid shown by
  work=$(mktemp -d)
  mkdir -p "$work"/{data,config,cache,runtime,library}
  chmod 700 "$work/runtime"
  start=$(date +%s%3N)
  HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
    XDG_RUNTIME_DIR=$work/runtime SCREENPLAY_LIBRARY_DIR=$work/library QUILLHAVEN_NO_UPDATE_CHECK=1 \
    QUILLHAVEN_TEST_REPORT=$work/report QUILLHAVEN_TEST_SCRIPT=$probe QUILLHAVEN_BENCH_PAGE=${4:-} NO_AT_BRIDGE=1 "$1" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1000); do grep -q ' window-shown ' "$work/report" 2>/dev/null && break; sleep 0.02; done
  shown=$(grep ' window-shown ' "$work/report" | head -1 | cut -d' ' -f1)
  by=$(grep ' window-shown ' "$work/report" | head -1 | grep -o 'by=[a-z-]*' || true)
  if [ -n "${2:-}" ]; then
    local line="" at
    for mark in ' start$' ' toolkit-ready' ' window-built' ' asset /index.html' ' load-committed' ' load-finished' ' invoke-' \
      ' window-shown'; do
      at=$(grep -m1 -- "$mark" "$work/report" | cut -d' ' -f1)
      line+="$(( ${at:-$(( start - 1 ))} - start )) "
    done
    if [ -z "${3:-}" ]; then
      for _ in $(seq 250); do grep -q ' script-' "$work/report" && break; sleep 0.02; done
      local reported page asked entry
      reported=$(grep -m1 -o 'page-marks [-0-9 ]*' "$work/report" || true)
      page=$(echo "$reported" | cut -d' ' -f2-6)
      asked=$(echo "$reported" | cut -d' ' -f7)
      entry=$(echo "$reported" | cut -d' ' -f8)
      # A start the fallback showed has no ask to measure the show path from.
      [ "$by" = by=fallback ] && asked=
      [ -n "$page" ] && line+="$page $(( ${asked:-$(( start - 1 ))} - start )) ${entry:--1}"
      host_marks "$work/report" "$start" >> "$2.host"
    fi
    echo "$line" >> "$2"
  fi
  kill -TERM $pid; wait $pid || true
  rm -rf "$work"
  if [ "$by" = by=fallback ]; then echo "$(( shown - start )) fallback"; else echo "$(( shown - start ))"; fi
}
# The back end's side of one start, in milliseconds from launch: the setup hook done, the first
# command routed to the back end, the first command answered (-1 where a mark is missing).
host_marks() {
  local out="" at
  for mark in ' setup-done' ' call ' ' invoke-'; do
    at=$(grep -m1 -- "$mark" "$1" | cut -d' ' -f1)
    out+="$(( ${at:-$(( $2 - 1 ))} - $2 )) "
  done
  echo "$out"
}
# "N ms", with a note when the fallback showed the window.
told() { if [ "$1" = "${1% fallback}" ]; then echo "$1 ms"; else echo "${1% fallback} ms (by the fallback)"; fi; }
program=() minimal=() before=() react=()
marks=$(mktemp) other_marks=$(mktemp) floor_marks=$(mktemp) react_marks=$(mktemp)
for i in $(seq "$runs"); do
  p=$(shown_after "$bin" "$marks")
  line="run $i: program shown after $(told "$p")"
  if [ -n "$other" ]; then
    o=$(shown_after "$other" "$other_marks")
    before+=("${o% fallback}")
    line+=", other program after $(told "$o")"
  fi
  m=$(shown_after "$floor" "$floor_marks" floor)
  r=$(shown_after "$floor" "$react_marks" floor "$react_page")
  program+=("${p% fallback}"); minimal+=("$m"); react+=("$r")
  echo "$line, minimal window after $m ms, React floor after $r ms"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
column() { awk -v c="$1" '{print $c}' "$2"; }
milestones() {
  echo "run: $1 milestones, medians from launch: main entered $(median $(column 1 "$2")) ms, toolkit $(median $(column 2 "$2")) ms, window and view built $(median $(column 3 "$2")) ms, page requested $(median $(column 4 "$2")) ms, page committed $(median $(column 5 "$2")) ms, page loaded $(median $(column 6 "$2")) ms, first command $(median $(column 7 "$2")) ms, shown $(median $(column 8 "$2")) ms; page requested to shown $(median $(awk '{print $8 - $4}' "$2")) ms, committed to shown $(median $(awk '{print $8 - $5}' "$2")) ms"
  if awk 'NF < 15 || $9 < 0 {bad = 1} END {exit bad ? 0 : 1}' "$2"; then return; fi
  echo "run: $1 page marks, medians on the page's clock: entry ran $(median $(column 15 "$2")) ms, scripts in $(median $(column 9 "$2")) ms, texts ready $(median $(column 10 "$2")) ms, first view $(median $(column 11 "$2")) ms, first frame $(median $(column 13 "$2")) ms, window asked for $(median $(column 12 "$2")) ms; from launch: window asked for $(median $(awk '$14 >= 0 {print $14}' "$2")) ms, asked to shown $(median $(awk '$14 >= 0 {print $8 - $14}' "$2")) ms (starts the page showed)"
}
# The floor's milestones: it has no page request of its own (its page is given inline) and no command.
floor_milestones() {
  echo "run: $2 milestones, medians from launch: main entered $(median $(column 1 "$1")) ms, toolkit $(median $(column 2 "$1")) ms, window and view built $(median $(column 3 "$1")) ms, page committed $(median $(column 5 "$1")) ms, page loaded $(median $(column 6 "$1")) ms, shown $(median $(column 8 "$1")) ms; committed to shown $(median $(awk '{print $8 - $5}' "$1")) ms"
}
host_milestones() {
  [ -s "$2.host" ] || return 0
  echo "run: $1 back end, medians from launch: setup done $(median $(column 1 "$2.host")) ms, first command routed $(median $(column 2 "$2.host")) ms, first command answered $(median $(column 3 "$2.host")) ms"
}
milestones program "$marks"
host_milestones program "$marks"
[ -z "$other" ] || { milestones "other program" "$other_marks"; host_milestones "other program" "$other_marks"; }
floor_milestones "$floor_marks" "minimal window"
floor_milestones "$react_marks" "React floor"
rm -f "$marks" "$other_marks" "$floor_marks" "$react_marks" "$marks.host" "$other_marks.host"
mp=$(median "${program[@]}"); mm=$(median "${minimal[@]}"); mr=$(median "${react[@]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
echo "run: start to first paint, medians: program $mp ms, minimal window $mm ms ($(ratio "$mp" "$mm")x), React floor $mr ms ($(ratio "$mp" "$mr")x of it; the floor $(ratio "$mr" "$mm")x the minimal window)"
if [ -n "$other" ]; then
  mo=$(median "${before[@]}")
  echo "run: start to first paint, medians: other program $mo ms ($(ratio "$mo" "$mm")x, $(ratio "$mo" "$mr")x of the React floor)"
fi
INNER
xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- bash "$inner" "$bin" "$floor" "$runs" "$other" "$probe" "$react_page" 2>/dev/null | grep '^run'
