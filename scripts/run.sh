#!/usr/bin/env bash
# Installs what is missing, builds and starts Quillhaven.
#
# Without QUILLHAVEN_API the program talks to the project's own loopback stand-in of the online
# service (testing/fake-service) on port 8787, or 8788 when 8787 is taken: its sign-in page asks
# for a name and an e-mail address and signs that local account in. Its state lives in the
# user's data folder. A second run (another SCREENPLAY_LIBRARY_DIR) joins the running stand-in;
# the stand-in ends after the last run that uses it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QH_BUILD_DIR:-$root/build}

# The session token goes into the Secret Service of the session bus; without one the sign-in
# shows the store's error.
if ! dbus-send --session --print-reply --reply-timeout=5000 --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Service string:Collections >/dev/null 2>&1; then
  cat >&2 <<'HINT'
run: no Secret Service answers on the session bus, so signing in cannot keep its session.
run: In a desktop session install and start GNOME Keyring (apt-get install gnome-keyring), or run
run:   dbus-run-session -- bash -c 'printf secret | gnome-keyring-daemon --unlock --components=secrets >/dev/null; bash scripts/run.sh'
HINT
fi

bash scripts/install-deps.sh run
# The interface is rebuilt when one of its sources is newer than the last build.
if [ ! -f ui/dist/index.html ] ||
   [ -n "$(find ui -path ui/node_modules -prune -o -path ui/dist -prune -o -type f -newer ui/dist/index.html -print -quit)" ]; then
  (cd ui && npm run --silent build)
fi
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ -n "${QUILLHAVEN_API:-}" ]; then
  exec "$build/quillhaven" "$@"
fi

data=${XDG_DATA_HOME:-$HOME/.local/share}/net.quillhaven.desktop
lock=$data/local-service.lock        # "pid port" of the running stand-in, written by it
runs=$data/local-service-runs        # one file per run: the pids that use the stand-in
mkdir -p "$runs"
run_file=$runs/$$
# The stand-in reads these files while runs write them: each is replaced whole.
note_run() { echo "$*" > "$run_file.tmp" && mv -f "$run_file.tmp" "$run_file"; }
program_pid=
service_pid=

# The stand-in named by the lock, when it still runs: sets service_pid and port.
running_service() {
  local pid= found=
  read -r pid found 2>/dev/null < "$lock" || return 1
  [[ $pid =~ ^[0-9]+$ && $found =~ ^[0-9]+$ ]] || return 1
  grep -qa 'fake-service/server.js' "/proc/$pid/cmdline" 2>/dev/null || return 1
  service_pid=$pid port=$found
}

# Under the guard: this run is gone; the last one ends the stand-in and waits for it.
stop() {
  trap - EXIT INT TERM
  exec 9>&-
  if [ -n "$program_pid" ]; then kill -TERM "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null; fi
  (
    flock 9
    rm -f "$run_file"
    others=0
    for f in "$runs"/*; do
      [[ -f $f && $f != *.tmp ]] || continue
      for pid in $(cat "$f" 2>/dev/null); do kill -0 "$pid" 2>/dev/null && { others=1; break 2; }; done
    done
    if [ $others = 0 ] && [ -n "$service_pid" ] && running_service; then
      kill -TERM "$service_pid" 2>/dev/null
      for _ in $(seq 100); do kill -0 "$service_pid" 2>/dev/null || break; sleep 0.1; done
    fi
  ) 9> "$data/local-service.guard"
  return 0
}
trap stop EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

# The guard keeps two runs from starting two stand-ins for one state folder.
exec 9> "$data/local-service.guard"
flock 9
note_run $$
if running_service; then
  how=joined
else
  rm -f "$lock"
  setsid node "$root/testing/fake-service/server.js" --port 8787,8788 --state-file "$data/local-service.json" \
    --sign-in-form --no-control --lock-file "$lock" --runs-dir "$runs" \
    < /dev/null > "$data/local-service.log" 2>&1 9>&- &
  started=$!
  for _ in $(seq 300); do
    running_service && break
    kill -0 "$started" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$service_pid" ]; then
    set +e; wait "$started"; rc=$?; set -e
    if [ $rc = 3 ]; then
      echo "run: the ports 8787 and 8788 are both taken by other programs; the local service needs one of them" \
        "(the program's page may connect to these two only). Free one and start again." >&2
    else
      echo "run: the local service did not start:" >&2
      tail -5 "$data/local-service.log" >&2
    fi
    exit 1
  fi
  how=started
fi
exec 9>&-
echo "run: local service at http://127.0.0.1:$port ($how; state in $data/local-service.json)" >&2

QUILLHAVEN_API=http://127.0.0.1:$port "$build/quillhaven" "$@" &
program_pid=$!
note_run $$ "$program_pid"
set +e
wait "$program_pid"
rc=$?
set -e
program_pid=
exit $rc
