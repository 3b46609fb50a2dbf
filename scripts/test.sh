#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QH_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash scripts/install-deps.sh

if [ -f ui/package.json ]; then
  echo "== ui: build"
  (cd ui && npm run --silent build)
  echo "== ui: lint"
  (cd ui && npm run --silent lint)
fi

echo "== configure and build"
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$jobs"

echo "== C++ tests"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

if [ -f ui/package.json ]; then
  echo "== ui: unit tests"
  (cd ui && npx vitest run)
  echo "== ui: office conversion checks"
  (cd ui && QH_OFFICE_TESTS=1 npx vitest run office)
fi

for t in e2e/run-*.sh; do
  [ -f "$t" ] || continue
  echo "== $(basename "$t")"
  QH_BUILD_DIR="$build" bash "$t"
done
