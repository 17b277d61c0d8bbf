#!/usr/bin/env bash
# Builds the test suites with AddressSanitizer and UndefinedBehaviorSanitizer in a Debug build of their
# own and runs them; any report fails the run.
#   scripts/sanitize.sh [build-dir] [jobs]     (defaults: build-asan, 4)
#   SUITES="editor storage" scripts/sanitize.sh (default: every suite but the backend's)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-asan}
JOBS=${2:-4}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS='-fsanitize=address,undefined -fno-omit-frame-pointer'
SUITES=${SUITES:-common kit storage state editor formats analysis projects ai app shell}
targets=()
for suite in $SUITES; do targets+=("${suite}_tests"); done
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [ -f scripts/lsan.supp ]; then
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
fi
status=0
for suite in $SUITES; do
  echo "== $suite"
  "$BUILD_DIR/tests/$suite/${suite}_tests" --gtest_brief=1 || status=1
done
exit $status
