#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs them on their corpora.
#   bash scripts/fuzz.sh [TARGET|all] [SECONDS]
# TARGET is fieldtext, pagefile, csvimport, tableopen or punchfile (default: all, one after
# another); SECONDS per target (default 60); TIMEOUT seconds per input (default 120). BUILD_DIR
# (default build-fuzz/) takes the build; inputs that crash or break a property land in
# BUILD_DIR/findings/TARGET/, new corpus entries in BUILD_DIR/corpus/TARGET/ (copy the
# worthwhile ones to fuzz/corpus/TARGET/).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-all}
seconds=${2:-60}
build=${BUILD_DIR:-build-fuzz}
targets=(fieldtext pagefile csvimport tableopen punchfile)
if [ "$target" != all ]; then
    case " ${targets[*]} " in
    *" $target "*) targets=("$target") ;;
    *) echo "unknown target '$target'; one of: ${targets[*]} all" >&2; exit 2 ;;
    esac
fi

# libclang_rt.fuzzer*.a comes with libclang-rt-14-dev on Debian 12.
bash scripts/setup.sh clang libclang-rt-14-dev
# The "fuzz" preset of CMakePresets.json; -B keeps BUILD_DIR working.
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t" "$build/findings/$t"
    echo "== $t for ${seconds}s"
    # The first folder takes new inputs; the repository's corpus is only read. The timeout is
    # generous: a damaged table file that the program reads in a fraction of a second can take
    # a minute under AddressSanitizer on a busy machine.
    "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout="${TIMEOUT:-120}" -rss_limit_mb=1024 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
        "$build/corpus/$t" "fuzz/corpus/$t" || { status=1; echo "== $t: see $build/findings/$t/"; }
done
exit $status
