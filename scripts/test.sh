#!/usr/bin/env bash
# Sets up, builds and runs every test headless: once on the plain build, then once more on a
# build with AddressSanitizer and UndefinedBehaviorSanitizer (in build-sanitize/), where any
# finding fails the run. VANTOREL_TEST_PLAIN=1 skips the second round.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2)

if [ "${VANTOREL_TEST_PLAIN:-0}" = 1 ]; then
    exit 0
fi
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_SANITIZE=ON \
    -DVANTOREL_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize
cd build-sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$(pwd)/../tests/sanitize/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
