#!/usr/bin/env bash
# Runs inside xvfb-run; see run-start-race.sh.
set -euo pipefail
. "$(dirname "$0")/desktop-common.sh" start-race
bin=$QH_SMOKE_BIN
window_limit=20
delayed_starts=4
plain_starts=2

# Starts the program once in folders of its own below $work/$1, with a session bus and a keyring
# of its own; $2 is "delayed" (the race library preloaded) or "plain". Passes when the program's
# window is mapped within $window_limit seconds; then the program is ended. Returns 1 on a hang.
start_once() {
  local name=$1 mode=$2 dir=$work/$1 preload=
  mkdir -p "$dir"/{home,data,config,cache,state,runtime,library}
  chmod 700 "$dir/runtime"
  [ "$mode" = delayed ] && preload=$QH_RACE_PRELOAD
  : > "$dir/race.log"
  local launched=$(date +%s%N)
  HOME=$dir/home XDG_DATA_HOME=$dir/data XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache \
    XDG_STATE_HOME=$dir/state XDG_RUNTIME_DIR=$dir/runtime SCREENPLAY_LIBRARY_DIR=$dir/library \
    QUILLHAVEN_TEST_REPORT=$dir/report.txt QUILLHAVEN_API=http://127.0.0.1:9 QH_START_RACE_LOG=$dir/race.log \
    QH_PRELOAD=$preload dbus-run-session -- sh -c '
      printf qh-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
      echo $$ > "$0/pid"
      LD_PRELOAD=$QH_PRELOAD exec "$1"' "$dir" "$bin" > "$dir/out.txt" 2>&1 &
  local session=$! pid= mapped=
  for _ in $(seq 1 100); do [ -s "$dir/pid" ] && break; sleep 0.1; done
  pid=$(cat "$dir/pid" 2>/dev/null || true)
  local deadline=$((SECONDS + window_limit))
  while [ -n "$pid" ] && [ $SECONDS -lt $deadline ]; do
    if xdotool search --onlyvisible --pid "$pid" --name '^Quillhaven$' >/dev/null 2>&1; then mapped=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  local rc=0
  if [ -n "$mapped" ]; then
    ok "$name ($mode): window mapped after $(( ($(date +%s%N) - launched) / 1000000 )) ms"
  else
    local state="still running"
    if [ -z "$pid" ]; then state="never started"
    elif ! kill -0 "$pid" 2>/dev/null; then state="ended"; fi
    fail "$name ($mode): no window within $window_limit s (program $state); last report lines: $(tail -n 3 "$dir/report.txt" 2>/dev/null | tr '\n' '|'); its output: $(grep -v '^dbus-daemon\|^SpiRegistry' "$dir/out.txt" | tail -n 5 | tr '\n' '|')"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && command -v gdb >/dev/null; then
      timeout 30 gdb -batch -p "$pid" -ex 'thread apply all bt 30' 2>/dev/null \
        | grep -E '^Thread|g_once_init_enter|g_type_|g_dbus|secret_|gtk_|qh::' | head -60 >&2 || true
    fi
    rc=1
  fi
  if [ "$mode" = delayed ]; then
    # The worker's first look-up follows the setup, which on a loaded machine may end after the
    # window is mapped.
    local both=
    for _ in $(seq 1 200); do
      grep -q '^main-registers-GDBusConnection ' "$dir/race.log" && grep -q '^worker-looks-up ' "$dir/race.log" \
        && { both=1; break; }
      [ -n "$mapped" ] && kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$both" ] || fail "$name: the race library did not delay both sides: $(tr '\n' '|' < "$dir/race.log")"
    # Adding a variable may move the environment's array under another thread's getenv (the
    # toolkit's own removal of the start-up id only shifts entries in place). The only threads
    # allowed beside it are the unnamed ones the web engine's library starts as it is loaded,
    # before the program's own code runs; GLib's threads and ours are named.
    local moved
    moved=$(grep -E "^environment-changed-beside-threads pid=$pid (setenv|putenv)\(" "$dir/race.log" \
      | grep -vE '\((quillhaven,?)*\) [0-9]+$' | tr '\n' '|' || true)
    [ -z "$moved" ] || fail "$name: the program set its environment while it had other threads: $moved"
  fi
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$session" 2>/dev/null || break; sleep 0.1; done
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  wait "$session" 2>/dev/null || true
  return $rc
}

# The delayed starts; after two hangs the others would only hang too.
hung=0
for i in $(seq 1 $delayed_starts); do
  start_once "delayed-$i" delayed || hung=$((hung + 1))
  [ $hung -lt 2 ] || { fail "stopped after $hung hung starts"; break; }
done

# Plain starts while every core is busy.
burners=()
for _ in $(seq 1 "$(nproc)"); do
  sh -c 'while :; do :; done' &
  burners+=($!)
done
for i in $(seq 1 $plain_starts); do start_once "plain-$i" plain || true; done
kill "${burners[@]}" 2>/dev/null || true
wait "${burners[@]}" 2>/dev/null || true

if [ $failures -gt 0 ]; then echo "start-race: $failures failure(s)" >&2; exit 1; fi
echo "start-race: all checks passed"
