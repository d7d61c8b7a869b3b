#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ (FUZZ_BUILD names another
# folder) and runs every target at once, each in one process on one core,
# for SECONDS seconds (default 60), starting from the seeds here, the
# repository's samples and the regression inputs. Each target's corpus is
# kept in build-fuzz/fuzz-corpus/<target>/, minimised (-merge=1: only inputs
# that add coverage stay) before every run, so that replaying it at start
# stays small; crashing, hanging or memory-hungry inputs land in
# build-fuzz/fuzz-artifacts/ (copy them into tests/regressions/<reader>/ so
# the normal tests replay them). At the end a table gives, per target, the
# executions, the coverage at start and at end, and the finds.
#
# Needs clang with libFuzzer. On Debian 12:
#   apt-get install -y --no-install-recommends clang libclang-rt-14-dev
#
# Usage: tests/fuzz/run.sh [SECONDS] [TARGET...]   (targets: collada mtl obj sgi script pdms image mesh gltf)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(collada mtl obj sgi script pdms image mesh gltf)
BUILD=$ROOT/${FUZZ_BUILD:-build-fuzz}

command -v clang++ >/dev/null || { echo "clang++ not found; see the header of $0" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIEWER_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]/#/fuzz_}"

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

# The engine's memory is freed into ASan's quarantine, which by default
# holds 256 MB before it reuses any; with the corpus in memory and the
# engine's own blocks that passed -rss_limit_mb on long runs.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=8}
export LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp
# -close_fd_mask=3: the readers' own console output (a line per bad vertex,
# say) would fill the logs; libFuzzer and the sanitizers report on a copy.
FLAGS=(-rss_limit_mb=1024 -timeout=10 -max_len=65536 -close_fd_mask=3)

artifacts=$BUILD/fuzz-artifacts
mkdir -p "$artifacts"
pids=()
for t in "${TARGETS[@]}"; do
    corpus=$BUILD/fuzz-corpus/$t
    incoming=$BUILD/fuzz-incoming/$t
    rm -rf "$incoming" "$corpus.merged"
    mkdir -p "$corpus" "$incoming" "$corpus.merged"
    cp tests/fuzz/seeds/$t/* "$incoming/" 2>/dev/null || true
    for f in $(samples "$t"); do cp "$f" "$incoming/"; done
    [ -d "tests/regressions/$t" ] && cp tests/regressions/$t/* "$incoming/" 2>/dev/null || true
    dict=()
    [ -f "tests/fuzz/dict/$t.dict" ] && dict=(-dict="tests/fuzz/dict/$t.dict")
    (
        # Each target works in a scratch folder of its own (it writes the
        # engine's logs there); -rss_limit_mb catches memory-hungry inputs
        # and -timeout hanging ones.
        "$BUILD/tests/fuzz/fuzz_$t" -merge=1 "${FLAGS[@]}" -artifact_prefix="$artifacts/$t-merge-" \
            "$corpus.merged" "$corpus" "$incoming" >"$BUILD/fuzz-$t-merge.log" 2>&1 || true
        if [ -n "$(ls -A "$corpus.merged")" ]; then
            rm -rf "$corpus"
            mv "$corpus.merged" "$corpus"
        fi
        "$BUILD/tests/fuzz/fuzz_$t" "$corpus" "${dict[@]}" -max_total_time="$SECONDS_EACH" "${FLAGS[@]}" \
            -print_final_stats=1 -artifact_prefix="$artifacts/$t-" >"$BUILD/fuzz-$t.log" 2>&1 || true
    ) &
    pids+=($!)
    echo "=== fuzz_$t for ${SECONDS_EACH} s ($(ls "$incoming" | wc -l) inputs offered; log $BUILD/fuzz-$t.log)"
done
wait "${pids[@]}"

# The coverage ("cov:") of the first and last status lines, the executions
# and the artifacts written.
printf '\n%-8s %12s %10s %10s %6s %6s  %s\n' target executions cov-start cov-end corpus finds status
for t in "${TARGETS[@]}"; do
    log=$BUILD/fuzz-$t.log
    start=$(grep -m1 -oE 'INITED cov: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
    end=$(grep -oE '^#[0-9]+.* cov: [0-9]+' "$log" | tail -n1 | grep -oE '[0-9]+$' || echo "?")
    runs=$(grep -m1 -oE '^stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
    files=$(ls "$BUILD/fuzz-corpus/$t" | wc -l)
    finds=$(grep -c 'Test unit written' "$log" || true)
    status=ran
    grep -qE '^==[0-9]+==ERROR|SUMMARY: |out-of-memory|timeout after|deadly signal' "$log" && status="stopped: $(
        grep -m1 -oE 'ERROR: [A-Za-z]+: [a-z-]+|out-of-memory \(used: [0-9]+Mb|timeout after [0-9]+ seconds|deadly signal' "$log")"
    printf '%-8s %12s %10s %10s %6s %6s  %s\n' "$t" "$runs" "$start" "$end" "$files" "$finds" "$status"
done
grep -h 'Test unit written' "$BUILD"/fuzz-*.log 2>/dev/null || true
