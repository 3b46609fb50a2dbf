#!/usr/bin/env bash
# Installs what is missing, builds and starts Quillhaven.
#
# Without QUILLHAVEN_API the program talks to the project's own loopback stand-in of the online
# service (testing/fake-service): its sign-in page asks for a name and an e-mail address and
# signs that local account in. Its state lives in the user's data folder; it ends with the
# program.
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

bash scripts/install-deps.sh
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
mkdir -p "$data"
# The service reads its standard input until this script ends, so it ends with it even when the
# script is killed; the trap stops it at once on a normal end.
coproc service { exec node "$root/testing/fake-service/server.js" --state-file "$data/local-service.json" \
  --sign-in-form --exit-with-stdin; }
service_pid=$service_PID
program_pid=
stop() {
  trap - EXIT INT TERM
  [ -n "$program_pid" ] && kill -TERM "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  kill -TERM "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  return 0
}
trap stop EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
read -r line <&"${service[0]}" || true
port=${line#PORT=}
[[ $port =~ ^[0-9]+$ ]] || { echo "run: the local service did not start" >&2; exit 1; }
echo "run: local service at http://127.0.0.1:$port (state in $data/local-service.json)" >&2

QUILLHAVEN_API=http://127.0.0.1:$port "$build/quillhaven" "$@" &
program_pid=$!
set +e
wait "$program_pid"
rc=$?
set -e
program_pid=
exit $rc
