#!/usr/bin/env bash
# Installs what is missing, builds and starts Quillhaven.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QH_BUILD_DIR:-$PWD/build}
bash scripts/install-deps.sh
if [ -f ui/package.json ]; then (cd ui && npm run --silent build); fi
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/quillhaven" ]; then
  exec "$build/quillhaven" "$@"
fi
echo "run: the desktop program is not built yet; the back end built into $build" >&2
