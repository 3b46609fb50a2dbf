# Sourced by e2e/cloud-sync-desktop-inner.sh for bench/cloud-sync-desktop.sh once both windows
# hold the caret: types $QH_BENCH_KEYS letters into A through X, one every ~100 ms, and prints
# the figures from the two windows' reports.
if wait_line "$report_a" ' script-step measuring' 30 && wait_line "$report_b" ' script-step measuring' 30; then
  xdotool windowfocus --sync "$wid_a"
  letters=abcdefghijklmnopqrstuvwxyz
  for i in $(seq 0 $((QH_BENCH_KEYS - 1))); do
    xdotool key --delay 0 "${letters:$((i % 26)):1}"
    sleep 0.1
  done
  if wait_line "$report_a" ' script-ok' 60 && wait_line "$report_b" ' script-ok' 60; then
    python3 - "$(grep -E ' script-ok( |$)' "$report_a" | head -1 | cut -d' ' -f3-)" \
      "$(grep -E ' script-ok( |$)' "$report_b" | head -1 | cut -d' ' -f3-)" "$QH_BENCH_KEYS" <<'PY' || fail "the figures"
import json, statistics, sys
a, b = (json.loads(json.loads(text)) if text.startswith('"') else json.loads(text) for text in sys.argv[1:3])
count = int(sys.argv[3])
warmup = 10
spot = len('Wind.')
pressed = a['keys'][-count:]
def frame(frames, i):
    return next((f for f in frames if f['length'] >= spot + i + 1), None)
remote, shown, local = [], [], []
for i in range(warmup, count):
    fa, fb = frame(a['frames'], i), frame(b['frames'], i)
    if fa is None or fb is None:
        continue
    local.append(fa['painted'] - pressed[i])
    remote.append(fb['painted'] - pressed[i])
    shown.append(fb['seen'] - pressed[i])
def stats(values):
    values = sorted(values)
    return statistics.median(values), values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
print(f'\nTyping in desktop window A, seen in window B (WebKitGTK under Xvfb; {warmup} warm-up, {len(remote)} samples, one key every ~100 ms)')
print(f"  {'':44}{'median':>9}{'p95':>9}")
rm, rp = stats(remote)
lm, lp = stats(local)
sm, sp = stats(shown)
met = lambda ok: 'met' if ok else 'MISSED'
print(f"  {'key in A to B' + chr(39) + 's painted frame':44}{rm:9.2f}{rp:9.2f}   median ≤ 50 {met(rm <= 50)}, ≤ 1.5× A's own {met(rm <= 1.5 * lm)} ({rm / lm:.2f}×)")
print(f"  {'key in A to the change in B' + chr(39) + 's editor':44}{sm:9.2f}{sp:9.2f}")
print(f"  {'key in A to A' + chr(39) + 's painted frame':44}{lm:9.2f}{lp:9.2f}")
PY
  else
    fail "page scripts: A $(last_line "$report_a"), B $(last_line "$report_b")"
  fi
else
  fail "the probes: A $(last_line "$report_a"), B $(last_line "$report_b")"
fi
