#!/usr/bin/env bash
# A signed-in state through the fake service, end to end: starts the fake service, runs the
# program's sign-in with qh-fake-sign-in in a private D-Bus session with a throw-away
# keyring, and checks the session in the Secret Service, account.json, and that the service
# knows the token. Everything lives in a temporary HOME and ends with the script.
#
#   e2e/account-fake-sign-in.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${QH_BUILD_DIR:-$root/build}}
tool=$build/qh-fake-sign-in
work=$(mktemp -d -t qh-e2e-account-XXXXXX)
. "$root/e2e/fake-service.sh"
fake_cleanup_dirs=("$work")
trap fake_cleanup EXIT
mkdir -p "$work/runtime" "$work/library" && chmod 700 "$work/runtime"
export HOME=$work XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy

start_fake_service "$root"
export QUILLHAVEN_API=http://127.0.0.1:$fake_port SCREENPLAY_LIBRARY_DIR=$work/library

dbus-run-session -- bash -c '
  set -euo pipefail
  printf "qh-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  profile=$("$0")
  echo "signed in: $profile"
  [ "$profile" = "{\"id\":\"user-1\",\"name\":\"Alex Autorin\",\"email\":\"alex@example.invalid\"}" ]
  service=net.quillhaven.desktop.$(printf %s "$SCREENPLAY_LIBRARY_DIR" | sha256sum | cut -c1-12)
  token=$(secret-tool lookup service "$service" account account-session)
  [ -n "$token" ] || { echo "no session in the Secret Service"; exit 1; }
  [ "$(curl -s -o /dev/null -w "%{http_code}" -H "Authorization: Bearer $token" "$QUILLHAVEN_API/api/desktop/me")" = 200 ]
  if grep -rqF "$token" "$SCREENPLAY_LIBRARY_DIR" "$HOME/data" 2>/dev/null; then echo "token in a file"; exit 1; fi

  # A second library folder signs in as a seeded account of its own; an unknown one fails.
  curl -sf -o /dev/null -H "Content-Type: application/json" "$QUILLHAVEN_API/__control/seed" \
    -d "{\"accounts\": [{\"id\": \"rita\", \"name\": \"Rita Rolle\", \"email\": \"rita@example.invalid\"}]}"
  second=$(QH_FAKE_ACCOUNT=rita SCREENPLAY_LIBRARY_DIR=$HOME/library-rita "$0")
  [ "$second" = "{\"id\":\"rita\",\"name\":\"Rita Rolle\",\"email\":\"rita@example.invalid\"}" ] || { echo "second: $second"; exit 1; }
  [ -n "$(secret-tool lookup service "$service" account account-session)" ] || { echo "the first session is gone"; exit 1; }
  if QH_FAKE_ACCOUNT=nobody SCREENPLAY_LIBRARY_DIR=$HOME/library-nobody "$0" 2> "$HOME/nobody.err"; then
    echo "an unknown account signed in"; exit 1
  fi
  grep -q "404: There is no such account here.\|404: Dieses Konto gibt es hier nicht." "$HOME/nobody.err" || { cat "$HOME/nobody.err"; exit 1; }
' "$tool"

printf '{\n  "id": "user-1",\n  "name": "Alex Autorin",\n  "email": "alex@example.invalid"\n}' | cmp - "$work/library/account.json"
echo "account-fake-sign-in: ok"
