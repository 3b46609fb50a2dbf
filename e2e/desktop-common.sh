# Sourced by the inner desktop scripts (inside xvfb-run + dbus-run-session): private HOME and
# XDG folders below $QH_SMOKE_WORK, the test report of the host, and the check helpers.
#
#   . "$here/desktop-common.sh" desktop-road     # the name that prefixes every check line
check_name=$1
work=$QH_SMOKE_WORK
mkdir -p "$work"/{home,data,config,cache,state,runtime,library}
chmod 700 "$work/runtime"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
  XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime SCREENPLAY_LIBRARY_DIR=$work/library
export QUILLHAVEN_NO_UPDATE_CHECK=1 NO_AT_BRIDGE=1
unset QUILLHAVEN_TEST_START_PATH
report=$work/report.txt
export QUILLHAVEN_TEST_REPORT=$report

failures=0
fail() { echo "$check_name: FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "$check_name: ok: $*"; }

# How much longer a wait may last here than on the eight cores its budget was set on, in tenths
# (as the browser tests' waitScale): 10 on eight cores or more, up to 40 on two.
cores=$(nproc)
wait_tenths=$((cores >= 8 ? 10 : cores <= 2 ? 40 : 80 / cores))

# Runs the command every 0.1 s until it succeeds, for up to $1 seconds (scaled); fails when it never does.
settles() {
  local limit=$1 i=0
  shift
  until "$@"; do
    [ $i -lt $((limit * wait_tenths)) ] || return 1
    sleep 0.1; i=$((i + 1))
  done
}

# Waits up to $2 seconds (scaled) for a report line matching $1.
wait_report() {
  settles "$2" grep -qE "$1" "$report" 2>/dev/null
}
