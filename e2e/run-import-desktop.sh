#!/usr/bin/env bash
# The import in the real desktop window, under Xvfb with a private session bus and temporary
# HOME/XDG folders:
# 1. the PDF reader's worker: the page starts pdf.js's bundled worker from the program's own
#    files under the page's security policy and waits for its ready message;
# 2. the import road through the GTK file dialog, QH_IMPORT_DIALOG_ROUNDS times in a row (50
#    unless set) in one window: "Importieren", then Ctrl+L, the file's path and Return typed into
#    the dialog through X, the preview, "Importieren", the new project (desktop-import-dialog.js).
#    In the rounds QH_IMPORT_DIALOG_HOLD_ROUNDS names ("2 3 4" unless set) the dialog stays open
#    QH_IMPORT_DIALOG_HOLD_SECONDS (11) before the path is typed, as a person taking their time
#    would: longer than WebKit keeps the script context of the page's last message.
#    The program must not crash, nor make a reply in a script context WebKit may have dropped
#    (the report's "reply-stale-context" lines); GTK critical warnings are counted.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${QH_BUILD_DIR:-$here/../build}
bin=$build/quillhaven
[ -x "$bin" ] || { echo "import-desktop: $bin is missing" >&2; exit 1; }
[ -x "$build/qh-fake-sign-in" ] || { echo "import-desktop: $build/qh-fake-sign-in is missing" >&2; exit 1; }
worker=$(cd "$here/../ui/dist/assets" && ls pdf.worker*.mjs | head -1)
[ -n "$worker" ] || { echo "import-desktop: no pdf.js worker in ui/dist" >&2; exit 1; }
work=$(mktemp -d)
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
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
rounds=${QH_IMPORT_DIALOG_ROUNDS:-50}
hold_rounds=${QH_IMPORT_DIALOG_HOLD_ROUNDS-2 3 4}
hold_seconds=${QH_IMPORT_DIALOG_HOLD_SECONDS:-11}
held_seconds=0
for r in $hold_rounds; do
  if [ "$r" -le "$rounds" ]; then held_seconds=$((held_seconds + hold_seconds)); fi
done
{ echo "globalThis.QH_ROUNDS = $rounds;"; cat "$here/desktop-import-dialog.js"; } > "$work/dialog.js"
cat > "$work/Hafen.fountain" <<'FOUNTAIN'
Title: Hafen

INT. HAFEN - NACHT

Sie wartet am Kai.

ANNA
Wo bist du?

EXT. MOLE - MORGEN

Er kommt nicht.
FOUNTAIN
export QH_SMOKE_WORK=$work/run QH_SMOKE_BIN=$bin QH_PROBE=$work/worker.js QH_DIALOG_SCRIPT=$work/dialog.js \
  QH_FOUNTAIN=$work/Hafen.fountain QH_ROUNDS=$rounds QH_HOLD_ROUNDS="$hold_rounds" QH_HOLD_SECONDS=$hold_seconds
# The library is behind the sign-in: the dialog road signs in against the loopback fake service.
unset ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
# The service outlives every round, however slow the machine.
fake_max_seconds=$((300 + rounds * 10 + held_seconds))
start_fake_service "$root"
export QUILLHAVEN_API=http://127.0.0.1:$fake_port QH_SMOKE_BUILD=$build
# A failed dialog road leaves a screenshot of the screen here.
export QH_SHOT=${QH_IMPORT_DIALOG_SHOT:-$build/import-dialog.png}
# The session bus starts its services with the test's HOME.
mkdir -p "$work/run/home"
HOME=$work/run/home timeout $((120 + rounds * 10 + held_seconds)) xvfb-run -a -n "${QH_XVFB_SERVER_NUM:-99}" -s "-noreset -screen 0 1280x800x24" dbus-run-session -- bash -c '
  set -euo pipefail
  . "'"$here"'/desktop-common.sh" import-desktop
  # Signed in first, into a throw-away keyring, before any program asks the bus for it.
  printf "qh-test" | gnome-keyring-daemon --unlock --components=secrets > /dev/null
  "$QH_SMOKE_BUILD/qh-fake-sign-in" > /dev/null 2> "$work/sign-in.err" || { cat "$work/sign-in.err" >&2; fail "sign-in failed"; exit 1; }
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

  # ---- the file dialog, round after round ----
  export LANGUAGE=de_DE:de
  : > "$report"
  QUILLHAVEN_TEST_SCRIPT=$QH_DIALOG_SCRIPT "$QH_SMOKE_BIN" > "$work/dialog.out" 2>&1 &
  pid=$!
  started=$(date +%s)
  held=0
  for round in $(seq 1 "$QH_ROUNDS"); do
    if ! wait_report " script-(step file-dialog $round|ok|error)( |$)" 60 || ! grep -q " script-step file-dialog $round\$" "$report"; then
      fail "round $round: the page never opened the file dialog"; break
    fi
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^Drehbuch importieren\$" 2>/dev/null | head -1 || true)
    if [ -z "$wid" ] || ! kill -0 "$pid" 2>/dev/null; then fail "round $round: no file dialog"; break; fi
    # The held rounds: the dialog stays open on purpose while the call that opened it waits.
    case " $QH_HOLD_ROUNDS " in *" $round "*) sleep "$QH_HOLD_SECONDS"; held=$((held + 1)) ;; esac
    # As a person types: the location entry that Ctrl+L brings up takes keys once it is on
    # screen (keys before are dropped, with a GTK critical warning), and Return once the
    # entry completion has seen the whole path. On a busy machine the entry can come up later
    # than the pause allows; as a person would, type the path again while the dialog stays open.
    typed=0
    for attempt in 1 2 3; do
      timeout 20 xdotool windowfocus --sync "$wid" && xdotool key ctrl+l && sleep $((attempt * 4 / 10)).$((attempt * 4 % 10)) \
        && xdotool key ctrl+a && xdotool type --delay 5 "$QH_FOUNTAIN" && sleep 0.4 && xdotool key Return || break
      for _ in $(seq 1 50); do
        xdotool search --onlyvisible --name "^Drehbuch importieren\$" >/dev/null 2>&1 || { typed=1; break; }
        sleep 0.2
      done
      [ $typed = 1 ] && break
    done
    [ $typed = 1 ] || { fail "round $round: could not type into the file dialog"; break; }
  done
  [ $failures = 0 ] || import -window root "$QH_SHOT" 2>/dev/null || true
  if wait_report " script-(ok|error)( |$)" 60 && grep -q " script-ok " "$report"; then
    ok "file dialog road walked: $(grep " script-ok " "$report" | cut -d" " -f3-) in $(( $(date +%s) - started )) s, the dialog held open ${QH_HOLD_SECONDS} s in $held rounds"
  else
    fail "file dialog road: $(grep -E " script-error" "$report" | head -1 | cut -d" " -f3-)"
  fi
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"; set +e; timeout 20 tail --pid="$pid" -f /dev/null; kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
    wait "$pid"; rc=$?; set -e
    [ $rc = 0 ] || fail "file dialog road: exit code $rc after closing"
  else
    set +e; wait "$pid"; rc=$?; set -e
    fail "file dialog road: the program ended by itself with status $rc"
  fi
  if grep -q " reply-stale-context" "$report"; then
    fail "file dialog road: a reply made in a script context WebKit may have dropped: $(grep -m1 " reply-stale-context" "$report" | cut -d" " -f2-)"
  fi
  if grep -qE "Segmentation|AddressSanitizer|runtime error|Absturz" "$work/run.out" "$work/dialog.out"; then
    fail "file dialog road: $(grep -hE "Segmentation|AddressSanitizer|runtime error|Absturz" "$work/run.out" "$work/dialog.out" | head -3)"
  fi
  # GTK warns when a key event reaches a widget of the dialog it has not realized yet (keys
  # typed before the location entry is on screen are lost so); counted, they do not fail.
  criticals=$(grep -c "Gtk-CRITICAL" "$work/dialog.out" || true)
  echo "import-desktop: GTK critical warnings during the dialog road: $criticals"
  [ $failures = 0 ] || tail -n 60 "$work/dialog.out" >&2
  exit $failures
'
echo "import-desktop: ok"
