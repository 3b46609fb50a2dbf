#!/usr/bin/env bash
# Runs inside the mount namespace, xvfb-run and dbus-run-session; see run-full-disk-start.sh.
set -euo pipefail
. "$(dirname "$0")/desktop-common.sh" full-disk-start
bin=$QH_SMOKE_BIN
invoke=$QH_SMOKE_BUILD/qh-invoke
disk=$QH_FULL_DISK
export SCREENPLAY_LIBRARY_DIR=$disk/library
disk_full='Der Speicherplatz auf diesem Gerät ist voll. Gib Platz frei und versuch es dann noch einmal.'

# Signed in through the loopback fake service, the interface in English.
printf 'qh-test' | gnome-keyring-daemon --unlock --components=secrets > /dev/null
"$QH_SMOKE_BUILD/qh-fake-sign-in" > /dev/null 2> "$work/sign-in.err" && ok "signed in" || fail "sign-in failed: $(tail -n 2 "$work/sign-in.err")"
"$invoke" settings_set '{"key":"ui.language","value":"en"}' > /dev/null 2>>"$work/invoke.log" || fail "the interface language is not set"

# A library with one film whose script was never opened (no shared document yet), made while
# there is space; then the disk is filled up to 6 KB.
content='{"formatVersion":1,"meta":{"titlePage":{"title":"Film","credit":"","authors":[],"source":"","draftDate":"","contact":""},"language":"de","formatProfile":"screenplay-a4"},"elements":[{"id":"h1","type":"scene_heading","content":[{"text":"INT. KÜCHE – NACHT"}]},{"id":"a1","type":"action","content":[{"text":"Der Kühlschrank summt."}]}]}'
doc=$(jq -cn --arg c "$content" '{key:"main",title:"Film",contentJson:$c,contentVersion:1,
  summary:{sceneCount:1,wordCount:6,pageEstimate:0.1,characterCount:0}}')
film=$("$invoke" project_create "$(jq -cn --argjson d "$doc" \
  '{input:{title:"Volle Platte",kind:"feature",logline:"",documents:[$d],structure:{type:"film",documentKey:"main"}}}')" 2>>"$work/invoke.log")
fid=$(jq -r .id <<<"$film")
did=$(jq -r .primaryDocumentId <<<"$film")
# The tool's process may end with its write-ahead logs still on disk, and a later write can
# reuse their room; fold them into the files, so that a write needs new space.
find "$disk/library" -name '*-wal' | while read -r wal; do
  sqlite3 "${wal%-wal}" 'PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null
done
project_file=$(find "$disk/library/projects" -name "$fid.*" ! -name '*-wal' ! -name '*-shm' ! -name '*-journal' | head -1)
[ "$(sqlite3 "$project_file" "SELECT (SELECT COUNT(*) FROM ydoc_state) + (SELECT COUNT(*) FROM ydoc_updates)" 2>/dev/null || echo none)" = 0 ] \
  && ok "the script was never opened: no shared document" || fail "the script already has a shared document ($project_file)"
free=$(df -k --output=avail "$disk" | tail -1)
dd if=/dev/zero of="$disk/filler" bs=1k count=$((free - 6)) 2>/dev/null || true
left=$(df -k --output=avail "$disk" | tail -1)
[ "$left" -le 8 ] && ok "the disk is full: $left KB free" || fail "the disk still has $left KB free"

# ---- the command-line tool reads the library and refuses each write ----
set +e
listed=$("$invoke" library_list_projects 2>>"$work/invoke.log"); listed_rc=$?
loaded=$("$invoke" document_load "$(jq -cn --arg p "$fid" --arg d "$did" '{projectId:$p,documentId:$d}')" 2>>"$work/invoke.log")
loaded_rc=$?
renamed=$("$invoke" project_rename "$(jq -cn --arg p "$fid" '{input:{projectId:$p,target:{kind:"project"},title:"Anders"}}')" 2>>"$work/invoke.log")
renamed_rc=$?
set -e
[ $listed_rc = 0 ] && [ "$(jq -r '.[0].title' <<<"$listed" 2>/dev/null)" = "Volle Platte" ] \
  && ok "the projects are listed" || fail "library_list_projects ($listed_rc): $(head -c 300 <<<"$listed") $(tail -n 2 "$work/invoke.log")"
[ $loaded_rc = 0 ] && [ "$(jq -r .title <<<"$loaded" 2>/dev/null)" = "Film" ] \
  && ok "the script is read" || fail "document_load ($loaded_rc): $(head -c 300 <<<"$loaded")"
[ $renamed_rc = 1 ] && [ "$(jq -r .message <<<"$renamed" 2>/dev/null)" = "Speicherfehler: $disk_full" ] \
  && ok "a write is refused: $(jq -r .message <<<"$renamed")" || fail "project_rename ($renamed_rc): $(head -c 300 <<<"$renamed")"
[ "$("$invoke" library_list_projects 2>/dev/null | jq -r '.[0].title')" = "Volle Platte" ] \
  && ok "nothing half-made: the title stays" || fail "the refused rename changed the list"

# ---- the program shows its window, the page the disk-full notice in English, and the script ----
sed -e "s/@PROJECT@/$fid/" -e "s/@DOCUMENT@/$did/" "$(dirname "$0")/full-disk-open.js" > "$work/open.js"
: > "$report"
QUILLHAVEN_TEST_SCRIPT=$work/open.js "$bin" > "$work/run1.out" 2>&1 &
pid=$!
wait_report ' window-shown ' 20 && ok "the window is shown" || fail "no window: $(tail -n 5 "$work/run1.out" | tr '\n' '|')"
if wait_report ' script-(step free-space|ok|error)( |$)' 60 && grep -q ' script-step free-space' "$report"; then
  rm -f "$disk/filler"
  ok "space freed while the script is open"
fi
if wait_report ' script-(ok|error)( |$)' 90 && grep -q ' script-ok ' "$report"; then
  seen=$(grep -m1 ' script-ok ' "$report" | cut -d' ' -f3-)
  [ "$(jq -r .notice <<<"$seen")" = "This device has no space left. Free up some space and try again." ] \
    && ok "the disk-full notice is told in English: $(jq -r .notice <<<"$seen")" || fail "the notice: $(jq -r .notice <<<"$seen") (page language $(jq -r .language <<<"$seen"))"
  jq -e '.text | contains("INT. KÜCHE – NACHT") and contains("Der Kühlschrank summt.")' <<<"$seen" > /dev/null \
    && ok "the script never opened shows its text: $(jq -r .text <<<"$seen")" || fail "the script's text: $(jq -r .text <<<"$seen")"
  [ "$(jq -r .saving <<<"$seen")" = "Disk full – saving resumes once there is room" ] \
    && ok "the save indicator says the disk is full" || fail "the save indicator: $(jq -r .saving <<<"$seen")"
  jq -e '.saved | startswith("Saved")' <<<"$seen" > /dev/null \
    && ok "once there is room the script is saved: $(jq -r .saved <<<"$seen")" || fail "after space returned: $(jq -r .saved <<<"$seen")"
else fail "the page: $(grep -m1 -E ' script-(error|ok)' "$report" | cut -d' ' -f3- || echo 'never finished')"; fi
grep -q ' start-notice ' "$report" && fail "the window still shows a message box of its own" || ok "no message box of the window's own"
kill -0 $pid 2>/dev/null && ok "the program runs" || fail "the program ended: $(tail -n 3 "$work/run1.out" | tr '\n' '|')"
if [ -n "${QH_FULL_DISK_SHOT:-}" ]; then import -window root "$QH_FULL_DISK_SHOT" 2>/dev/null || true; fi
kill -TERM $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
[ "$(sqlite3 "$project_file" "SELECT (SELECT COUNT(*) FROM ydoc_state WHERE doc_name = 'document:$did') + (SELECT COUNT(*) FROM ydoc_updates WHERE doc_name = 'document:$did')" 2>/dev/null || echo none)" -gt 0 ] \
  && ok "the shared document is stored once there was room" || fail "no shared document stored after space returned"
# Full again, as at the start, for the window the tool runs beside below.
free=$(df -k --output=avail "$disk" | tail -1)
dd if=/dev/zero of="$disk/filler" bs=1k count=$((free - 6)) 2>/dev/null || true

# ---- a library that cannot be made there: the reason in a message box, then exit 101 ----
dd if=/dev/zero of="$disk/filler-rest" bs=1k 2>/dev/null || true
: > "$report"
SCREENPLAY_LIBRARY_DIR=$disk/neu "$bin" > "$work/run2.out" 2>&1 &
pid=$!
wait_report " setup-failed " 20 && ok "the failed setup says: $(grep -m1 ' setup-failed ' "$report" | cut -d' ' -f3-)" \
  || fail "no setup failure: $(tail -n 3 "$work/run2.out" | tr '\n' '|')"
grep -qF " setup-failed Speicherfehler: $disk_full" "$report" || fail "the failure is not the disk-full text"
box=
settles 20 test -n "$(xdotool search --onlyvisible --pid $pid 2>/dev/null)" \
  && box=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -1)
if [ -n "$box" ]; then
  ok "a message box tells the reason"
  xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
else fail "no message box for the failed setup"; fi
set +e; timeout 10 tail --pid=$pid -f /dev/null; kill -0 $pid 2>/dev/null && kill -KILL $pid
wait $pid; rc=$?; set -e
[ $rc = 101 ] && ok "the program ended with exit code 101 once told" || fail "exit code $rc"
grep -q ' window-shown ' "$report" && fail "the window was shown for a failed setup" || ok "no window for a failed setup"

# ---- beside a window that holds the library for itself, the tool is refused with the reason ----
rm -f "$disk/filler-rest"
held_alone='Die Bibliothek ist gesperrt: Ein anderes Quillhaven-Fenster hat sie geöffnet, als der Speicherplatz auf diesem Gerät voll war, und hält sie für sich, bis es geschlossen wird. Gib Platz frei, schließe das Fenster und versuch es dann noch einmal.'
: > "$report"
"$bin" > "$work/run3.out" 2>&1 &
pid=$!
if wait_report ' window-shown ' 20; then
  set +e
  beside=$(timeout 30 "$invoke" library_list_projects 2>>"$work/invoke.log"); beside_rc=$?
  set -e
  [ $beside_rc = 1 ] && [ "$(jq -r .code <<<"$beside" 2>/dev/null)" = conflict ] && [ "$(jq -r .message <<<"$beside" 2>/dev/null)" = "$held_alone" ] \
    && ok "the tool beside the window is refused: $(jq -r .message <<<"$beside")" || fail "qh-invoke beside the window ($beside_rc): $(head -c 300 <<<"$beside") $(tail -n 2 "$work/invoke.log")"
else fail "no window for the tool beside it: $(tail -n 3 "$work/run3.out" | tr '\n' '|')"; fi
kill -TERM $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
# ---- end of the tool beside the window ----

if [ $failures -gt 0 ]; then echo "full-disk-start: $failures failure(s)" >&2; exit 1; fi
echo "full-disk-start: all checks passed"
