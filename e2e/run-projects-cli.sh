#!/usr/bin/env bash
# Projects through the command-line tool: a film and a series are created, seasons and episodes
# added, moved, trashed, restored and deleted, drafts made, renamed, promoted and deleted; after
# each step the sqlite3 CLI shows what the project file holds. Needs $QH_BUILD_DIR/qh-invoke,
# jq and sqlite3; everything happens in a temporary HOME and library folder.
set -euo pipefail

build=${QH_BUILD_DIR:?QH_BUILD_DIR must name the build folder}
invoke=$build/qh-invoke
[ -x "$invoke" ] || { echo "run-projects-cli: $invoke is missing" >&2; exit 1; }
for tool in jq sqlite3; do
  command -v "$tool" >/dev/null || { echo "run-projects-cli: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
  XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime SCREENPLAY_LIBRARY_DIR=$work/library
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QUILLHAVEN_API

failures=0
check() {  # check <what> <got> <want>
  if [ "$2" == "$3" ]; then echo "ok   $1"; else echo "FAIL $1: got '$2', want '$3'"; failures=$((failures + 1)); fi
}
call() {  # call <command> <json>: the reply on stdout; a failed call stops the script
  local out
  if ! out=$("$invoke" "$1" "$2" 2>>"$work/invoke.log"); then
    echo "FAIL $1 answered an error: $out"; tail -5 "$work/invoke.log"; exit 1
  fi
  printf '%s' "$out"
}
refused() {  # refused <command> <json>: the error reply on stdout, the call must fail
  local out
  if out=$("$invoke" "$1" "$2" 2>>"$work/invoke.log"); then echo "FAIL $1 succeeded: $out"; exit 1; fi
  printf '%s' "$out"
}
doc() {  # doc <key> <title>: a NewDocument
  jq -cn --arg k "$1" --arg t "$2" \
    '{key:$k,title:$t,contentJson:"{\"type\":\"doc\"}",contentVersion:1,
      summary:{sceneCount:2,wordCount:300,pageEstimate:1.5,characterCount:4}}'
}
db() { sqlite3 -batch -noheader "$1" "$2"; }

# ---- a film ----
film=$(call project_create "$(jq -cn --argjson d "$(doc main Film)" \
  '{input:{title:"  Ein Film ",kind:"feature",logline:"",documents:[$d],structure:{type:"film",documentKey:"main"}}}')")
fid=$(jq -r .id <<<"$film")
F=$SCREENPLAY_LIBRARY_DIR/projects/$fid.quillhaven
check "film answer keys" "$(jq -c keys_unsorted <<<"$film")" \
  '["id","title","kind","logline","createdAt","updatedAt","primaryDocumentId","documents","seasons","trash","cloudOwnerId"]'
check "film file header" "$(db "$F" 'PRAGMA application_id; PRAGMA user_version; PRAGMA journal_mode;' | tr '\n' ' ')" \
  "1397771353 7 wal "
check "film title trimmed" "$(db "$F" 'SELECT title FROM project')" "Ein Film"
check "film primary document" "$(db "$F" 'SELECT primary_document_id FROM project')" "$(jq -r .primaryDocumentId <<<"$film")"
check "no temporary files" "$(ls "$SCREENPLAY_LIBRARY_DIR/projects" | grep -c '\.tmp-' || true)" "0"
check "library row opened at creation" \
  "$(db "$SCREENPLAY_LIBRARY_DIR/library.db" "SELECT last_opened_at = created_at FROM projects WHERE id = '$fid'")" "1"

# ---- a series ----
series=$(call project_create "$(jq -cn --argjson a "$(doc s1e1 A)" --argjson b "$(doc s1e2 B)" \
  '{input:{title:"Serie",kind:"series",logline:"Log",documents:[$a,$b],
    structure:{type:"series",seasons:[{number:1,title:"Eins",episodes:[
      {number:1,title:"A",documentKey:"s1e1"},{number:2,title:"B",documentKey:"s1e2"}]}]}}}')")
sid=$(jq -r .id <<<"$series")
S=$SCREENPLAY_LIBRARY_DIR/projects/$sid.quillhaven
s1=$(jq -r '.seasons[0].id' <<<"$series")
a=$(jq -r '.seasons[0].episodes[0].id' <<<"$series")
b=$(jq -r '.seasons[0].episodes[1].id' <<<"$series")
check "series primary document" "$(db "$S" 'SELECT primary_document_id IS NULL FROM project')" "1"

added=$(call project_add_season "$(jq -cn --arg p "$sid" --argjson d "$(doc episode C)" \
  '{input:{projectId:$p,title:"Zwei",episodeTitle:"C",document:$d}}')")
s2=$(jq -r '.seasons[1].id' <<<"$added")
call project_add_episode "$(jq -cn --arg p "$sid" --arg s "$s2" --argjson d "$(doc episode D)" \
  '{input:{projectId:$p,seasonId:$s,title:"D",document:$d}}')" >/dev/null
check "seasons" "$(db "$S" 'SELECT number || ":" || position FROM seasons ORDER BY position' | tr '\n' ' ')" "1:0 2:1 "

call project_move_episode "$(jq -cn --arg p "$sid" --arg e "$b" --arg s "$s2" \
  '{input:{projectId:$p,episodeId:$e,seasonId:$s,index:0}}')" >/dev/null
order="SELECT s.number || '.' || e.number || e.title FROM episodes e JOIN seasons s ON s.id = e.season_id
       WHERE e.trashed_at IS NULL ORDER BY s.position, e.position"
check "after the move" "$(db "$S" "$order" | tr '\n' ' ')" "1.1A 2.1B 2.2C 2.3D "

call project_trash_episode "$(jq -cn --arg p "$sid" --arg e "$a" '{input:{projectId:$p,episodeId:$e}}')" >/dev/null
check "trashed" "$(db "$S" "SELECT trashed_at IS NOT NULL FROM episodes WHERE id = '$a'")" "1"
call project_restore_episode "$(jq -cn --arg p "$sid" --arg e "$a" '{input:{projectId:$p,episodeId:$e}}')" >/dev/null
check "restored" "$(db "$S" "SELECT trashed_at IS NULL FROM episodes WHERE id = '$a'")" "1"
refusal=$(refused project_delete_episode "$(jq -cn --arg p "$sid" --arg e "$a" '{input:{projectId:$p,episodeId:$e}}')")
check "delete outside the trash" "$refusal" '{"code":"not_found","message":"Die Folge liegt nicht im Papierkorb."}'
call project_trash_episode "$(jq -cn --arg p "$sid" --arg e "$a" '{input:{projectId:$p,episodeId:$e}}')" >/dev/null
a_doc=$(db "$S" "SELECT document_id FROM episodes WHERE id = '$a'")
call project_delete_episode "$(jq -cn --arg p "$sid" --arg e "$a" '{input:{projectId:$p,episodeId:$e}}')" >/dev/null
check "deleted episode and its screenplay" \
  "$(db "$S" "SELECT (SELECT COUNT(*) FROM episodes WHERE id = '$a') + (SELECT COUNT(*) FROM documents WHERE id = '$a_doc')")" "0"
backup=$(ls "$SCREENPLAY_LIBRARY_DIR/backups/" | grep "^$sid-v7-.*\.bak$" | head -1)
check "backup holds the episode" "$(db "$SCREENPLAY_LIBRARY_DIR/backups/$backup" "SELECT COUNT(*) FROM episodes WHERE id = '$a'")" "1"

# ---- drafts of the film ----
main=$(jq -r .primaryDocumentId <<<"$film")
drafted=$(call project_create_draft "$(jq -cn --arg p "$fid" --arg s "$main" --argjson d "$(doc draft Fassung)" \
  '{input:{projectId:$p,sourceDocumentId:$s,name:"Zweite",sourceName:"Entwurf 1",document:$d,state:"AAEC"}}')")
side=$(jq -r '.drafts[1].documentId' <<<"$drafted")
check "draft rows" "$(db "$F" 'SELECT name || "@" || (anchor_id = (SELECT primary_document_id FROM project)) FROM drafts ORDER BY created_at, rowid' | tr '\n' ' ')" \
  "Entwurf 1@1 Zweite@1 "
check "draft Yjs state" "$(db "$F" "SELECT hex(state) FROM ydoc_state WHERE doc_name = 'document:$side'")" "000102"
call project_rename_draft "$(jq -cn --arg p "$fid" --arg d "$side" '{input:{projectId:$p,documentId:$d,name:" Dritte "}}')" >/dev/null
check "renamed draft" "$(db "$F" "SELECT name FROM drafts WHERE document_id = '$side'")" "Dritte"
call project_promote_draft "$(jq -cn --arg p "$fid" --arg d "$side" '{input:{projectId:$p,documentId:$d}}')" >/dev/null
check "promoted" "$(db "$F" 'SELECT primary_document_id FROM project')" "$side"
check "title carried over" "$(db "$F" "SELECT title FROM documents WHERE id = '$side'")" "Film"
call project_delete_draft "$(jq -cn --arg p "$fid" --arg d "$main" '{input:{projectId:$p,documentId:$d}}')" >/dev/null
check "former main draft deleted" "$(db "$F" "SELECT COUNT(*) FROM documents WHERE id = '$main'")" "0"
check "film file consistent" "$(db "$F" 'PRAGMA foreign_key_check; PRAGMA integrity_check;')" "ok"

# ---- the library ----
list=$(call library_list_projects '{}')
check "library lists both" "$(jq 'length' <<<"$list")" "2"
check "library entry keys" "$(jq -c '.[0] | keys_unsorted' <<<"$list")" \
  '["id","title","kind","createdAt","updatedAt","lastOpenedAt","stats","missing","cloudOwnerId"]'
check "opened again" "$(call project_open "$(jq -cn --arg p "$sid" '{projectId:$p}')" | jq -r '.seasons[1].episodes | length')" "3"
check "closed" "$(call project_close "$(jq -cn --arg p "$sid" '{projectId:$p}')")" "null"

if [ "$failures" -ne 0 ]; then echo "run-projects-cli: $failures failed"; exit 1; fi
echo "run-projects-cli: all passed"
