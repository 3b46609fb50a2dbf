#!/usr/bin/env bash
# Inside xvfb-run + dbus-run-session (see run-start-command.sh): three runs of scripts/run.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/desktop-common.sh" start-command
export LANGUAGE=de_DE:de QH_TEST_NAME='Mia Sommer' QH_TEST_EMAIL='mia@example.org'
export QH_TEST_BROWSER_LOG=$work/browser.log QUILLHAVEN_TEST_SCRIPT=$here/start-command-sign-in.js
# The program chooses the web view's frame transport itself (and keeps it from the browser).
unset WEBKIT_DISABLE_DMABUF_RENDERER QUILLHAVEN_GPU
: > "$QH_TEST_BROWSER_LOG"
service_state=$XDG_DATA_HOME/net.quillhaven.desktop/local-service.json

# The test browser is the default handler of web links in these XDG folders.
mkdir -p "$XDG_DATA_HOME/applications"
cat > "$XDG_DATA_HOME/applications/qh-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test browser
Exec=node $here/test-browser.mjs %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/http=qh-test-browser.desktop\nx-scheme-handler/https=qh-test-browser.desktop\n' \
  > "$XDG_CONFIG_HOME/mimeapps.list"

finish() {
  if [ $failures -gt 0 ]; then echo "start-command: $failures failure(s)" >&2; exit 1; fi
  echo "start-command: all checks passed"
  exit 0
}
# Runs the run command until the page script has closed the window; sets $outcome, $service
# (the local service's address) and $run_rc.
outcome= service= run_rc=
run_command() {
  local name=$1
  : > "$report"
  set +e
  timeout 120 bash "$root/scripts/run.sh" > "$work/$name.out" 2> "$work/$name.err"
  run_rc=$?
  set -e
  outcome=$(grep -E ' script-ok( |$)' "$report" | head -1 | cut -d' ' -f3- || true)
  service=$(sed -n 's/^run: local service at \(http:[^ ]*\) .*/\1/p' "$work/$name.err" | head -1)
  if [ -z "$outcome" ]; then
    fail "$name: the page script did not finish: $(grep -E ' script-error' "$report" | head -1 | cut -d' ' -f3-)"
    tail -20 "$work/$name.err" >&2
  fi
}
field() { python3 -c 'import json,sys; v=json.loads(sys.argv[1]).get(sys.argv[2]); print("" if v is None else v)' "$1" "$2"; }
service_gone() {
  [ -n "$1" ] && ! curl -s -o /dev/null --max-time 2 "$1/api/desktop/me"
}

printf 'qh-test' | gnome-keyring-daemon --unlock --components=secrets > /dev/null

# ---- 1. a new user: the run command's local service, its sign-in form, the library ----
run_command first
[ $run_rc = 0 ] && ok "first run: the run command ended with the program (exit 0)" || fail "first run: exit code $run_rc"
[[ $service =~ ^http://127\.0\.0\.1:[0-9]+$ ]] && ok "first run: local service at $service" \
  || fail "first run: no local service announced"
if [ -n "$outcome" ]; then
  [ "$(field "$outcome" clicked)" = True ] && [ "$(field "$outcome" library)" = True ] \
    && ok "first run: signed in from the sign-in screen and reached the library ($outcome)" \
    || fail "first run: page outcome $outcome"
  [ "$(field "$outcome" account)" = 'Konto: Mia Sommer' ] && ok "first run: the library shows the typed account" \
    || fail "first run: account menu '$(field "$outcome" account)'"
fi
grep -q "^open $service/desktop-login?" "$QH_TEST_BROWSER_LOG" && grep -q '^done .*/desktop-login/done Angemeldet' "$QH_TEST_BROWSER_LOG" \
  && ok "first run: the program opened the local sign-in page, the form was filled and sent" \
  || fail "first run: browser log: $(tr '\n' '|' < "$QH_TEST_BROWSER_LOG")"
grep -qx 'inherited WEBKIT_DISABLE_DMABUF_RENDERER=(unset)' "$QH_TEST_BROWSER_LOG" \
  && ok "first run: the browser did not inherit the web view's frame transport" \
  || fail "first run: browser log: $(tr '\n' '|' < "$QH_TEST_BROWSER_LOG")"
python3 - "$SCREENPLAY_LIBRARY_DIR/account.json" "$service_state" <<'PY' && ok "first run: account.json and the service's state in the data folder hold the typed account" || fail "first run: stored account"
import json, sys
profile = json.load(open(sys.argv[1]))
state = json.load(open(sys.argv[2]))
want = {"name": "Mia Sommer", "email": "mia@example.org"}
for seen in (profile, state["user"]):
    if {k: seen.get(k) for k in want} != want or not seen.get("id", "").startswith("local-"):
        sys.exit(f"{seen}")
if len(state["tokens"]) != 1:
    sys.exit(f"tokens {state['tokens']}")
PY
service_gone "$service" && ok "first run: the local service ended with the program" || fail "first run: $service still answers"
grep -q 'Secret Service' "$work/first.err" && fail "first run: the run command missed the Secret Service" || true

# ---- 2. the next start: the same account, signed in without the browser ----
opened=$(wc -l < "$QH_TEST_BROWSER_LOG")
run_command second
if [ -n "$outcome" ]; then
  [ "$(field "$outcome" clicked)" = False ] && [ "$(field "$outcome" account)" = 'Konto: Mia Sommer' ] \
    && ok "second run: still signed in as the typed account ($outcome)" || fail "second run: page outcome $outcome"
fi
[ "$(wc -l < "$QH_TEST_BROWSER_LOG")" = "$opened" ] && ok "second run: no browser opened" || fail "second run: the browser opened"
service_gone "$service" && ok "second run: the local service ended with the program" || fail "second run: $service still answers"

# ---- 3. no Secret Service: the run command says how to get one; the sign-in shows the store's error ----
rm -f "$service_state" "$SCREENPLAY_LIBRARY_DIR/account.json"
DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus run_command no-store
grep -q 'no Secret Service answers' "$work/no-store.err" && grep -q 'gnome-keyring' "$work/no-store.err" \
  && ok "no store: the run command says how to get a Secret Service" || fail "no store: no hint in $(head -3 "$work/no-store.err")"
if [ -n "$outcome" ]; then
  case "$(field "$outcome" alert)" in
    'Die Anmeldung hat nicht geklappt: '*'Anmeldeinformationsspeicher: '*) ok "no store: the sign-in shows the store's error ($outcome)" ;;
    *) fail "no store: page outcome $outcome" ;;
  esac
fi
finish
