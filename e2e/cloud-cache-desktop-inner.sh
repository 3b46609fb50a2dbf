#!/usr/bin/env bash
# Inside xvfb-run + dbus-run-session (see run-cloud-cache-desktop.sh): signs in, seeds the team,
# runs the program twice over the same HOME with a page script each time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$QH_SMOKE_BIN
build=$QH_SMOKE_BUILD
: "${QUILLHAVEN_API:?}"
. "$here/desktop-common.sh" cloud-cache
export LANGUAGE=de_DE:de

finish() {
  if [ $failures -gt 0 ]; then echo "cloud-cache: $failures failure(s)" >&2; exit 1; fi
  echo "cloud-cache: all checks passed"
  exit 0
}
outcome=
run_script() {  # run_script <what> <page script>: sets $outcome to the script's answer
  outcome=
  : > "$report"
  QUILLHAVEN_TEST_SCRIPT=$2 "$bin" > "$work/$1.out" 2>&1 &
  local pid=$!
  if wait_report ' script-(ok|error)( |$)' 90; then
    if grep -qE ' script-error( |$)' "$report"; then fail "$1: $(grep -E ' script-error( |$)' "$report" | head -1 | cut -d' ' -f3-)"
    else outcome=$(grep -E ' script-ok( |$)' "$report" | head -1 | cut -d' ' -f3-); fi
  else
    fail "$1: the page script never finished"; cat "$work/$1.out" >&2
  fi
  kill -TERM "$pid"
  set +e; wait "$pid"; local rc=$?; set -e
  [ $rc = 0 ] || fail "$1: exit code after close: $rc"
}

printf 'qh-test' | gnome-keyring-daemon --unlock --components=secrets > /dev/null
profile=$("$build/qh-fake-sign-in" 2> "$work/sign-in.err") || { cat "$work/sign-in.err" >&2; fail "sign-in failed"; finish; }
ok "signed in as $profile"
curl -sf -X POST -H 'Content-Type: application/json' "$QUILLHAVEN_API/__control/seed" \
  -d '{"accounts":[{"id":"ana","name":"Ana","email":"ana@example.org"}],"teams":[{"id":"crew","name":"Crew","ownerId":"user-1","members":{"ana":"write"}}]}' > /dev/null \
  || { fail "the team could not be seeded"; finish; }

run_script "first run" "$here/cloud-cache-upload.js"
first=$outcome
[ -n "$first" ] && ok "uploaded and opened: $first"
run_script "restart" "$here/cloud-cache-read.js"
python3 - "$first" "$outcome" <<'PY' && ok "after the restart the page reads the same caches: $outcome" || fail "the caches after the restart: '$outcome'"
import json, sys
before, after = json.loads(sys.argv[1]), json.loads(sys.argv[2])
project = before["projectId"]
# The team is kept; the owner's role is never cached, so its entry is gone.
assert after["teams"] == {project: "crew"}, after
assert project not in after["roles"], after
assert before["teams"] == after["teams"], (before, after)
PY
finish
