#!/usr/bin/env bash
# Times the COLLADA path on documents made to grow its work or memory faster
# than the file (tools/make_hostile_dae.cpp): each loaded and drawn once by
# bench_load under /usr/bin/time -v, one line per document with its size,
# the wall time and the peak resident memory.
#
# Usage: tests/bench/measure_hostile_dae.sh [BUILD] [FOLDER]
#   BUILD   the build folder with make_hostile_dae and tests/bench_load (build)
#   FOLDER  where the documents are written (/tmp/hostile-dae)
# The lines documents are read with the document check off
# (BENCH_DOCUMENT_CHECK=0), as the fuzz target and the replays read it: the
# check refuses them at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
folder=${2:-/tmp/hostile-dae}
mkdir -p "$folder"
make="$build/make_hostile_dae"
load="$build/tests/bench_load"

rows=(
    "corners-20k corners 20000"
    "corners-40k corners 40000"
    "corners-80k corners 80000"
    "corners-160k corners 160000"
    "inputs-500 inputs 500"
    "inputs-1000 inputs 1000"
    "inputs-2000 inputs 2000"
    "polygons-4000x400000 polygons 4000 400000"
    "arrays-2000 arrays 2000"
    "lines-50M lines 50000000"
    "mixed-50M mixed 50000000"
    "bindings-40000x5500 bindings 40000 5500"
    "facets-20MB facets 20"
    "stride1-20MB stride1 20"
)
printf '%-24s %10s %10s %10s\n' document "size KB" "wall s" "peak MB"
for row in "${rows[@]}"; do
    read -r name kind a b <<<"$row"
    file="$folder/$name.dae"
    [ -f "$file" ] || "$make" "$file" "$kind" "$a" ${b:+"$b"}
    check=1
    [ "$kind" = lines ] || [ "$kind" = mixed ] && check=0
    stats=$( { BENCH_DOCUMENT_CHECK=$check /usr/bin/time -v "$load" collada "$file" draw >/dev/null; } 2>&1 )
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' <<<"$stats")
    seconds=$(awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; printf "%.2f", s }' <<<"$wall")
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' <<<"$stats")
    printf '%-24s %10d %10s %10d\n' "$name" $(($(stat -c %s "$file") / 1024)) "$seconds" $((peak / 1024))
done
