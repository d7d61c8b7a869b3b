#!/usr/bin/env bash
# Times `viewer --render` against `f3d --output` (a peer, found at run time,
# never needed) on the same files at the same picture size, the two programs
# run in turn, and prints every run and the medians. f3d needs a display: it
# runs on a fresh Xvfb of its own (ours ignores it).
#
#   tests/bench/bench_render.sh BUILD RUNS FILE...    e.g. build 5 /tmp/big.dae
set -u
build=${1:?build folder}
runs=${2:?runs}
shift 2
viewer="$build/viewer"
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
have_f3d=$(command -v f3d || true)

# Milliseconds the command took (wall clock); its output goes to $work/log.
millis() {
    local start end
    start=$(date +%s%N)
    "$@" >>"$work/log" 2>&1 || echo "  (status $? from $1)" >&2
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for file in "$@"; do
    : >"$work/ours" && : >"$work/f3d"
    for run in $(seq "$runs"); do
        ours=$(millis "$viewer" --render "$work/ours.png" --size 800x600 "$file")
        echo "$ours" >>"$work/ours"
        line="run $run  ours $ours ms"
        if [ -n "$have_f3d" ]; then
            peer=$(millis f3d --output "$work/f3d.png" --resolution 800,600 "$file")
            echo "$peer" >>"$work/f3d"
            line="$line  f3d $peer ms"
        fi
        echo "$(basename "$file") $line"
    done
    echo "$(basename "$file") median  ours $(median <"$work/ours") ms${have_f3d:+  f3d $(median <"$work/f3d") ms}"
    grep -m1 "triangles read" "$work/log" || true
    [ -n "$have_f3d" ] && echo "  f3d's picture: $(convert "$work/f3d.png" -format '%k colours' info: 2>/dev/null)"
    : >"$work/log"
done
