#!/usr/bin/env bash
# Runs inside xvfb-run + dbus-run-session; see run-desktop-smoke.sh.
set -euo pipefail
bin=$QH_SMOKE_BIN
. "$(dirname "$0")/desktop-common.sh" desktop-smoke
visible_windows() { xdotool search --onlyvisible --name '^Quillhaven$' 2>/dev/null | wc -l; }
windows_are() { [ "$(visible_windows)" = "$1" ]; }
report_ms() { grep -E "$1" "$report" | head -1 | cut -d' ' -f1; }

# ---- 1. first start: the page shows the window ----
: > "$report"
"$bin" > "$work/run1.out" 2>&1 &
pid=$!
if wait_report ' window-shown ' 20; then ok "window shown ($(grep ' window-shown ' "$report" | head -1 | cut -d' ' -f3))"
else fail "the window was never shown"; fi
sleep 0.5
settles 5 windows_are 1 && ok "one visible window titled Quillhaven" || fail "visible windows: $(visible_windows)"
grep -qE ' asset /index.html text/html csp$' "$report" && ok "page served from the asset scheme with its policy" \
  || fail "no page answer with a policy"
grep -qE ' load-finished quillhaven://localhost/' "$report" && ok "page loaded in the app origin" || fail "page did not load"
grep -qE ' invoke-(ok|error) ' "$report" && ok "command round trip: $(grep -E ' invoke-' "$report" | head -1 | cut -d' ' -f2-)" \
  || fail "no command answered"
grep -qE ' invoke-ok plugin:window\|show ' "$report" && ok "the page showed the window through the bridge" \
  || fail "the page did not call plugin:window|show"
if grep -q ' asset /assets/index-placeholder.js' "$report"; then
  grep -qE ' event placeholder://csp-violation .*script-src' "$report" && ok "policy enforced (code from text refused)" \
    || fail "no policy violation reported"
fi

grep -qE ' script-' "$report" && fail "a page script ran without QUILLHAVEN_TEST_SCRIPT" || ok "no page script without the variable"

# ---- 2. a second launch exits 0 and leaves one window ----
set +e
timeout 20 "$bin" > "$work/run2.out" 2>&1
rc=$?
set -e
[ $rc = 0 ] && ok "second launch exited 0" || fail "second launch exit code $rc"
wait_report ' second-instance' 5 && ok "first instance got the second launch" || fail "no second-instance callback"
sleep 0.3
[ "$(visible_windows)" = 1 ] && ok "still one window" || fail "windows after second launch: $(visible_windows)"

# ---- 3. screenshot, not blank ----
import -window root "$QH_SMOKE_SHOT"
colours=$(convert "$QH_SMOKE_SHOT" -format '%k' info:)
[ "$colours" -gt 4 ] && ok "screenshot $QH_SMOKE_SHOT has $colours colours" || fail "screenshot looks blank ($colours colours)"

# ---- 4. closing saves the window state ----
kill -TERM $pid
set +e; wait $pid; rc=$?; set -e
[ $rc = 0 ] && ok "closed with exit code 0" || fail "exit code after close: $rc"
state=$XDG_CONFIG_HOME/net.quillhaven.desktop/.window-state.json
if [ -f "$state" ] && python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["main"]["width"]>=1024' "$state"; then
  ok "window state saved: $(tr -d ' \n' < "$state")"
else fail "no window state in $state"; fi
log=$XDG_DATA_HOME/net.quillhaven.desktop/logs/Quillhaven.log
[ -f "$log" ] && ok "log file at $log" || fail "no log file"

# ---- 5. a page that never shows the window: the fallback does after 4 s; a saved window
# state wins over centring. A test script that throws is reported as failed. ----
printf '{"main":{"width":1200,"height":700,"x":100,"y":80,"maximized":false}}' > "$state"
: > "$report"
printf 'await new Promise((resolve) => setTimeout(resolve, 10));\nthrow new Error("probe-refused " + location.pathname);\n' > "$work/throws.js"
QUILLHAVEN_TEST_SCRIPT=$work/throws.js QUILLHAVEN_TEST_START_PATH=/icons/icon-192.png "$bin" > "$work/run3.out" 2>&1 &
pid=$!
wait_report ' ready$' 20 || fail "third start not ready"
sleep 2
[ "$(visible_windows)" = 0 ] && ok "window hidden while the page does not show it" || fail "window visible too early"
if wait_report ' window-shown by=fallback' 10; then
  waited=$(( $(report_ms ' window-shown ') - $(report_ms ' ready$') ))
  [ $waited -ge 3900 ] && ok "fallback showed the window after ${waited} ms" || fail "fallback after only ${waited} ms"
else fail "the fallback never showed the window"; fi
settles 5 windows_are 1 && ok "fallback window visible" || fail "fallback window not visible"
wid=$(xdotool search --onlyvisible --name '^Quillhaven$' | head -1)
geometry=$(xwininfo -id "$wid" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print w"x"h"+"x"+"y}')
[ "$geometry" = "1200x700+100+80" ] && ok "saved window state restored ($geometry)" || fail "window geometry $geometry, expected 1200x700+100+80"
min=$(xprop -id "$wid" WM_NORMAL_HINTS | grep -i 'minimum size' | grep -o '[0-9]* by [0-9]*' || true)
[ "$min" = "1024 by 640" ] && ok "minimum size 1024 x 640" || fail "minimum size hint: '$min'"
grep -qE '^\[[0-9-]{10}\]\[[0-9:]{8}\]\[WARN\]\[app_lib\] Fenster wurde vom Frontend nicht angezeigt – Fallback greift$' "$log" \
  && ok "fallback warning logged" || fail "fallback warning missing from the log"
grep -qE ' script-error .*probe-refused /icons/icon-192.png' "$report" && ok "a throwing page script is reported as failed" \
  || fail "no script-error for the throwing script: $(grep -E ' script-' "$report" | head -1)"
grep -qE ' script-ok' "$report" && fail "the throwing script was reported as passed"
kill -TERM $pid; wait $pid || true

# ---- 6. a setup hook that fails once the window is built tells its message in a message box,
# then ends the start with exit code 101, shows no window and leaves what it could not use as it was ----
: > "$report"
printf 'kein Ordner\n' > "$work/library-file"
SCREENPLAY_LIBRARY_DIR=$work/library-file "$bin" > "$work/run4.out" 2>&1 &
failing=$!
box=$(timeout 20 xdotool search --sync --onlyvisible --pid "$failing" 2>/dev/null | head -1 || true)
if [ -n "$box" ]; then
  grep -qE ' setup-failed Speicherfehler: Dateisystem: Not a directory$' "$report" \
    && ok "failed setup told in a message box" || fail "message box without the reason: $(grep ' setup-failed' "$report")"
  xdotool windowfocus --sync "$box" key Return
else fail "no message box for the failed setup"; fi
set +e
timeout 10 tail --pid="$failing" -f /dev/null; kill -0 "$failing" 2>/dev/null && kill -KILL "$failing"
wait "$failing"; rc=$?
set -e
[ $rc = 101 ] && ok "failed setup exited 101" || fail "failed setup exit code $rc"
grep -qE '^Failed to setup app: error encountered during setup hook: .*Not a directory$' "$work/run4.out" \
  && ok "failed setup told: $(grep -m1 '^Failed to setup app' "$work/run4.out")" \
  || fail "no setup failure message: $(head -c 300 "$work/run4.out")"
grep -qE '\[ERROR\]\[app_lib\] Absturz: Failed to setup app: error encountered during setup hook: ' "$log" \
  && ok "failed setup logged" || fail "setup failure missing from the log"
grep -q ' window-built' "$report" && ok "the failure came after the window was built" \
  || fail "the window was not built before the failure"
grep -q ' window-shown ' "$report" && fail "a window was shown for a failed setup" || ok "no window shown for a failed setup"
grep -q ' setup-done' "$report" && fail "setup-done reported for a failed setup" || true
[ "$(cat "$work/library-file")" = "kein Ordner" ] && ok "the library path is left as it was" \
  || fail "the library path was changed"

# ---- 7. one library, two sessions: the second program says that the library is in use and
# ends once told; the command-line tool works beside the first; a killed holder holds nothing ----
: > "$report"
"$bin" > "$work/run5.out" 2>&1 &
pid=$!
wait_report ' setup-done' 20 || fail "the holding program never finished its setup"
other=$work/other-session
mkdir -p "$other/runtime" && chmod 700 "$other/runtime"
: > "$other/report.txt"
XDG_RUNTIME_DIR=$other/runtime QUILLHAVEN_TEST_REPORT=$other/report.txt "$bin" > "$work/run6.out" 2>&1 &
second=$!
in_use='Die Bibliothek wird schon von einem anderen Quillhaven-Fenster verwendet.'
for _ in $(seq 1 100); do grep -q ' library-in-use ' "$other/report.txt" && break; sleep 0.1; done
grep -qF " library-in-use $in_use" "$other/report.txt" && ok "second session told: $in_use" \
  || fail "second session: $(head -c 300 "$other/report.txt")"
box=$(xdotool search --sync --onlyvisible --pid "$second" 2>/dev/null | head -1 || true)
if [ -n "$box" ]; then
  import -window "$box" "$work/in-use.png" 2>/dev/null || true
  xdotool windowfocus --sync "$box" key Return
else fail "no message box of the second session"; fi
set +e; timeout 10 tail --pid="$second" -f /dev/null; kill -0 "$second" 2>/dev/null && kill -KILL "$second"
wait "$second"; rc=$?; set -e
[ $rc = 0 ] && ok "the second session ended with exit code 0 once told" || fail "second session exit code $rc"
grep -q ' window-built' "$other/report.txt" && fail "the second session built a window" || ok "the second session built no window"
listed=$("$QH_SMOKE_BUILD/qh-invoke" library_list_projects 2> "$work/tool.err" || true)
[ "$listed" = "[]" ] && ok "the command-line tool works beside the program" || fail "qh-invoke beside the program: $listed $(head -c 200 "$work/tool.err")"
kill -KILL $pid; wait $pid 2>/dev/null || true
: > "$other/report.txt"
XDG_RUNTIME_DIR=$other/runtime QUILLHAVEN_TEST_REPORT=$other/report.txt "$bin" > "$work/run7.out" 2>&1 &
second=$!
for _ in $(seq 1 200); do grep -qE ' (setup-done|library-in-use)' "$other/report.txt" && break; sleep 0.1; done
grep -q ' setup-done' "$other/report.txt" && ok "after the holder was killed the library opens in the other session" \
  || fail "after the kill: $(head -c 300 "$other/report.txt")"
kill -TERM $second; wait $second || true

# ---- 8. the bridge answers the app origin's top frame only: a frame of another origin (a
# sandboxed one) and an about:srcdoc frame, calling through the handler as a frame can, are
# refused at once, and the page's own calls still work after them; a confirm is answered from
# its box ----
: > "$report"
cat > "$work/frames.js" <<'JS'
const step = (text) => window.webkit.messageHandlers.quillhavenTest.postMessage(String(text));
const before = await window.__QUILLHAVEN__.invoke('app_info', {});
const probed = new Promise((resolve, reject) => {
  let done = 0;
  addEventListener('message', (event) => {
    if (event.data === 'quillhaven-frame-probed' && ++done === 2) resolve();
  });
  setTimeout(() => reject(new Error(`only ${done} of 2 frames answered`)), 20000);
});
for (const sandbox of ['allow-scripts', null]) {
  const frame = document.createElement('iframe');
  if (sandbox) frame.setAttribute('sandbox', sandbox);
  frame.srcdoc = '<meta name="quillhaven-frame-probe">';
  document.body.append(frame);
}
await probed;
const after = await window.__QUILLHAVEN__.invoke('app_info', {});
await step('confirm');
const confirmed = confirm('Weiter?');
return JSON.stringify({ top: self.origin, same: JSON.stringify(before) === JSON.stringify(after), confirmed });
JS
QUILLHAVEN_TEST_SCRIPT=$work/frames.js "$bin" > "$work/run8.out" 2>&1 &
pid=$!
if wait_report ' script-step confirm$' 40; then
  refused='bridge=undefined {"ok":false,"error":"Invalid invoke message"} | {"ok":false,"error":"Invalid invoke key"}'
  probes=$(grep -c ' script-step frame-probe ' "$report" || true)
  [ "$probes" = 2 ] && ok "two frames called the bridge" || fail "frames that called the bridge: $probes"
  grep -qF " script-step frame-probe origin=null $refused" "$report" && ok "a frame of another origin is refused" \
    || fail "the frame of another origin: $(grep -m1 ' frame-probe origin=null ' "$report")"
  grep ' script-step frame-probe ' "$report" | grep -v ' origin=null ' | grep -qF "$refused" && ok "an about:srcdoc frame is refused" \
    || fail "the about:srcdoc frame: $(grep ' frame-probe ' "$report" | grep -v ' origin=null ' | head -1)"
  main=$(xdotool search --onlyvisible --name '^Quillhaven$' | head -1)
  wait_report ' script-dialog confirm$' 10 || fail "no confirm box"
  box=
  for _ in $(seq 1 50); do
    box=$(xdotool search --onlyvisible --name '^Quillhaven$' | grep -vx "$main" | head -1 || true)
    [ -n "$box" ] && break
    sleep 0.1
  done
  if [ -n "$box" ]; then xdotool windowfocus --sync "$box" key Return; else fail "the confirm box is not on screen"; fi
  if wait_report ' script-(ok|error)' 20; then
    grep -qE ' script-ok \{"top":"[^"]*","same":true,"confirmed":true\}$' "$report" \
      && ok "the page's calls answered beside the frames; confirm answered from its box" \
      || fail "frames road: $(grep -m1 -E ' script-(ok|error)' "$report" | cut -d' ' -f2-)"
  else fail "the frames road never finished"; fi
else fail "the frames road never reached its confirm: $(grep -m1 ' script-error' "$report" | cut -d' ' -f2-)"; fi
kill -TERM $pid; wait $pid || true

if [ $failures -gt 0 ]; then echo "desktop-smoke: $failures failure(s)" >&2; exit 1; fi
echo "desktop-smoke: all checks passed"
