#!/usr/bin/env bash
# Runs the account tests that need a real Secret Service: a private D-Bus session
# (dbus-run-session) with a gnome-keyring daemon unlocked by a throw-away password, in a
# temporary HOME so no real keyring is touched. Then runs the no-bus tests without any bus.
#
#   tests/account/run-keyring.sh <path to test_account>
#
# ctest runs it as the test "account_keyring" (cmake/account.cmake).
set -euo pipefail
binary=${1:?path to test_account}
home=$(mktemp -d -t qh-keyring-XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/runtime" "$home/data" "$home/config" "$home/cache"
chmod 700 "$home/runtime"
export HOME=$home XDG_RUNTIME_DIR=$home/runtime XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config \
  XDG_CACHE_HOME=$home/cache
unset DISPLAY WAYLAND_DISPLAY

dbus-run-session -- bash -c '
  set -euo pipefail
  # The daemon forks and stays for the life of this bus; dbus-run-session ends it with the bus.
  printf "qh-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  QH_KEYRING=1 "$0" --gtest_filter="Keyring.*"
' "$binary"

env -u DBUS_SESSION_BUS_ADDRESS QH_NO_BUS=1 "$binary" --gtest_filter="NoSecretService.*"
