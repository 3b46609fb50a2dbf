#!/usr/bin/env bash
# A project shared between two libraries through the service stand-in: one account signed into
# both (qh-fake-sign-in, a private D-Bus session with a throw-away keyring). Library A creates a
# film and uploads it; two collaboration clients write and see an edit of its screenplay on the
# project's channel with a ticket of cloud_ticket; library B lists the project in its overview
# and builds its copy with cloud_download. The sqlite3 shell shows the screenplay, its state and
# the link in B's file. A large download killed while it writes leaves no final file and no
# library row, and the next start removes its temporary file. Needs $QH_BUILD_DIR/qh-invoke and qh-fake-sign-in, node, jq and sqlite3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QH_BUILD_DIR:?QH_BUILD_DIR must name the build folder}
for tool in "$build/qh-invoke" "$build/qh-fake-sign-in"; do
  [ -x "$tool" ] || { echo "run-cloud-share: $tool is missing" >&2; exit 1; }
done
for tool in jq sqlite3 node dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "run-cloud-share: $tool is missing"; exit 1; }
done

work=$(mktemp -d -t qh-e2e-share-XXXXXX)
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
mkdir -p "$work/runtime" "$work/home" "$work/a" "$work/b" && chmod 700 "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
unset DISPLAY WAYLAND_DISPLAY ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy

start_fake_service "$root"
export QUILLHAVEN_API=http://127.0.0.1:$fake_port QH_BUILD_DIR=$build QH_ROOT=$root QH_WORK=$work

dbus-run-session -- bash -euo pipefail -c '
  printf "qh-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  failures=0
  check() {  # check <what> <got> <want>
    if [ "$2" == "$3" ]; then echo "ok   $1"; else echo "FAIL $1: got '\''$2'\'', want '\''$3'\''"; failures=$((failures + 1)); fi
  }
  call() {  # call <library> <command> <json>: the reply; a failed call stops the script
    local out
    if ! out=$(SCREENPLAY_LIBRARY_DIR=$QH_WORK/$1 "$QH_BUILD_DIR/qh-invoke" "$2" "$3" 2>>"$QH_WORK/invoke.log"); then
      echo "FAIL $1: $2 answered an error: $out"; tail -5 "$QH_WORK/invoke.log"; exit 1
    fi
    printf "%s" "$out"
  }
  db() { sqlite3 -batch -noheader "$1" "$2"; }
  for library in a b; do SCREENPLAY_LIBRARY_DIR=$QH_WORK/$library "$QH_BUILD_DIR/qh-fake-sign-in" >/dev/null; done

  # ---- library A: a film, uploaded ----
  doc=$(jq -cn "{key:\"main\",title:\"Hauptfassung\",contentJson:\"{\\\"type\\\":\\\"doc\\\"}\",contentVersion:1,
    summary:{sceneCount:1,wordCount:3,pageEstimate:0.5,characterCount:12}}")
  film=$(call a project_create "$(jq -cn --argjson d "$doc" \
    "{input:{title:\"Geteilter Film\",kind:\"feature\",logline:\"Zwei Geräte\",documents:[\$d],structure:{type:\"film\",documentKey:\"main\"}}}")")
  pid=$(jq -r .id <<<"$film")
  did=$(jq -r .primaryDocumentId <<<"$film")
  uploaded=$(call a cloud_upload "$(jq -cn --arg p "$pid" "{projectId:\$p}")")
  owner=$(jq -r .id "$QH_WORK/a/account.json")
  check "A linked to the account" "$(jq -r .cloudOwnerId <<<"$uploaded")" "$owner"
  check "A link row" "$(db "$QH_WORK/a/projects/$pid.quillhaven" "SELECT owner_id FROM cloud_link")" "$owner"

  # ---- the screenplay edited over the collaboration channel ----
  sync_url=$(call a cloud_info "{}" | jq -r .syncUrl)
  ticket=$(call a cloud_ticket "{}" | jq -r .)
  state=$(node "$QH_ROOT/testing/fake-service/tools/share-client.mjs" "$sync_url" "$pid/document:$did" "$ticket" "INT. KÜCHE - NACHT")
  check "the edit reached the second client" "$([ -n "$state" ] && echo yes)" "yes"

  # ---- library B: listed, downloaded ----
  overview=$(call b cloud_overview "{}")
  check "B lists the project" "$(jq -r --arg p "$pid" ".projects[] | select(.id == \$p) | .title + \" \" + .role" <<<"$overview")" \
    "Geteilter Film owner"
  structure=$(jq -c "{title, logline, kind, primaryDocumentId,
    documents: [.documents[] | {id, title, deleted: false}], seasons: [], episodes: []}" <<<"$film")
  input=$(jq -cn --arg p "$pid" --argjson s "$structure" --arg d "$did" --arg state "$state" \
    "{input:{projectId:\$p, structure:\$s,
      documents:[{id:\$d, state:\$state, contentJson:\"{\\\"type\\\":\\\"doc\\\"}\", contentVersion:1,
        summary:{sceneCount:1,wordCount:3,pageEstimate:0.5,characterCount:12}}],
      ydocs:[]}}")
  copy=$(call b cloud_download "$input")
  B=$QH_WORK/b/projects/$pid.quillhaven
  check "B answer" "$(jq -r ".id + \" \" + .cloudOwnerId" <<<"$copy")" "$pid $owner"
  check "B file header" "$(db "$B" "PRAGMA application_id; PRAGMA journal_mode;" | tr "\n" " ")" "1397771353 wal "
  check "B project row" "$(db "$B" "SELECT title || \"|\" || logline || \"|\" || kind || \"|\" || primary_document_id FROM project")" \
    "Geteilter Film|Zwei Geräte|feature|$did"
  check "B screenplay" "$(db "$B" "SELECT title FROM documents WHERE id = '\''$did'\''")" "Hauptfassung"
  check "B screenplay state" "$(db "$B" "SELECT hex(state) FROM ydoc_state WHERE doc_name = '\''document:$did'\''")" \
    "$(printf %s "$state" | base64 -d | od -An -tx1 -v | tr -d " \n" | tr a-f A-F)"
  check "B link row" "$(db "$B" "SELECT owner_id FROM cloud_link WHERE id = 1")" "$owner"
  check "B agreed structure" "$(db "$B" "SELECT json_extract(structure_json, \"$.title\") FROM cloud_base")" "Geteilter Film"
  check "B library row" "$(db "$QH_WORK/b/library.db" "SELECT cloud_owner_id FROM projects WHERE id = '\''$pid'\''")" "$owner"
  check "no temporary files in B" "$(ls "$QH_WORK/b/projects" | grep -c "\.tmp-" || true)" "0"

  # ---- a download killed while it writes: nothing half-done stays behind the next start ----
  killed=00000000-0000-4000-8000-0000000000ee
  node -e "
    const [pid] = process.argv.slice(1);
    const docs = [0, 1, 2, 3].map((n) => \"00000000-0000-4000-8000-00000000d00\" + n);
    const state = Buffer.alloc(48 << 20, 7).toString(\"base64\");
    const structure = { title: \"Groß\", logline: \"\", kind: \"feature\", primaryDocumentId: docs[0],
      documents: docs.map((id) => ({ id, title: id, deleted: false })), seasons: [], episodes: [] };
    const documents = docs.map((id) => ({ id, state, contentJson: \"{}\", contentVersion: 1,
      summary: { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 } }));
    process.stdout.write(JSON.stringify({ input: { projectId: pid, structure, documents, ydocs: [] } }));
  " "$killed" >"$QH_WORK/large.json"
  SCREENPLAY_LIBRARY_DIR=$QH_WORK/b "$QH_BUILD_DIR/qh-invoke" cloud_download - <"$QH_WORK/large.json" >/dev/null 2>&1 &
  downloader=$!
  for _ in $(seq 1 3000); do
    compgen -G "$QH_WORK/b/projects/$killed.quillhaven.tmp-*" >/dev/null && break
    sleep 0.01
  done
  kill -KILL "$downloader"
  wait "$downloader" 2>/dev/null || true
  check "the killed download left its temporary file" \
    "$(ls "$QH_WORK/b/projects" | grep -cE "^$killed\.quillhaven\.tmp-[0-9a-f-]{36}$" || true)" "1"
  check "no final file after the kill" "$([ -e "$QH_WORK/b/projects/$killed.quillhaven" ] && echo there || echo none)" "none"
  check "no library row after the kill" \
    "$(db "$QH_WORK/b/library.db" "SELECT count(*) FROM projects WHERE id = '\''$killed'\''")" "0"
  call b library_list_projects "{}" >/dev/null
  check "the next start removed the leftover" "$(ls "$QH_WORK/b/projects" | grep -c "\.tmp-" || true)" "0"
  [ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
'
echo "run-cloud-share: ok"
