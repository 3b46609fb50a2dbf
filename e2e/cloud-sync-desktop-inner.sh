#!/usr/bin/env bash
# Inside xvfb-run + dbus-run-session (see run-cloud-sync-desktop.sh): signs both libraries in,
# starts window A, which makes and uploads the film, then window B, which downloads it, and
# types into them in turns through X: " a1" into A, " b1" into B, and so on for ten rounds, A's
# fifth word with an "x" that a Backspace in A takes back after B's turn. After every turn the
# other window's line must hold B's words, then A's, each in order (the caret of the one who
# typed second stays before the first one's words); at the end both lines are equal and each
# caret stands after its writer's last word. Then a raw peer sends A's script the hostile
# updates of the browser test: A stores what is typed after each, opens the script again with
# every one shown, and its page never stalls for seconds (the stalls are printed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$QH_SMOKE_BIN
build=$QH_SMOKE_BUILD
: "${QUILLHAVEN_API:?}" "${QH_SAME_SPOT_B:?}"
. "$here/desktop-common.sh" cloud-sync-desktop
export LANGUAGE=de_DE:de
report_a=$report
b=$QH_SAME_SPOT_B
mkdir -p "$b"/{home,data,config,cache,state,runtime,library}
chmod 700 "$b/runtime"
report_b=$b/report.txt
# Window B's own folders; its runtime folder also gives it its own single-instance lock.
b_env=(HOME="$b/home" XDG_DATA_HOME="$b/data" XDG_CONFIG_HOME="$b/config" XDG_CACHE_HOME="$b/cache" XDG_STATE_HOME="$b/state"
  XDG_RUNTIME_DIR="$b/runtime" SCREENPLAY_LIBRARY_DIR="$b/library" QUILLHAVEN_TEST_REPORT="$report_b")
pid_a= pid_b=

finish() {
  for pid in $pid_a $pid_b; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ $failures -gt 0 ]; then echo "cloud-sync-desktop: $failures failure(s)" >&2; exit 1; fi
  echo "cloud-sync-desktop: all checks passed"
  exit 0
}
# Waits up to $3 seconds (scaled) for a line of report $1 that holds $2 as it is.
wait_line() {
  local i=0
  while [ $i -lt $(($3 * wait_tenths)) ]; do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    grep -qE ' script-error( |$)' "$1" 2>/dev/null && return 1
    sleep 0.1; i=$((i + 1))
  done
  return 1
}
page_script() {  # page_script <writer> <project id> <document id>: the page script with its constants
  local file=$work/page-$1.js
  printf 'const writer = "%s"; const projectId = %s; const documentId = %s;\n' "$1" "$2" "$3" > "$file"
  cat "${QH_SYNC_PAGE_JS:-$here/cloud-sync-desktop.js}" >> "$file"
  echo "$file"
}
# The visible program window other than $1 (none when there is no such window yet).
window_besides() {
  local wid
  for _ in $(seq 1 100); do
    for wid in $(xdotool search --onlyvisible --name 'Quillhaven' 2>/dev/null); do [ "$wid" != "$1" ] && { echo "$wid"; return 0; }; done
    sleep 0.1
  done
}
last_line() { grep -E ' script-(step line|error)' "$1" | tail -1 | cut -d' ' -f3-; }

printf 'qh-test' | gnome-keyring-daemon --unlock --components=secrets > /dev/null
"$build/qh-fake-sign-in" > /dev/null 2> "$work/sign-in.err" || { cat "$work/sign-in.err" >&2; fail "sign-in of A failed"; finish; }
env "${b_env[@]}" "$build/qh-fake-sign-in" > /dev/null 2> "$b/sign-in.err" || { cat "$b/sign-in.err" >&2; fail "sign-in of B failed"; finish; }

: > "$report_a"
QUILLHAVEN_TEST_SCRIPT=$(page_script a null null) "$bin" > "$work/run.out" 2>&1 &
pid_a=$!
wait_line "$report_a" ' script-step uploaded ' 90 || { fail "A: $(last_line "$report_a")"; cat "$work/run.out" >&2; finish; }
read -r project script < <(grep -F ' script-step uploaded ' "$report_a" | head -1 | sed 's/.* uploaded //')
wait_line "$report_a" ' script-step ready' 60 || { fail "A: $(last_line "$report_a")"; finish; }
# B downloads once the service holds the whole film.
held() { curl -sf -o /dev/null "$QUILLHAVEN_API/__control/document?name=$project%2F$1"; }
for _ in $(seq 1 300); do held structure && held project && held "document%3A$script" && break; sleep 0.1; done
held structure && held project && held "document%3A$script" || { fail "the film never reached the service"; finish; }
ok "A made the film $project and holds it open; the service has it"
wid_a=$(window_besides none)

: > "$report_b"
env "${b_env[@]}" QUILLHAVEN_TEST_SCRIPT="$(page_script b "\"$project\"" "\"$script\"")" "$bin" > "$b/run.out" 2>&1 &
pid_b=$!
wait_line "$report_b" ' script-step ready' 120 || { fail "B: $(last_line "$report_b")"; cat "$b/run.out" >&2; finish; }
ok "B downloaded the film and holds its script open"
wid_b=$(window_besides "$wid_a")
[ -n "$wid_a" ] && [ -n "$wid_b" ] && [ "$wid_a" != "$wid_b" ] || { fail "the two windows ('$wid_a', '$wid_b')"; finish; }
# A benchmark (bench/cloud-sync-desktop.sh) brings its own page script and drives the windows itself.
if [ -n "${QH_SYNC_DRIVE:-}" ]; then . "$QH_SYNC_DRIVE"; finish; fi

spot=Wind. words_a= words_b=
# turn <window> <keys for xdotool type, or "key NAME"> <report of the other window>: sends the
# keys to the window and waits for the other window's line to read the spot, B's words and A's.
turn() {
  xdotool windowfocus --sync "$1"
  case $2 in key\ *) xdotool key --delay 40 "${2#key }" ;; *) xdotool type --delay 40 "$2" ;; esac
  wait_line "$3" " script-step line \"$spot$words_b$words_a\"" 20 && return 0
  fail "after '$2' the other window shows $(last_line "$3"), not \"$spot$words_b$words_a\""
  return 1
}
for round in $(seq 1 10); do
  extra=; [ "$round" = 5 ] && extra=x
  words_a+=" a$round$extra"; turn "$wid_a" " a$round$extra" "$report_b" || break
  words_b+=" b$round"; turn "$wid_b" " b$round" "$report_a" || break
  if [ "$round" = 5 ]; then words_a=${words_a%x}; turn "$wid_a" "key BackSpace" "$report_b" || break; fi
done
[ $failures = 0 ] && ok "after each of 21 turns the other window held B's words, then A's, each in order"
import -window "$wid_b" "$build/cloud-sync-desktop.png" 2>/dev/null && ok "window screenshot at $build/cloud-sync-desktop.png"

# A raw peer's hostile updates into A's script; A then opens it again (cloud-sync-desktop-peer.mjs).
if stalls=$(timeout 600 node "$here/cloud-sync-desktop-peer.mjs" "$QUILLHAVEN_API" "$report_a" "$wid_a" "$project" "$script" 2> "$work/peer.err"); then
  ok "A took the hostile peer's updates, stored what was typed after each and opened the script again; longest stalls (ms): $stalls"
  xdotool windowraise "$wid_a" && sleep 1
  import -window "$wid_a" "$build/cloud-sync-desktop-hostile.png" 2>/dev/null && ok "window screenshot at $build/cloud-sync-desktop-hostile.png"
else
  fail "hostile peer: $(grep -m1 -E '^[A-Za-z]*Error: ' "$work/peer.err"); A's last steps: $(grep -E ' script-(step|error)' "$report_a" | tail -3 | cut -c1-300)"
fi

outcome() { grep -E ' script-ok( |$)' "$1" | head -1 | cut -d' ' -f3-; }
if wait_line "$report_a" ' script-ok' 30 && wait_line "$report_b" ' script-ok' 30; then
  python3 - "$(outcome "$report_a")" "$(outcome "$report_b")" <<'PY' && ok "both lines are equal and each caret stands after its writer's last word" || fail "the lines at the end: A $(outcome "$report_a"), B $(outcome "$report_b")"
import json, sys
a, b = (json.loads(text) for text in sys.argv[1:3])
words = lambda who: ''.join(f' {who}{i}' for i in range(1, 11))
assert a['text'] == b['text'] == 'Wind.' + words('b') + words('a'), (a, b)
assert a['beforeCaret'].endswith(' a10') and b['beforeCaret'].endswith(' b10'), (a, b)
PY
else
  fail "page scripts: A $(last_line "$report_a"), B $(last_line "$report_b")"
fi
finish
