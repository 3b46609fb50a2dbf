#!/usr/bin/env bash
# The writing aids in the real window; runs inside xvfb-run + dbus-run-session with QUILLHAVEN_API
# pointing at the loopback fake service (see run-desktop-aids.sh). The page script
# (desktop-aids.js) checks the voices and the read-through; this script types two words through X
# and reads the spell checker's marks from a screenshot of the window: red under the unknown word,
# none under the word of the project dictionary. For the table read, desktop-aids-member.mjs (a
# dev host of the team member and a headless Chromium page) makes the team's film first and reads
# ANNA once the window leads the reading. The script sent for approval with a picture of several
# MB reaches the stand-in, and its stored PDF passes qpdf.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$QH_SMOKE_BIN
build=$QH_SMOKE_BUILD
: "${QUILLHAVEN_API:?}"
. "$here/desktop-common.sh" desktop-aids
export LANGUAGE=de_DE:de
# No sound card under Xvfb: ALSA's default is its null device, and OpenAL, the only audio output
# the web view finds here, plays into its own null output rather than through ALSA (through ALSA's
# null device an utterance now and then never ended in a full test run).
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
export ALSOFT_DRIVERS=null

finish() {
  if [ $failures -gt 0 ]; then echo "desktop-aids: $failures failure(s)" >&2; exit 1; fi
  echo "desktop-aids: all checks passed"
  exit 0
}

printf 'qh-test' | gnome-keyring-daemon --unlock --components=secrets > /dev/null
"$build/qh-fake-sign-in" > /dev/null 2> "$work/sign-in.err" || { cat "$work/sign-in.err" >&2; fail "sign-in failed"; finish; }

# The member of the table read: its own dev host and library; it makes the team's film and copies
# it into the window's library before the window starts.
mkdir -p "$SCREENPLAY_LIBRARY_DIR/projects"
member_ready=$work/member-ready
QH_WINDOW_LIBRARY=$SCREENPLAY_LIBRARY_DIR QH_BUILD=$build SCREENPLAY_LIBRARY_DIR=$work/library-member QH_MEMBER_READY=$member_ready QH_MEMBER_SHOTS=$build \
  node "$here/desktop-aids-member.mjs" > "$work/member.out" 2> "$work/member.err" &
member=$!
for _ in $(seq 1 900); do [ -s "$member_ready" ] || ! kill -0 $member 2>/dev/null && break; sleep 0.1; done
[ -s "$member_ready" ] || { cat "$work/member.out" "$work/member.err" >&2; fail "the member did not make the team's film"; }

: > "$report"
QUILLHAVEN_TEST_SCRIPT=$here/desktop-aids.js "$bin" > "$work/run.out" 2>&1 &
pid=$!
wid=
if wait_report ' script-(step type-spell|ok|error)( |$)' 150 && grep -q ' script-step type-spell' "$report"; then
  wid=$(xdotool search --onlyvisible --name 'Quillhaven$' | head -1 || true)
  if [ -n "$wid" ] && xdotool windowfocus --sync "$wid" && xdotool type --delay 40 ' Zzxqvbn Quillvrak '; then
    ok "typed an unknown word and a dictionary word through X"
  else fail "could not type into the editor (window '$wid')"; fi
fi
if wait_report ' script-(step spell-rects|ok|error)( |$)' 60 && grep -q ' script-step spell-rects' "$report"; then
  shot=${QH_AIDS_SHOT:-$build/desktop-aids.png}
  rects=$(grep ' script-step spell-rects' "$report" | head -1 | sed 's/.*spell-rects //')
  # Red marks under a word: pixels with a strong red over green and blue in the band of its
  # lower third and the three pixels below it.
  marks() {
    /usr/bin/python3 - "$shot" "$1" <<'PY'
import json, subprocess, sys
shot, box = sys.argv[1], json.loads(sys.argv[2])
x, y, w, h = box
top = y + (2 * h) // 3
band = subprocess.run(['convert', shot, '-crop', f'{w}x{h - (2 * h) // 3 + 4}+{x}+{top}', '+repage', '-depth', '8', 'txt:-'], capture_output=True, text=True, check=True).stdout
red = 0
for line in band.splitlines()[1:]:
    rgb = line.split('(', 1)[1].split(')', 1)[0].split(',')[:3]
    r, g, b = (float(v) for v in rgb)
    if r > 150 and r - g > 80 and r - b > 80:
        red += 1
print(red)
PY
  }
  # The checker marks in the background: a few screenshots, a second apart, until the mark shows.
  for attempt in 1 2 3 4 5 6; do
    import -window "$wid" "$shot"
    bad=$(marks "$(/usr/bin/python3 -c 'import json,sys; print(json.dumps(json.loads(sys.argv[1])["bad"]))' "$rects")")
    [ "$bad" -gt 3 ] && break
    sleep 1
  done
  ok "window screenshot at $shot"
  known=$(marks "$(/usr/bin/python3 -c 'import json,sys; print(json.dumps(json.loads(sys.argv[1])["known"]))' "$rects")")
  plain=$(marks "$(/usr/bin/python3 -c 'import json,sys; print(json.dumps(json.loads(sys.argv[1])["plain"]))' "$rects")")
  [ "$bad" -gt 3 ] && ok "the unknown word is marked ($bad red pixels)" || fail "the unknown word is not marked ($bad red pixels; rects $rects)"
  [ "$known" -le 1 ] && ok "the dictionary word is not marked ($known red pixels)" || fail "the dictionary word is marked ($known red pixels)"
  [ "$plain" -le 1 ] && ok "a correct word is not marked ($plain red pixels)" || fail "a correct word is marked ($plain red pixels)"
fi
if wait_report ' script-(ok|error)( |$)' 120 && grep -q ' script-ok' "$report"; then
  outcome=$(grep -E ' script-ok( |$)' "$report" | head -1 | cut -d' ' -f3-)
  echo "desktop-aids: page: $outcome"
  /usr/bin/python3 - "$outcome" <<'PY' && ok "voices listed and the scene read to its end, every utterance ended" || fail "read-through: $outcome"
import json, sys
seen = json.loads(sys.argv[1])
assert seen['voices'], 'no voices'
assert seen['finalStatus'] == 'Zu Ende gelesen', seen['finalStatus']
ends = [event for event in seen['events'] if event.startswith('end:')]
assert ends == ['end:Exterior. Pier. Night.', 'end:Where are you?', 'end:Right behind you.', 'end:Rain falls'], seen['events']
assert not [event for event in seen['events'] if event.startswith('error:')], seen['events']
assert seen['spellcheck'] == 'true'
assert 'Quillvrak' in seen['exempt'], seen['exempt']
PY
  # The kept version's stamp at the stand-in: the SHA-256 of the version's content bytes.
  /usr/bin/python3 - "$outcome" "$QUILLHAVEN_API" <<'PY' && ok "the kept version's stamp reached the stand-in, fingerprinted on the app origin" || fail "writing proof: $outcome"
import hashlib, json, sys, urllib.request
proof = json.loads(sys.argv[1])['proof']
assert proof['secure'] is True, proof['origin']
assert proof['stampLine'].startswith('Zeitstempel vom Server: '), proof['stampLine']
digest = hashlib.sha256(proof['contentJson'].encode('utf-8')).hexdigest()
log = json.load(urllib.request.urlopen(sys.argv[2] + '/__control/requests'))
stamps = [json.loads(r['body']) for r in log if r['method'] == 'POST' and r['path'] == '/api/proof/stamps']
mine = [s for s in stamps if s['hash'] == digest]
assert len(mine) == 1, (digest, stamps)
assert (mine[0]['projectId'], mine[0]['documentId']) == (proof['projectId'], proof['documentId']), mine
PY
  /usr/bin/python3 - "$outcome" <<'PY' && ok "the table read: the window's voices read their turns to each end, the member passed ANNA's on" || fail "table read: $outcome"
import json, sys
seen = json.loads(sys.argv[1])['tableRead']
events = seen['events']
assert not [event for event in events if event.startswith('error:')], events
ends = [event for event in events if event.startswith('end:')]
assert len(ends) == 3 and ends[-1] == 'end:Nur den Nebel.', events
assert events.index('member:Siehst du das Licht?') < events.index('start:Nur den Nebel.'), events
assert 'Die Lesung ist zu Ende.' in seen['end'], seen['end']
PY
else
  fail "page script: $(grep -E ' script-error' "$report" | head -1 | cut -d' ' -f3-)"
  cat "$work/run.out" >&2
  kill $member 2>/dev/null || true
fi
if wait $member; then
  ok "the member's page joined, passed its turn on and saw the end: $(tail -1 "$work/member.out")"
  # The window's voice went on with BEN's line only after the member's Space.
  /usr/bin/python3 - "$outcome" "$(tail -1 "$work/member.out")" <<'PY' && ok "the member's turn waited for its Space" || fail "the window went on before the member's Space: $outcome"
import json, sys
window, member = json.loads(sys.argv[1])['tableRead'], json.loads(sys.argv[2])
assert window['times'][window['events'].index('start:Nur den Nebel.')] >= member['spaceAt'], (window, member)
PY
else fail "the member's page: $(tail -1 "$work/member.out") $(tail -5 "$work/member.err")"; fi
kill -TERM $pid 2>/dev/null || true
wait $pid 2>/dev/null || true

# ---- a script with a picture of several MB sent for approval from the window ----
: > "$report"
QUILLHAVEN_TEST_SCRIPT=$here/desktop-sendout.js "$bin" > "$work/run-sendout.out" 2>&1 &
pid=$!
if wait_report ' script-(ok|error)( |$)' 150 && grep -q ' script-ok' "$report"; then
  outcome=$(grep -E ' script-ok( |$)' "$report" | head -1 | cut -d' ' -f3-)
  # One mail at the stand-in, and its stored PDF of several MB passes qpdf.
  /usr/bin/python3 - "$outcome" "$QUILLHAVEN_API" "$work/sendout.pdf" <<'PY' && ok "the script with its picture reached the stand-in as a sound PDF of several MB" || fail "send-out: $outcome"
import base64, json, subprocess, sys, urllib.request
sendout = json.loads(sys.argv[1])
assert sendout['pictureBytes'] > 3_000_000, sendout
mails = json.load(urllib.request.urlopen(sys.argv[2] + '/__control/mails'))
assert [(m['email'], m['title']) for m in mails] == [('regie@example.org', 'Pier')], mails
stored = json.load(urllib.request.urlopen(sys.argv[2] + '/__control/sendout-pdf?id=' + mails[0]['sendoutId']))
pdf = base64.b64decode(stored['base64'])
assert len(pdf) > 3_000_000, len(pdf)
open(sys.argv[3], 'wb').write(pdf)
check = subprocess.run(['qpdf', '--check', sys.argv[3]], capture_output=True, text=True)
assert check.returncode == 0, check.stdout + check.stderr
print(f'desktop-aids: sent PDF {len(pdf)} bytes')
PY
else
  fail "send-out page script: $(grep -E ' script-error' "$report" | head -1 | cut -d' ' -f3-)"
  cat "$work/run-sendout.out" >&2
fi
kill -TERM $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
finish
