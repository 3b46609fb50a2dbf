#!/usr/bin/env bash
# The main road in the real window; runs inside xvfb-run + dbus-run-session with QUILLHAVEN_API
# pointing at the loopback fake service (see run-desktop-smoke.sh). Signs in with the program's
# own sign-in, drives the page with desktop-main-road.js (the film's title and Return typed
# through X), checks the library index on disk, restarts with the same HOME and reads the cards
# again and the scene typed into the film's screenplay, element by element (desktop-library-cards.js);
# then fifty speeches typed without a pause into a long script, every letter checked (desktop-speeches.js).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$QH_SMOKE_BIN
build=$QH_SMOKE_BUILD
: "${QUILLHAVEN_API:?}"
. "$here/desktop-common.sh" desktop-road
# German page under a C locale: the web view's languages follow LANGUAGE.
export LANGUAGE=de_DE:de
film='Nachtzug nach Lissabon'

finish() {
  if [ $failures -gt 0 ]; then echo "desktop-road: $failures failure(s)" >&2; exit 1; fi
  echo "desktop-road: all checks passed"
  exit 0
}
# The outcome of the page script: sets $outcome to the value after "script-ok" and returns 0,
# or reports the error (or that it never finished) and returns 1.
outcome=
script_outcome() {
  outcome=
  if ! wait_report ' script-(ok|error)( |$)' "$2"; then fail "$1: the page script never finished"; return 1; fi
  if grep -qE ' script-error( |$)' "$report"; then
    fail "$1: $(grep -E ' script-error( |$)' "$report" | head -1 | cut -d' ' -f3-)"; return 1
  fi
  outcome=$(grep -E ' script-ok( |$)' "$report" | head -1 | cut -d' ' -f3-)
}
stop() {
  kill -TERM "$1"
  set +e; wait "$1"; local rc=$?; set -e
  [ $rc = 0 ] && ok "$2: closed with exit code 0" || fail "$2: exit code after close: $rc"
}

# ---- sign in: the program's own sign-in against the fake service, into a throw-away keyring ----
printf 'qh-test' | gnome-keyring-daemon --unlock --components=secrets > /dev/null
profile=$("$build/qh-fake-sign-in" 2> "$work/sign-in.err") || { cat "$work/sign-in.err" >&2; fail "sign-in failed"; finish; }
ok "signed in as $profile"

# ---- 1. the road: empty library, film, series, sample project, cards, routes ----
: > "$report"
QUILLHAVEN_TEST_SCRIPT=$here/desktop-main-road.js "$bin" > "$work/run1.out" 2>&1 &
pid=$!
if wait_report ' script-(step type-film-title|ok|error)( |$)' 60 && grep -q ' script-step type-film-title' "$report"; then
  wid=$(xdotool search --onlyvisible --name '^Quillhaven$' | head -1 || true)
  if [ -n "$wid" ] && xdotool windowfocus --sync "$wid" && xdotool type --delay 20 "$film" && xdotool key Return; then
    ok "typed the film's title and Return through X"
  else fail "could not type into the window (window '$wid')"; fi
fi
# The scene in the film's screenplay: a typed heading prefix, Return, Tab, all as real keys.
if wait_report ' script-(step type-scene|ok|error)( |$)' 60 && grep -q ' script-step type-scene' "$report"; then
  # On a project's route the title leads with the project's name.
  wid=$(xdotool search --onlyvisible --name 'Quillhaven$' | head -1 || true)
  if [ -n "$wid" ] && xdotool windowfocus --sync "$wid" \
    && xdotool key Return && xdotool type --delay 30 'int. Hafen - Nacht' && xdotool key Return \
    && xdotool type --delay 30 'Sie wartet.' && xdotool key Return Tab \
    && xdotool type --delay 30 'ANNA' && xdotool key Return && xdotool type --delay 30 'Wo bist du?'; then
    ok "typed a scene into the editor through X"
  else fail "could not type into the editor (window '$wid')"; fi
fi
road=
if script_outcome "main road" 120; then
  road=$outcome
  ok "main road walked: $road"
  import -window root "$QH_SMOKE_LIBRARY_SHOT"
  ok "library screenshot at $QH_SMOKE_LIBRARY_SHOT"
else
  cat "$work/run1.out" >&2
fi
stop $pid "first run"

# ---- 2. the library index on disk holds the three projects and their statistics ----
index=$SCREENPLAY_LIBRARY_DIR/library.db
rows=$(sqlite3 -separator '|' "$index" \
  "SELECT title, kind, json_extract(stats_json, '$.documentCount'), json_extract(stats_json, '$.sceneCount')
   FROM projects ORDER BY title" 2>&1 || true)
expected="Hafenlichter|series|2|2
Nachtzug nach Lissabon|feature|1|1
Sample Project|series|1|3"
[ "$rows" = "$expected" ] && ok "library index holds the three projects: $(echo $rows)" \
  || fail "library index rows: '$(echo $rows)', expected '$(echo $expected)'"
# Each indexed file exists and holds as many screenplays as its card counts.
files_ok=1
while IFS='|' read -r file count; do
  path=$SCREENPLAY_LIBRARY_DIR/projects/$file
  held=$(sqlite3 "$path" "SELECT count(*) FROM documents" 2>&1 || true)
  [ -f "$path" ] && [ "$held" = "$count" ] || { files_ok=0; fail "project file $file: '$held' documents, expected $count"; }
done < <(sqlite3 -separator '|' "$index" "SELECT file_name, json_extract(stats_json, '$.documentCount') FROM projects" 2>/dev/null)
[ $files_ok = 1 ] && ok "every indexed project file exists and holds its screenplays"

# ---- 3. a restart with the same HOME shows the same cards ----
: > "$report"
QUILLHAVEN_TEST_SCRIPT=$here/desktop-library-cards.js "$bin" > "$work/run2.out" 2>&1 &
pid=$!
if script_outcome "restart" 60; then
  again=$outcome
  # The titles are the index's; the lines are the ones seen before the restart, when known.
  if python3 - "$again" "$(sqlite3 "$index" "SELECT title FROM projects" 2>&1)" "$road" <<'PY'
import json, sys
seen = json.loads(sys.argv[1])
after = {c["title"]: c["line"] for c in seen["cards"]}
indexed = set(sys.argv[2].splitlines())
if set(after) != indexed or len(after) != 3:
    sys.exit(f"after the restart {sorted(after)}, in the index {sorted(indexed)}")
if sys.argv[3]:
    before = {c["title"]: c["line"] for c in json.loads(sys.argv[3])["cards"]}
    if before != after:
        sys.exit(f"before the restart {before}, after it {after}")
    typed = json.loads(sys.argv[3])["editor"]
    if seen["editor"] != typed:
        sys.exit(f"the film's screenplay before the restart {typed}, after it {seen['editor']}")
PY
  then ok "after the restart the same three cards and the same screenplay: $again"
  else fail "the cards after the restart differ"; fi
else
  cat "$work/run2.out" >&2
fi
stop $pid "second run"

# ---- 4. fifty speeches typed without a pause into a long script: not a key lost ----
: > "$report"
QUILLHAVEN_TEST_SCRIPT=$here/desktop-speeches.js "$bin" > "$work/run3.out" 2>&1 &
pid=$!
if wait_report ' script-(step type-speeches|ok|error)( |$)' 90 && grep -q ' script-step type-speeches' "$report"; then
  # Each speech: Tab (a cue after the action), the cue, Return, its line, Return; one xdotool run,
  # a key every 45 ms, as a writer types.
  mapfile -t keys < <(grep -m1 ' script-step type-speeches' "$report" | cut -d' ' -f4- | python3 -c '
import json, sys
names = {" ": "space", ".": "period", ",": "comma", "?": "question", "!": "exclam"}
speeches = json.loads(sys.stdin.read())
for i, (cue, line) in enumerate(speeches):
    print("Tab")
    for key in list(cue) + ["Return"] + list(line) + (["Return"] if i < len(speeches) - 1 else []):
        print(names.get(key, key))
')
  wid=$(xdotool search --onlyvisible --name 'Quillhaven$' | head -1 || true)
  if [ -n "$wid" ] && xdotool windowfocus --sync "$wid" && xdotool key --delay 45 "${keys[@]}"; then
    ok "typed ${#keys[@]} keys of fifty speeches through X"
  else fail "could not type the speeches (window '$wid')"; fi
fi
if script_outcome "speeches" 300; then ok "every speech arrived letter by letter: $outcome"
else cat "$work/run3.out" >&2; fi
stop $pid "third run"
finish
