#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QH_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash scripts/install-deps.sh

echo "== ui: build"
(cd ui && npm run --silent build)
echo "== ui: lint"
(cd ui && npm run --silent lint)

echo "== configure and build"
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$jobs"

echo "== C++ tests"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The C++ tests once more, unoptimised under AddressSanitizer and UndefinedBehaviorSanitizer
# (own build folder; benchmarks left out). Any report fails the test that caused it.
echo "== C++ tests with sanitizers"
sanitized=${QH_SANITIZE_BUILD_DIR:-$build-sanitize}
sanitize_flags="-O0 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$sanitize_flags" -DCMAKE_CXX_FLAGS="$sanitize_flags" \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$sanitized" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=2:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:abort_on_error=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$sanitized" --output-on-failure -j "$jobs"

echo "== ui: unit tests"
(cd ui && npx vitest run)
echo "== ui: office conversion checks"
(cd ui && QH_OFFICE_TESTS=1 npx vitest run office)

for t in e2e/run-*.sh; do
  echo "== $(basename "$t")"
  QH_BUILD_DIR="$build" bash "$t"
done
