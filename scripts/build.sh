#!/usr/bin/env bash
# Configures and builds Vantorel into build/ (programs in build/bin) through the "plain" preset of
# CMakePresets.json. Arguments go to the configure step, e.g. -DCMAKE_CXX_COMPILER_LAUNCHER=ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset plain "$@" >/dev/null
cmake --build --preset plain
