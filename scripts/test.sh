#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QH_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash scripts/install-deps.sh

echo "== ui: build"
(cd ui && npm run --silent build)
echo "== ui: lint"
(cd ui && npm run --silent lint)

echo "== configure and build"
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$jobs"

echo "== C++ tests"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The C++ tests once more, unoptimised under AddressSanitizer and UndefinedBehaviorSanitizer
# (own build folder; benchmarks left out). Any report fails the test that caused it. A small
# quarantine keeps freed memory from counting towards the dev host's measured peak.
echo "== C++ tests with sanitizers"
sanitized=${QH_SANITIZE_BUILD_DIR:-$build-sanitize}
sanitize_flags="-O0 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$sanitize_flags" -DCMAKE_CXX_FLAGS="$sanitize_flags" \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$sanitized" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=2:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:quarantine_size_mb=4 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$sanitized" --output-on-failure -j "$jobs"

echo "== ui: unit tests"
(cd ui && npx vitest run)
echo "== ui: office conversion checks"
(cd ui && QH_OFFICE_TESTS=1 npx vitest run office)

# The end-to-end scripts. Each keeps its own temporary HOME, library and free loopback ports, so
# they run side by side: the desktop scripts in two lanes, each with its own range of X display
# numbers (xvfb-run's search for a free display is not safe against another xvfb-run starting at
# the same moment), the browser and command-line scripts in QH_E2E_JOBS further lanes. Each
# script's output is printed whole when it ends.
echo "== end-to-end tests"
e2e_logs=$(mktemp -d -t qh-e2e-logs-XXXXXX)
export QH_BUILD_DIR="$build" QH_E2E_LOGS="$e2e_logs"
run_e2e() {
  local name rc=0 started=$SECONDS
  name=$(basename "$1" .sh)
  # Scripts that need the page's service ports 8787/8788 take turns, wherever their lane.
  local ports=()
  grep -q 8787 "$1" && ports=(flock "$QH_E2E_LOGS/.page-ports")
  QH_XVFB_SERVER_NUM=${2:-99} "${ports[@]}" bash "$1" >"$QH_E2E_LOGS/$name.log" 2>&1 </dev/null || rc=$?
  {
    flock 9
    echo "== $name ($((SECONDS - started)) s)"
    cat "$QH_E2E_LOGS/$name.log"
    [ $rc = 0 ] || echo "== $name FAILED (exit $rc)"
  } 9>>"$QH_E2E_LOGS/.print-lock"
  [ $rc = 0 ] || : >"$QH_E2E_LOGS/$name.failed"
}
export -f run_e2e
# The long dialog road first, so that the other desktop scripts share the second lane.
desktop=() others=()
for t in e2e/run-import-desktop.sh e2e/run-*.sh; do
  case " ${desktop[*]} ${others[*]} " in *" $t "*) continue ;; esac
  if grep -q "xvfb-run" "$t"; then desktop+=("$t"); else others+=("$t"); fi
done
# The browser scripts on the page's fixed service ports get a lane of their own, one after
# another, so that none of them holds a shared lane while it waits for the ports.
ported=() free=()
for t in "${others[@]}"; do
  if grep -q 8787 "$t"; then ported+=("$t"); else free+=("$t"); fi
done
lanes=${QH_E2E_JOBS:-$(( jobs / 3 > 1 ? jobs / 3 : 1 ))}
for i in "${!desktop[@]}"; do printf '%s\0%s\0' "${desktop[$i]}" $((100 + 20 * i)); done \
  | xargs -0 -r -n 2 -P 2 bash -c 'run_e2e "$0" "$1"' &
desktop_lanes=$!
(for t in "${ported[@]}"; do run_e2e "$t"; done) &
ported_lane=$!
printf '%s\0' "${free[@]}" | xargs -0 -r -n 1 -P "$lanes" bash -c 'run_e2e "$0"'
wait "$desktop_lanes" "$ported_lane"
failed=""
for mark in "$e2e_logs"/*.failed; do
  [ -e "$mark" ] && failed+="$(basename "$mark" .failed) "
done
if [ -n "$failed" ]; then
  echo "== end-to-end tests failed: $failed"
  exit 1
fi
echo "== end-to-end tests: all passed"
