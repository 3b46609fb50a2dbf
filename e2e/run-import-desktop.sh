#!/usr/bin/env bash
# The PDF reader's worker in the real desktop window: the page starts pdf.js's bundled worker
# from the program's own files under the page's security policy and waits for its ready
# message. Runs under Xvfb with a private session bus and temporary HOME/XDG folders.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${QH_BUILD_DIR:-$here/../build}
bin=$build/quillhaven
[ -x "$bin" ] || { echo "import-desktop: $bin is missing" >&2; exit 1; }
worker=$(cd "$here/../ui/dist/assets" && ls pdf.worker*.mjs | head -1)
[ -n "$worker" ] || { echo "import-desktop: no pdf.js worker in ui/dist" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/worker.js" <<JS
const worker = new Worker(location.origin + '/assets/$worker', { type: 'module' });
const answer = await new Promise((resolve) => {
  worker.onmessage = (event) => resolve('message ' + JSON.stringify(event.data));
  worker.onerror = (event) => resolve('error ' + (event.message || 'without message'));
  setTimeout(() => resolve('no answer'), 15000);
});
worker.terminate();
return answer;
JS
export QH_SMOKE_WORK=$work/run QH_SMOKE_BIN=$bin QH_PROBE=$work/worker.js
# The session bus starts its services with the test's HOME.
mkdir -p "$work/run/home"
HOME=$work/run/home timeout 90 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  set -euo pipefail
  . "'"$here"'/desktop-common.sh" import-desktop
  : > "$report"
  QUILLHAVEN_TEST_SCRIPT=$QH_PROBE "$QH_SMOKE_BIN" > "$work/run.out" 2>&1 &
  pid=$!
  if wait_report " script-(ok|error) " 40; then
    grep -qE " script-ok message .*\"action\":\"ready\"" "$report" && ok "pdf.js worker started under the page policy" \
      || fail "worker: $(grep -E " script-" "$report" | head -1 | cut -d" " -f2-)"
  else fail "the probe never finished"; fi
  grep -qE " event [^ ]*csp-violation" "$report" && fail "policy violation: $(grep csp-violation "$report" | head -1)" || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit $failures
'
echo "import-desktop: ok"
