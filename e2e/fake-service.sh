# Sourced by the end-to-end scripts: starts the loopback fake service and stops it on exit.
#
#   . "$root/e2e/fake-service.sh"
#   start_fake_service "$root"        # sets fake_pid and fake_port
#   start_fake_service_for_page "$root"   # the same on 8787, or 8788 when 8787 is taken
#
# The service also ends by itself after 30 minutes (`fake_max_seconds` sets another limit), so that
# one left behind by a killed script goes away; the limit is far beyond what the longest script
# takes on a slow or busy machine, where a few minutes were not enough. `fake_cleanup` kills it and
# removes the folders named in `fake_cleanup_dirs`; the scripts install it as their EXIT trap.
fake_pid=
fake_port=
fake_cleanup_dirs=()
fake_max_seconds=${fake_max_seconds:-1800}

fake_cleanup() {
  if [ -n "$fake_pid" ]; then
    kill "$fake_pid" 2>/dev/null || true
    wait "$fake_pid" 2>/dev/null || true
  fi
  if [ ${#fake_cleanup_dirs[@]} -gt 0 ]; then rm -rf "${fake_cleanup_dirs[@]}"; fi
}

start_fake_service() {
  local root=$1 line
  shift
  exec 3< <(node "$root/testing/fake-service/server.js" --max-seconds "$fake_max_seconds" "$@" & echo "PID=$!"; wait)
  read -r line <&3; fake_pid=${line#PID=}
  read -r line <&3; fake_port=${line#PORT=}
  [[ $fake_port =~ ^[0-9]+$ ]] || { echo "the fake service did not start" >&2; return 1; }
}

# The page's policy lets its collaboration WebSocket reach 127.0.0.1 on 8787 and 8788 only, so the
# tests with a page need the service on one of these.
start_fake_service_for_page() {
  start_fake_service "$1" --port 8787,8788 && return 0
  echo "the fake service needs port 8787 or 8788 for the page, and both are taken" >&2
  return 1
}
