#!/usr/bin/env bash
# Installs what building and testing need: Debian packages, then the npm trees.
# Idempotent: packages already present are not asked for again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libsqlite3-dev nlohmann-json3-dev libsodium-dev zlib1g-dev libbrotli-dev
  libcurl4-openssl-dev libsecret-1-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsimdjson-dev
  sqlite3 minisign xvfb xauth x11-utils xdotool imagemagick dbus dbus-x11 gnome-keyring libsecret-tools
  chromium nodejs npm fonts-dejavu-core
  hunspell-de-de hunspell-en-us gstreamer1.0-plugins-bad
  qpdf poppler-utils libxml2-utils unzip python3-docx python3-dateutil libreoffice-writer-nogui pandoc
  python3-icalendar khal calcurse
  iproute2 util-linux
)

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

# npm trees: reinstall only when the lock file changed since the last install.
for dir in ui tools/ui-lint testing/fake-service e2e; do
  [ -f "$dir/package-lock.json" ] || continue
  stamp="$dir/node_modules/.install-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "install-deps: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
