#!/usr/bin/env bash
# Sets up, builds and runs every test headless: once on the plain build, then once more on a
# build with AddressSanitizer and UndefinedBehaviorSanitizer (in build-sanitize/), where any
# finding fails the run. VANTOREL_TEST_PLAIN=1 skips the second round. The builds and the tests'
# settings are the "plain" and "sanitize" presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --preset plain

if [ "${VANTOREL_TEST_PLAIN:-0}" = 1 ]; then
    exit 0
fi
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize
