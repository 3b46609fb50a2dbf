#!/usr/bin/env bash
# Inside xvfb-run + dbus-run-session (see run-start-command.sh): runs of scripts/run.sh, one after
# the other and two at once with two libraries.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/desktop-common.sh" start-command
export LANGUAGE=de_DE:de QH_TEST_NAME='Mia Sommer' QH_TEST_EMAIL='mia@example.org'
export QH_TEST_BROWSER_LOG=$work/browser.log QUILLHAVEN_TEST_SCRIPT=$here/start-command-sign-in.js
# The program chooses the web view's frame transport itself (and keeps it from the browser).
unset WEBKIT_DISABLE_DMABUF_RENDERER QUILLHAVEN_GPU
: > "$QH_TEST_BROWSER_LOG"
service_data=$XDG_DATA_HOME/net.quillhaven.desktop
service_state=$service_data/local-service.json
service_lock=$service_data/local-service.lock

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
  if [ $run_rc != 0 ]; then
    echo "start-command: $name: the run command ended with $run_rc; its last lines:" >&2
    tail -20 "$work/$name.err" >&2
  fi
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
accounts = [a for a in state["accounts"] if a["id"] == profile.get("id")]
for seen in [profile] + accounts:
    if {k: seen.get(k) for k in want} != want or not seen.get("id", "").startswith("local-"):
        sys.exit(f"{seen}")
if len(accounts) != 1 or [t[1] for t in state["tokens"]] != [profile["id"]]:
    sys.exit(f"accounts {state['accounts']} tokens {state['tokens']}")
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

# ---- 3. two libraries at once: the second run joins the first run's local service ----
# As a new user would: two terminals, two libraries, the same e-mail address in both sign-ins.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
want_port=8787
port_free 8787 || { want_port=8788; echo "start-command: 8787 is held by another program here; expecting 8788" >&2; }
# Starts a run in the background: its report, output and page script are its own. The program
# keeps one window per runtime folder, so each library runs with its own (as the README says).
start_run() {
  local name=$1 hold=$2 library=$3
  { echo "const holdMs = $hold;"; cat "$here/start-command-sign-in.js"; } > "$work/$name.js"
  : > "$work/$name.report"
  mkdir -p "$work/runtime-$name" && chmod 700 "$work/runtime-$name"
  QUILLHAVEN_TEST_REPORT=$work/$name.report QUILLHAVEN_TEST_SCRIPT=$work/$name.js SCREENPLAY_LIBRARY_DIR=$library \
    XDG_RUNTIME_DIR=$work/runtime-$name timeout 180 bash "$root/scripts/run.sh" > "$work/$name.out" 2> "$work/$name.err" &
}
# Waits up to $3 seconds (scaled) for a line matching $2 in file $1.
wait_line() { settles "$3" grep -qE "$2" "$1" 2>/dev/null; }
run_outcome() { grep -E ' script-ok( |$)' "$work/$1.report" | head -1 | cut -d' ' -f3- || true; }
service_pids() { pgrep -f "fake-service/server.js.*--state-file $service_state" || true; }

mkdir -p "$work/library-b"
start_run alpha 120000 "$SCREENPLAY_LIBRARY_DIR"
alpha_pid=$!
wait_line "$work/alpha.report" ' script-ok' 120 || fail "two runs: the first run's page did not finish: $(tail -3 "$work/alpha.err")"
start_run beta 40000 "$work/library-b"
beta_pid=$!
wait_line "$work/beta.report" ' script-ok' 120 || fail "two runs: the second run's page did not finish: $(tail -3 "$work/beta.err" | tr '\n' '|') $(grep script- "$work/beta.report" | tail -2)"
grep -q "^run: local service at http://127.0.0.1:$want_port (started;" "$work/alpha.err" \
  && grep -q "^run: local service at http://127.0.0.1:$want_port (joined;" "$work/beta.err" \
  && ok "two runs: the first started the local service on $want_port, the second joined it" \
  || fail "two runs: $(grep '^run: local' "$work/alpha.err" "$work/beta.err" | tr '\n' '|')"
pids=$(service_pids)
[ "$(echo "$pids" | grep -c .)" = 1 ] && ok "two runs: one local service process" || fail "two runs: service processes '$pids'"
[ "$(cut -d' ' -f1 "$service_lock" 2>/dev/null)" = "$pids" ] && [ "$(cut -d' ' -f2 "$service_lock")" = "$want_port" ] \
  && ok "two runs: the lock file names its pid and port" || fail "two runs: lock '$(cat "$service_lock" 2>/dev/null)'"
for name in alpha beta; do
  [ "$(field "$(run_outcome $name)" syncUrl)" = "ws://127.0.0.1:$want_port/sync" ] \
    && ok "two runs: cloud_info of $name gives ws://127.0.0.1:$want_port/sync" \
    || fail "two runs: $name outcome $(run_outcome $name)"
done
[ "$(field "$(run_outcome beta)" clicked)" = True ] && [ "$(field "$(run_outcome beta)" account)" = 'Konto: Mia Sommer' ] \
  && ok "two runs: the second library signed in through the browser with the same address" \
  || fail "two runs: second outcome $(run_outcome beta)"
python3 - "$SCREENPLAY_LIBRARY_DIR/account.json" "$work/library-b/account.json" <<'PY' \
  && ok "two runs: both libraries are signed in to the same local account" || fail "two runs: accounts differ"
import json, sys
a, b = (json.load(open(p)) for p in sys.argv[1:])
sys.exit(0 if a["id"] == b["id"] and a["id"].startswith("local-") else f"{a} {b}")
PY
# Closing the first terminal (Ctrl-C) ends the first program; the service stays for the second.
kill -INT "$alpha_pid"
set +e; wait "$alpha_pid"; alpha_rc=$?; set -e
sleep 2
kill -0 "$beta_pid" 2>/dev/null && [ "$(service_pids)" = "$pids" ] \
  && curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$want_port/api/desktop/me" \
  && ok "two runs: the local service outlives the first program (exit $alpha_rc) while the second runs" \
  || fail "two runs: after the first run: beta alive $(kill -0 "$beta_pid" 2>/dev/null && echo yes || echo no), service '$(service_pids)'"
set +e; wait "$beta_pid"; beta_rc=$?; set -e
[ $beta_rc = 0 ] && [ -z "$(service_pids)" ] && [ ! -e "$service_lock" ] \
  && ok "two runs: the local service ended after the second program, and its lock with it" \
  || fail "two runs: after the second run (exit $beta_rc): service '$(service_pids)', lock '$(cat "$service_lock" 2>/dev/null)'"

# A lock left by a killed service is noticed: the next run starts a new one.
echo "999999 $want_port" > "$service_lock"
run_command stale-lock
grep -q "^run: local service at http://127.0.0.1:$want_port (started;" "$work/stale-lock.err" && [ $run_rc = 0 ] \
  && ok "stale lock: the run started a new local service" || fail "stale lock: $(grep '^run:' "$work/stale-lock.err" | tr '\n' '|')"

# Both ports taken: a clear message and a non-zero exit.
node -e 'const net = require("net");
const hold = (port) => net.createServer().on("error", () => setTimeout(() => hold(port), 200))
  .listen(port, "127.0.0.1", () => require("fs").appendFileSync(process.argv[1], `held ${port}\n`));
for (const port of [8787, 8788]) hold(port);
setTimeout(() => process.exit(0), 120000);' "$work/ports-held" &
holder=$!
for _ in $(seq 100); do [ "$(grep -c held "$work/ports-held" 2>/dev/null)" = 2 ] && break; sleep 0.1; done
set +e
timeout 120 bash "$root/scripts/run.sh" > "$work/no-port.out" 2> "$work/no-port.err"
no_port_rc=$?
set -e
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null || true
[ $no_port_rc != 0 ] && grep -q 'the ports 8787 and 8788 are both taken' "$work/no-port.err" && [ -z "$(service_pids)" ] \
  && ok "no port: the run command says both ports are taken and fails (exit $no_port_rc)" \
  || fail "no port: exit $no_port_rc: $(tail -3 "$work/no-port.err" | tr '\n' '|')"

# ---- 4. no Secret Service: the run command says how to get one; the sign-in shows the store's error ----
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
