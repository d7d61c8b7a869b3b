#!/usr/bin/env bash
# Our viewer beside the viewers a user could pick instead, each in its real
# window under Xvfb, on the same 500,000-triangle models, interleaved:
#   launch to a complete picture (no model, the OBJ, the COLLADA document:
#   the last change of the window's middle before 8 s without one, so that
#   a program's still "Loading..." screen is not taken for its picture),
#   frames a second while orbiting with a left drag (Mesa's own frame
#   counter, GALLIUM_HUD, the same for every program), and peak memory
#   (the process's maximum resident set, /usr/bin/time).
#
# Usage (from the repository root, after a build):
#   tests/bench/bench_window.sh [build dir] [runs] [triangles]
# Defaults: build, 3 runs, 500000 triangles. Peers are used when installed
# (f3d, osgviewer, view3dscene, meshlab), never required. Prints one line per
# launch as it goes, then medians and, for each figure, ours over the best
# peer's (below 1 is better for times and memory, above 1 for frames).
# BENCH_ORBIT_SECONDS (default 6) sets the length of the drag,
# BENCH_QUIET_MS (default 8000) the stillness that ends a launch; BENCH_PEERS
# the peers to look for. Each launch leaves its picture, as it was complete,
# in build/bench-window/run-*/complete.png.
set -u
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
triangles=${3:-500000}
orbit=${BENCH_ORBIT_SECONDS:-6}
quiet=${BENCH_QUIET_MS:-8000}
source_dir=$(pwd)
work=$build/bench-window
probe=$build/tests/picture_probe
rm -rf "$work" && mkdir -p "$work"
for tool in "$probe" "$build/viewer" "$build/make_obj" "$build/make_dae"; do
    [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 2; }
done
for tool in Xvfb xdotool /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
ln -s "$source_dir/data" "$work/data"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
# A private home: no program's recent files or settings are touched.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_CONFIG_HOME"

"$build/make_obj" "$triangles" "$work/model.obj" >/dev/null
"$build/make_dae" "$work/model.dae" "$triangles" >/dev/null

viewers=(ours)
for peer in ${BENCH_PEERS:-f3d osgviewer view3dscene meshlab}; do
    command -v "$peer" >/dev/null && viewers+=("$peer")
done
kinds=(none obj dae)

# The command line of viewer $1 for the file kind $2, every window 800 x 600
# at the top left where the program allows it; nothing for a pair that shows
# no picture to measure: osgviewer ends at once without a file, and
# view3dscene 4.2 cannot read make_dae's documents ("Access violation").
command_for() {
    local file=
    [ "$2" != none ] && file=$work/model.$2
    case $1,$2 in osgviewer,none | view3dscene,dae) return ;; esac
    case $1 in
    ours) echo "$build/viewer $file" ;;
    f3d) echo "f3d --resolution 800,600 $file" ;;
    osgviewer) echo "osgviewer --window 0 0 800 600 $file" ;;
    view3dscene) echo "view3dscene --geometry 800x600+0+0 $file" ;;
    meshlab) echo "meshlab $file" ;;
    esac
}

declare -A launch fps memory

# One launch: a fresh display, the probe, the drag, the end.
measure() {
    local viewer=$1 kind=$2 run=$3 dir="$work/run-$3-$1-$2"
    [ -z "$(command_for "$viewer" "$kind")" ] && return
    mkdir -p "$dir/hud"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
    local xvfb=$!
    for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 "$dir/display")"
    # shellcheck disable=SC2046
    (cd "$work" && GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=0.5 \
        GALLIUM_HUD_DUMP_DIR="$dir/hud" exec "$probe" "$dir/picture.txt" 100 100 600 400 "$quiet" -- \
        /usr/bin/time -f %M -o "$dir/memory.txt" $(command_for "$viewer" "$kind") \
        >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
    local pid=$!
    for _ in $(seq 700); do [ -e "$dir/picture.txt" ] && break; sleep 0.1; done
    local picture
    picture=$(cat "$dir/picture.txt" 2>/dev/null)
    local ms
    ms=$(echo "$picture" | sed -n 's/.*complete after \([0-9]*\) ms/\1/p')
    # The picture as it was complete, to check by eye what each program shows.
    [ -n "$ms" ] && command -v import >/dev/null && import -window root -crop 800x600+0+0 "$dir/complete.png" 2>/dev/null
    local rate=
    if [ -n "$ms" ] && [ "$kind" != none ]; then
        local before
        before=$(cat "$dir"/hud/fps 2>/dev/null | wc -l)
        xdotool mousemove 400 300
        [ "$viewer" = ours ] && { xdotool key e; sleep 0.3; }
        xdotool mousedown 1
        local end=$((SECONDS + orbit))
        while [ $SECONDS -lt $end ]; do
            xdotool mousemove_relative -- 4 1; sleep 0.02
        done
        xdotool mouseup 1
        # The samples taken while dragging, the first (partly before) left out.
        rate=$(tail -n +"$((before + 3))" "$dir/hud/fps" 2>/dev/null | sort -n |
            awk '{ v[NR] = $1 } END { if (NR) printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    fi
    pkill -TERM -P "$pid" 2>/dev/null
    sleep 0.5
    pkill -KILL -P "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    local kb
    kb=$(grep -E '^[0-9]+$' "$dir/memory.txt" 2>/dev/null | tail -n1)
    launch[$viewer,$kind]+="${ms:-} "
    fps[$viewer,$kind]+="${rate:-} "
    [ -n "$kb" ] && memory[$viewer,$kind]+="$((kb / 1024)) "
    printf 'run %d  %-12s %-5s launch %6s ms  orbit %6s fps  peak %5s MB\n' "$run" "$viewer" "$kind" \
        "${ms:--}" "${rate:--}" "$([ -n "$kb" ] && echo $((kb / 1024)) || echo -)"
}

median() {
    tr ' ' '\n' | grep -E '^[0-9.]+$' | sort -n |
        awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "viewers: ${viewers[*]}; models: $triangles triangles; $runs runs, interleaved"
for run in $(seq "$runs"); do
    for kind in "${kinds[@]}"; do
        for viewer in "${viewers[@]}"; do measure "$viewer" "$kind" "$run"; done
    done
done

echo
printf '%-12s %-5s %12s %12s %10s\n' viewer model "launch ms" "orbit fps" "peak MB"
for kind in "${kinds[@]}"; do
    for viewer in "${viewers[@]}"; do
        printf '%-12s %-5s %12s %12s %10s\n' "$viewer" "$kind" \
            "$(echo "${launch[$viewer,$kind]:-}" | median)" "$(echo "${fps[$viewer,$kind]:-}" | median)" \
            "$(echo "${memory[$viewer,$kind]:-}" | median)"
    done
done

# Ours over the best peer for each figure: lowest launch and memory,
# highest frame rate.
echo
printf '%-32s %10s %-22s %8s\n' figure ours "best peer" ratio
ratio_line() {
    local label=$1 table=$2 kind=$3 better=$4
    local -n values=$table
    local own best= bestName=
    own=$(echo "${values[ours,$kind]:-}" | median)
    for viewer in "${viewers[@]:1}"; do
        local v
        v=$(echo "${values[$viewer,$kind]:-}" | median)
        [ -z "$v" ] && continue
        if [ -z "$best" ] || awk -v a="$v" -v b="$best" -v up="$better" 'BEGIN { exit !(up == "high" ? a > b : a < b) }'; then
            best=$v
            bestName=$viewer
        fi
    done
    if [ -n "$own" ] && [ -n "$best" ]; then
        printf '%-32s %10s %-22s %8s\n' "$label" "$own" "$bestName $best" \
            "$(awk -v a="$own" -v b="$best" 'BEGIN { printf "%.2f", a / b }')"
    else
        printf '%-32s %10s %-22s %8s\n' "$label" "${own:--}" "${bestName:--} ${best:--}" -
    fi
}
ratio_line "launch, no model (ms)" launch none low
ratio_line "launch with the OBJ (ms)" launch obj low
ratio_line "launch with the document (ms)" launch dae low
ratio_line "orbit fps, OBJ" fps obj high
ratio_line "orbit fps, document" fps dae high
ratio_line "peak memory, OBJ (MB)" memory obj low
ratio_line "peak memory, document (MB)" memory dae low
