#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ and runs each, one after the
# other, for SECONDS seconds (default 60), starting from the seeds here and
# the repository's samples. New inputs accumulate in build-fuzz/fuzz-corpus/;
# crashing, hanging or memory-hungry inputs land in build-fuzz/fuzz-artifacts/
# (copy them into tests/regressions/<reader>/ so the normal tests replay them).
#
# Needs clang with libFuzzer. On Debian 12:
#   apt-get install -y --no-install-recommends clang libclang-rt-14-dev
#
# Usage: tests/fuzz/run.sh [SECONDS] [TARGET...]   (targets: collada mtl obj sgi script pdms image)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(collada mtl obj sgi script pdms image)

command -v clang++ >/dev/null || { echo "clang++ not found; see the header of $0" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIEWER_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${TARGETS[@]/#/fuzz_}"

# Samples and the repository's own files of each reader's kind.
samples() {
    case $1 in
        collada) ls data/samples/*.dae ;;
        mtl) ls data/samples/*.mtl ;;
        obj) ls data/samples/*.obj ;;
        sgi) ls data/sky/*.rgb ;;
        script) ls data/samples/*.scr ;;
        pdms) ls data/samples/*.pdms ;;
        image) ls data/samples/*.jpg data/samples/*.png ;;
    esac
}

for t in "${TARGETS[@]}"; do
    corpus=$ROOT/build-fuzz/fuzz-corpus/$t
    artifacts=$ROOT/build-fuzz/fuzz-artifacts
    mkdir -p "$corpus" "$artifacts"
    cp -n tests/fuzz/seeds/$t/* "$corpus/" 2>/dev/null || true
    for f in $(samples "$t"); do cp -n "$f" "$corpus/"; done
    [ -d "tests/regressions/$t" ] && cp -n tests/regressions/$t/* "$corpus/" 2>/dev/null || true
    echo "=== fuzz_$t for ${SECONDS_EACH} s"
    # Each target works in a scratch folder of its own (it writes the
    # engine's logs there); -rss_limit_mb catches memory-hungry inputs and
    # -timeout hanging ones.
    LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp \
    "$ROOT/build-fuzz/tests/fuzz/fuzz_$t" "$corpus" \
        $( [ -f "tests/fuzz/dict/$t.dict" ] && echo -dict="tests/fuzz/dict/$t.dict" ) -max_total_time="$SECONDS_EACH" \
        -rss_limit_mb=1024 -timeout=10 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$t-" 2>&1 | tee "$ROOT/build-fuzz/fuzz-$t.log" |
        grep -E '^#[0-9]+.*(INITED|DONE|pulse)|^stat::|SUMMARY|ERROR|Test unit written' || true
done
