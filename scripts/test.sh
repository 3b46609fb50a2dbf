#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QH_BUILD_DIR:-$root/build}
jobs=$(nproc)

# Each phase ends with a line of its wall time and of the processor time its processes used
# (user and system, of every process waited for), so that a log shows where the time goes and how
# a machine with fewer cores would fare.
# `times` runs in this shell: a command substitution would ask a subshell without children.
mkdir -p "$build"
cpu_file=$build/.phase-times
children_cpu() {
  times >"$cpu_file"
  cpu_now=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_file")
}
phase_started=$SECONDS
children_cpu
phase_cpu=$cpu_now
took() {
  children_cpu
  echo "== $1 took $((SECONDS - phase_started)) s (processor time $((cpu_now - phase_cpu)) s)"
  phase_started=$SECONDS
  phase_cpu=$cpu_now
}

bash scripts/install-deps.sh
took "installing"

echo "== ui: build"
(cd ui && npm run --silent build)
took "ui: build"

# The lint keeps one core busy for a minute or more: it runs beside the C++ build and its output
# follows the build's.
lint_log=$(mktemp -t qh-lint-XXXXXX.log)
(cd ui && npm run --silent lint) >"$lint_log" 2>&1 </dev/null &
lint_pid=$!
trap 'kill "$lint_pid" 2>/dev/null || true; rm -f "$lint_log"' EXIT

# A compiler cache, where there is one, lets a second run or another clone on this machine reuse
# what an earlier build compiled (paths inside the checkout count relative to it).
compiler_cache=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
  compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# GCC collects its garbage from 128 MB of heap on, which for this code's units is a sixth of the
# compile time. Where memory allows every job the 1.6 GB a unit then takes at most, collection
# starts at 1 GB instead.
compiler_heap=""
available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
if c++ --version 2>/dev/null | grep -q 'Free Software Foundation' && ((available_kb / jobs >= 3 * 1024 * 1024)); then
  compiler_heap="--param ggc-min-heapsize=1048576"
fi

echo "== configure and build"
# The optimised build is what the end-to-end scripts run and the benchmarks measure; the test
# executables are built once, under the sanitizers below (they were half of this build).
# Line tables instead of full debug information: profiles and stack traces keep their lines, and
# the build takes a quarter less. Eight sources to a unit, as in the sanitizer build below: it
# takes two-fifths less processor time (a build configured without it compiles each file alone).
cmake -S . -B "$build" -G Ninja "${compiler_cache[@]}" -DQH_TESTS=OFF \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 -DCMAKE_CXX_FLAGS="$compiler_heap" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$build" -j "$jobs"
took "configure and build"

echo "== ui: lint"
lint_rc=0
wait "$lint_pid" || lint_rc=$?
cat "$lint_log"
rm -f "$lint_log"
trap - EXIT
[ $lint_rc = 0 ] || { echo "== ui: lint failed (exit $lint_rc)"; exit 1; }
took "ui: lint, after the build"

echo "== ui: unit tests"
# The ten slowest tests close the phase, with the share of their time limit each took: one that
# needs more than a quarter of it on two cores fails on some slower machine.
(cd ui && QH_SLOWEST_TESTS=10 npx vitest run)
took "ui: unit tests"
echo "== ui: office conversion checks"
(cd ui && QH_OFFICE_TESTS=1 npx vitest run office)
took "ui: office conversion checks"

# The C++ tests, unoptimised under AddressSanitizer and UndefinedBehaviorSanitizer (own build
# folder; benchmarks left out). Any report fails the test that caused it. A small quarantine keeps
# freed memory from counting towards the dev host's measured peak. The desktop program of this
# build walks a short import road of its own among the end-to-end scripts
# (run-import-desktop-sanitized.sh).
#
# Their build runs beside the end-to-end scripts, in the idle scheduling class: it gets a core
# only while the scripts leave one idle (they mostly wait for their pages and windows), so they
# run about as fast as without it, and most of the time it took alone is saved. Beside the optimised build, which keeps the cores busy, it
# would only crowd the caches, and beside the unit tests it made them up to half as slow again.
# Where other work keeps every core busy it gets next to nothing: what it has not built once
# nothing else of the run is left is built then at the usual priority (`finish_sanitized`). Its
# tests run once the end-to-end scripts have ended.
sanitized=${QH_SANITIZE_BUILD_DIR:-$build-sanitize}
# Line tables are all a report's stack needs, and take less to build than full debug information.
# The sources go to the compiler eight to a unit: each unit parses and instantiates the shared
# headers once instead of eight times, which halves this build. Names at file scope must
# therefore differ between the files of one target.
sanitize_flags="-O0 -g1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
idle=(nice -n 19)
if chrt --idle 0 true 2>/dev/null; then idle+=(chrt --idle 0); fi
if ionice -c 3 true 2>/dev/null; then idle+=(ionice -c 3); fi
sanitize_log=$(mktemp -t qh-sanitize-build-XXXXXX.log)
sanitize_done=$(mktemp -u -t qh-sanitize-build-XXXXXX.done)
# Configures and builds the sanitizer build with the command prefix "$@" (none: the usual
# priority), then writes its exit status to $sanitize_done.
build_sanitized() {
  local started=$SECONDS rc=0
  "$@" cmake -S . -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${compiler_cache[@]}" \
    -DCMAKE_C_FLAGS="$sanitize_flags" -DCMAKE_CXX_FLAGS="$sanitize_flags $compiler_heap" \
    -DCMAKE_C_FLAGS_DEBUG= -DCMAKE_CXX_FLAGS_DEBUG= -DQH_BENCHMARKS=OFF \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 >/dev/null &&
    "$@" cmake --build "$sanitized" -j "$jobs" || rc=$?
  echo "== the sanitizer build${1:+ beside the end-to-end tests} took $((SECONDS - started)) s (exit $rc)"
  # Written last, whole: the end-to-end pool reads it to start the scripts that need this build.
  echo "$rc" >"$sanitize_done.tmp" && mv "$sanitize_done.tmp" "$sanitize_done"
}
# In a process group of its own (job control on for the moment), so that it can be stopped with
# its compilers.
set -m
build_sanitized "${idle[@]}" >"$sanitize_log" 2>&1 </dev/null &
sanitize_pid=$!
set +m
trap 'kill -- "-$sanitize_pid" 2>/dev/null || true; rm -f "$sanitize_log" "$sanitize_done"' EXIT
# Once nothing else is left to run: stops the idle build where it is unless it has ended, and
# builds the rest at the usual priority (Ninja keeps what was built). An unprivileged process
# cannot leave the idle class again, hence a new build instead.
finish_sanitized() {
  [ -e "$sanitize_done" ] && return
  kill -- "-$sanitize_pid" 2>/dev/null || true
  wait "$sanitize_pid" 2>/dev/null || true
  [ -e "$sanitize_done" ] && return
  echo "== the sanitizer build goes on at the usual priority" >>"$sanitize_log"
  build_sanitized >>"$sanitize_log" 2>&1 </dev/null
}
echo "== C++ tests with sanitizers: building beside the end-to-end tests"

# The end-to-end scripts. Each keeps its own temporary HOME, library and free loopback ports, so
# they run side by side in one pool of lanes, the longest first (the figures below, or those of
# this build folder's last run), so that no long script starts late and holds up the end. The
# desktop scripts are limited to a few slots, each with its own range of X display numbers
# (xvfb-run's search for a free display is not safe against another xvfb-run starting at the
# same moment). Each script's output is printed whole when it ends.
echo "== end-to-end tests"
e2e_logs=$(mktemp -d -t qh-e2e-logs-XXXXXX)
export QH_BUILD_DIR="$build" QH_E2E_LOGS="$e2e_logs" QH_SANITIZE_BUILD_DIR="$sanitized"
# Seconds per script on two cores; a script not named counts 60.
declare -A e2e_seconds=(
  [run-import-desktop]=234 [run-schedule-browser]=231 [run-workspace-browser]=207
  [run-sendouts-browser]=187 [run-cloud-panels]=177 [run-import-browser]=168
  [run-cloud-sync-desktop]=141 [run-editor-browser]=139 [run-proofs-browser]=114
  [run-desktop-smoke]=110 [run-cloud-sync]=108 [run-cloud-presence]=97 [run-start-command]=90
  [run-chat-browser]=71 [run-ui-browser]=69 [run-desktop-aids]=65 [run-table-read]=51
  [run-cloud-download]=51 [run-import-desktop-sanitized]=48 [run-folder-browser]=33
  [run-breakdown-browser]=29 [run-boards-browser]=27 [run-material-browser]=26
  [run-aids-browser]=25 [run-cloud-share]=24 [run-annotate-browser]=23 [run-palette-browser]=20
  [run-tools-browser]=16 [run-start-race]=14 [run-export-browser]=13 [run-full-disk-start]=9
  [run-cloud-cache-desktop]=5 [run-projects-cli]=2
)
e2e_seconds_file=$build/e2e-seconds.txt
if [ -f "$e2e_seconds_file" ]; then
  while read -r name seconds; do
    [[ $seconds =~ ^[0-9]+$ ]] && e2e_seconds[$name]=$seconds
  done <"$e2e_seconds_file"
fi
# Scripts whose page needs the service on 8787/8788 each get a network namespace of their own,
# where these ports are free, when the machine allows one; otherwise they take turns.
own_network=()
if unshare --net sh -c 'ip link set lo up' 2>/dev/null; then
  own_network=(unshare --net sh -c 'ip link set lo up && exec "$0" "$@"')
fi
run_e2e() {
  local name rc=0 started=$SECONDS
  name=$(basename "$1" .sh)
  local wrap=()
  grep -q 8787 "$1" && wrap=("${own_network[@]}")
  QH_XVFB_SERVER_NUM=${2:-99} "${wrap[@]}" bash "$1" >"$QH_E2E_LOGS/$name.log" 2>&1 </dev/null 8>&- || rc=$?
  {
    flock 9
    echo "== $name ($((SECONDS - started)) s)"
    cat "$QH_E2E_LOGS/$name.log"
    [ $rc = 0 ] || echo "== $name FAILED (exit $rc)"
    [ $rc != 0 ] || echo "$name $((SECONDS - started))" >>"$QH_E2E_LOGS/.seconds"
  } 9>>"$QH_E2E_LOGS/.print-lock"
  [ $rc = 0 ] || : >"$QH_E2E_LOGS/$name.failed"
}
# A browser script with its dev host, Chromium and stand-in keeps one to two cores busy: five
# lanes for every eight cores (six on 8 cores brought the load to 27 and timed out the desktop
# windows' page loads), at least three: on two cores two lanes kept the processors half idle, the
# scripts mostly waiting for the page. Two of five (at least one) may hold a desktop: a third
# beside two gains nothing (the longest script bounds the end) and starves the web views.
lanes=${QH_E2E_JOBS:-$(( jobs * 5 / 8 > 3 ? jobs * 5 / 8 : 3 ))}
desktop_slots=$(( lanes * 2 / 5 > 1 ? lanes * 2 / 5 : 1 ))
queue=()
while read -r _ t; do queue+=("$t"); done < <(
  for t in e2e/run-*.sh; do
    name=$(basename "$t" .sh)
    echo "${e2e_seconds[$name]:-60} $t"
  done | sort -k1,1nr -k2,2
)
# Each lane says on this pipe which one it was when its script has ended.
mkfifo "$e2e_logs/.ended"
exec 8<>"$e2e_logs/.ended"
declare -A running=()  # pid -> "free" or "desktop <display>", " ported" added when it holds the ports
free_displays=()
# QH_XVFB_BASE moves the displays, so that two test runs on one machine keep apart.
for ((i = 0; i < desktop_slots; i++)); do free_displays+=($((${QH_XVFB_BASE:-100} + 20 * i))); done
ports_busy=0
while ((${#queue[@]} + ${#running[@]})); do
  launched=0
  if ((${#running[@]} < lanes)); then
    for i in "${!queue[@]}"; do
      t=${queue[$i]}
      # A script on the sanitizer build waits for it; when that build failed, it cannot run.
      if grep -q QH_SANITIZE_BUILD_DIR "$t"; then
        [ -e "$sanitize_done" ] || continue
        if [ "$(cat "$sanitize_done")" != 0 ]; then
          name=$(basename "$t" .sh)
          echo "== $name not run: the sanitizer build failed"
          : >"$e2e_logs/$name.failed"
          echo "the sanitizer build failed" >"$e2e_logs/$name.log"
          unset "queue[$i]"
          queue=("${queue[@]}")
          launched=1
          break
        fi
      fi
      # The sanitizer build's import road starts the desktop script under xvfb-run.
      if grep -q xvfb-run "$t" || grep -q QH_SANITIZE_BUILD_DIR "$t"; then
        ((${#free_displays[@]})) || continue
        display=${free_displays[0]}
        free_displays=("${free_displays[@]:1}")
        kind="desktop $display"
      else
        display=99 kind=free
      fi
      # Without namespaces the scripts on the fixed ports run one at a time.
      if [ ${#own_network[@]} = 0 ] && grep -q 8787 "$t"; then
        if ((ports_busy)); then
          [ "$kind" = free ] || free_displays=("$display" "${free_displays[@]}")
          continue
        fi
        ports_busy=1 kind="$kind ported"
      fi
      { run_e2e "$t" "$display" || true; echo "$BASHPID" >&8; } &
      running[$!]=$kind
      unset "queue[$i]"
      queue=("${queue[@]}")
      launched=1
      break
    done
  fi
  ((launched)) && continue
  # Only scripts on the sanitizer build are left: it is the one thing still to wait for.
  if ((${#running[@]} == 0)); then
    finish_sanitized
    continue
  fi
  # Now and then without a lane ending: a script may be waiting for the sanitizer build.
  read -r -t 5 ended <&8 || continue
  wait "$ended" || true
  kind=${running[$ended]}
  unset "running[$ended]"
  case "$kind" in desktop*) display=${kind#desktop }; free_displays+=("${display%% *}") ;; esac
  case "$kind" in *ported) ports_busy=0 ;; esac
done
sort -u "$e2e_logs/.seconds" -o "$e2e_seconds_file" 2>/dev/null || true
took "end-to-end tests"

echo "== C++ tests with sanitizers"
finish_sanitized
cat "$sanitize_log"
cxx_rc=$(cat "$sanitize_done" 2>/dev/null || echo 1)
if [ "$cxx_rc" = 0 ]; then
  ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=2:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:quarantine_size_mb=4 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$sanitized" --output-on-failure -j "$jobs" || cxx_rc=$?
fi
took "C++ tests with sanitizers (their build's rest and the tests, after the end-to-end tests)"
[ "$cxx_rc" = 0 ] || echo "== C++ tests with sanitizers failed (exit $cxx_rc)"
failed=""
for mark in "$e2e_logs"/*.failed; do
  [ -e "$mark" ] && failed+="$(basename "$mark" .failed) "
done
if [ -n "$failed" ]; then
  # Each failed script's last lines once more, so that the end of the output says why.
  for name in $failed; do
    echo "== $name, its last lines:"
    grep -v '^dbus-daemon\|^SpiRegistry' "$e2e_logs/$name.log" | tail -n 40
  done
  echo "== end-to-end tests failed: $failed"
  exit 1
fi
echo "== end-to-end tests: all passed"
[ "$cxx_rc" = 0 ] || exit 1
