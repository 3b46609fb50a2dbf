#!/usr/bin/env bash
# Installs what building and running need (`install-deps.sh run`, the run command's), or that and
# what the tests need as well (`install-deps.sh`, the test command's): Debian packages, then the
# npm trees. Idempotent: packages already present are not asked for again.
set -euo pipefail
cd "$(dirname "$0")/.."
for_tests=1
case "${1:-test}" in
  run) for_tests=0 ;;
  test) ;;
  *) echo "usage: install-deps.sh [run|test]" >&2; exit 2 ;;
esac

# Building the program (its C++ tests are part of the build) and running it: the window, its web
# view, spelling, the Secret Service for the session, and Node for the interface's build and the
# local stand-in of the online service.
packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libsqlite3-dev nlohmann-json3-dev libsodium-dev zlib1g-dev libbrotli-dev
  libcurl4-openssl-dev libsecret-1-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libsimdjson-dev
  dbus gnome-keyring nodejs npm fonts-dejavu-core
  hunspell-de-de hunspell-en-us gstreamer1.0-plugins-bad
)
npm_trees=(ui testing/fake-service)
if ((for_tests)); then
  # The tests' tools: the window under Xvfb, the browser, and the independent readers of what the
  # program writes.
  packages+=(
    libbenchmark-dev ccache
    sqlite3 minisign xvfb xauth x11-utils xdotool imagemagick dbus-x11 libsecret-tools
    chromium
    qpdf poppler-utils libxml2-utils unzip python3-docx python3-dateutil libreoffice-writer-nogui pandoc
    python3-icalendar khal calcurse
    iproute2 util-linux
  )
  npm_trees+=(tools/ui-lint e2e)
fi

missing=()
for p in "${packages[@]}"; do
  # nodejs/npm may come from elsewhere on the machine; accept working binaries.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm trees: reinstall only when the lock file changed since the last install. `npm ci` removes
# node_modules before it fetches anything, so the installed tree waits aside and comes back when
# the install fails (no registry, say): the run goes on with what it had.
for dir in "${npm_trees[@]}"; do
  [ -f "$dir/package-lock.json" ] || continue
  stamp="$dir/node_modules/.install-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "install-deps: npm ci in $dir"
    aside="$dir/.node_modules.previous"
    rm -rf "$aside"
    [ -d "$dir/node_modules" ] && mv "$dir/node_modules" "$aside"
    if (cd "$dir" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error); then
      cp "$dir/package-lock.json" "$dir/node_modules/.install-stamp"
      rm -rf "$aside"
    elif [ -d "$aside" ]; then
      rm -rf "$dir/node_modules"
      mv "$aside" "$dir/node_modules"
      echo "install-deps: npm ci in $dir failed; the packages installed before stay in place" >&2
    else
      echo "install-deps: npm ci in $dir failed" >&2
      exit 1
    fi
  fi
done
# The patches of installed packages (ui/patches), also on a tree installed before a patch came.
node ui/patches/apply.mjs
