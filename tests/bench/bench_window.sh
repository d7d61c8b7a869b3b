#!/usr/bin/env bash
# Our viewer beside the viewers a user could pick instead, and beside the
# least program that shows the model (bare GL: build/tests/bare_gl), each in
# its real window under Xvfb, on the same models, interleaved:
#   launch to a complete picture (the last change of the window's middle
#   before 8 s without one, so that a program's still "Loading..." screen is
#   not taken for its picture), frames a second while orbiting with a left
#   drag (Mesa's own frame counter, GALLIUM_HUD, the same for every
#   program), and peak memory (the process's maximum resident set,
#   /usr/bin/time).
# The models: the terrain (make_obj, make_dae) and a cluster of 100 displaced
# spheres that every program frames alike from whichever side it looks
# (make_spheres), each as an OBJ with its MTL library and as a COLLADA
# document of the same triangles. Ours reads the OBJ by both paths (octree:
# --octree, plain) and the document; bare GL and the peers read the OBJ, the
# peers the document too.
#
# A launch's figures count only when its picture shows the model: when the
# picture is complete the program must still run and show no dialog (a
# message box, an options dialog it waits on); in the middle of the window
# (600 x 400, clear of menus, tool and status bars) the picture must differ
# from the program's own background in at least BENCH_MIN_SHARE percent of
# the pixels, and the drag must change as many. The background is the same
# program's picture of the model's blank (make_* --blank: the same bounding
# box, so the same framing, with nothing to see), taken once before the
# runs. Otherwise the row says why: "refused" (ours showed its box: an OBJ
# of more than 500,000 triangles), "dialog", "ended" (the program quit or
# crashed), "no picture" (too few model pixels: a black window, an empty
# view, far detail hidden), "still" (the drag moved nothing: an error drawn
# in the program's own view, a "Loading..." screen that stood still longer
# than BENCH_QUIET_MS), "no frames" (none drawn while dragging), "timeout" (no complete picture in
# BENCH_LIMIT_S); such rows are never the best peer.
#
# Usage (from the repository root, after a build):
#   tests/bench/bench_window.sh [build dir] [runs] [models]
# Defaults: build, 3 runs, models "terrain:500000 spheres:500000
# spheres:2000000 spheres:5000000" (NAME:TRIANGLES, spaces or commas
# between; spheres counts are multiples of 200). Peers are used when
# installed (f3d, osgviewer, view3dscene, meshlab), never required.
# Prints one line per launch as it goes, then for each model a table: every
# program by file kind with the median of each figure, its share of model
# pixels and its state; ours (each path) over the best peer for the same
# file kind (below 1 is better for times and memory, above 1 for frames,
# each figure's best peer named); ours over bare GL (the better of its
# buffer and display-list rows).
# BENCH_ORBIT_SECONDS (default 6) sets the length of the drag, BENCH_QUIET_MS
# (default 8000) the stillness that ends a launch (BENCH_BLANK_QUIET_MS,
# default 3000, for the blanks), BENCH_LIMIT_S (default 120) the longest a
# launch may take to its picture, BENCH_MIN_SHARE (default 1; a peer that
# frames the terrain edge-on shows it in 2 to 4%) the share of model pixels
# a picture needs, BENCH_PEERS the peers to look for. Each
# launch leaves its picture, as it was complete, in
# build/bench-window/run-*/complete.png (and after the drag, orbit.png); the
# blanks' in build/bench-window/blank-*/complete.png.
set -u
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
models=${3:-terrain:500000 spheres:500000 spheres:2000000 spheres:5000000}
models=${models//,/ }
orbit=${BENCH_ORBIT_SECONDS:-6}
quiet=${BENCH_QUIET_MS:-8000}
blankQuiet=${BENCH_BLANK_QUIET_MS:-3000}
limit=${BENCH_LIMIT_S:-120}
minShare=${BENCH_MIN_SHARE:-1}
source_dir=$(pwd)
work=$build/bench-window
probe=$build/tests/picture_probe
bare=$build/tests/bare_gl
rm -rf "$work" && mkdir -p "$work/models"
for tool in "$probe" "$bare" "$build/viewer" "$build/make_obj" "$build/make_dae" "$build/make_spheres"; do
    [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 2; }
done
for tool in Xvfb xdotool xprop import compare /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
ln -s "$source_dir/data" "$work/data"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 PICTURE_PROBE_LIMIT_S=$limit
# A private home: no program's recent files or settings are touched.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_CONFIG_HOME"

for model in $models; do
    name=${model%%:*} triangles=${model#*:}
    for blank in "" --blank; do
        prefix=$work/models/${blank:+blank-}$name-$triangles
        case $name in
        terrain)
            "$build/make_obj" "$triangles" "$prefix.obj" $blank >/dev/null &&
                "$build/make_dae" "$prefix.dae" "$triangles" $blank >/dev/null ;;
        spheres)
            "$build/make_spheres" "$triangles" "$prefix.obj" $blank >/dev/null &&
                "$build/make_spheres" "$triangles" "$prefix.dae" $blank >/dev/null ;;
        *) false ;;
        esac || { echo "can't make the model $model (terrain:N or spheres:N)" >&2; exit 2; }
    done
done

# The rows: program and file kind. Ours by path, bare GL with its buffer and
# with its display list, then each peer installed with each kind.
entries=(ours-octree:obj ours-plain:obj ours-document:dae bare:obj bare-list:obj)
peers=()
for peer in ${BENCH_PEERS:-f3d osgviewer view3dscene meshlab}; do
    command -v "$peer" >/dev/null && peers+=("$peer") && entries+=("$peer:obj" "$peer:dae")
done

label() {
    case $1 in
    ours-octree) echo "ours octree" ;;
    ours-plain) echo "ours plain" ;;
    ours-document) echo "ours document" ;;
    bare) echo "bare GL" ;;
    bare-list) echo "bare GL list" ;;
    *) echo "$1" ;;
    esac
}

# The command line of program $1 with file $2 (none: no file), every window
# 800 x 600 at the top left where the program allows it; nothing for a pair
# with no picture to measure: osgviewer ends at once without a file.
command_for() {
    local file=$2
    [ "$file" = none ] && file=
    case $1,$2 in osgviewer,none | bare*,none) return ;; esac
    case $1 in
    ours | ours-plain | ours-document) echo "$build/viewer $file" ;;
    ours-octree) echo "$build/viewer --octree $file" ;;
    bare) echo "$bare $file" ;;
    bare-list) echo "$bare --list $file" ;;
    f3d) echo "f3d --resolution 800,600 $file" ;;
    osgviewer) echo "osgviewer --window 0 0 800 600 $file" ;;
    view3dscene) echo "view3dscene --geometry 800x600+0+0 $file" ;;
    meshlab) echo "meshlab $file" ;;
    esac
}

# Whether a visible window on the display is a dialog (a message box, an
# options dialog): transient for another or typed as a dialog.
dialog_shown() {
    local w
    for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR 2>/dev/null |
            grep -q -e _NET_WM_WINDOW_TYPE_DIALOG -e 'WM_TRANSIENT_FOR(WINDOW): window id' && return 0
    done
    return 1
}

declare -A launch fps memory state share

# One launch of program $1 with file $2 into folder $3 ("" for none), on a
# fresh display: the probe, the checks and, when $4 is "orbit" and the
# picture shows the model, the drag. Sets the globals result_* for the
# caller.
launch_one() {
    local program=$1 file=$2 dir=$3 mode=$4 wait=$quiet
    [ "$mode" = blank ] && wait=$blankQuiet
    result_ms= result_rate= result_kb= result_state=
    mkdir -p "$dir/hud"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
    local xvfb=$!
    for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 "$dir/display")"
    # shellcheck disable=SC2046
    (cd "$work" && GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=0.5 \
        GALLIUM_HUD_DUMP_DIR="$dir/hud" exec "$probe" "$dir/picture.txt" 100 100 600 400 "$wait" -- \
        /usr/bin/time -f %M -o "$dir/memory.txt" $(command_for "$program" "$file") \
        >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
    local pid=$!
    for _ in $(seq $(((limit + wait / 1000 + 10) * 10))); do [ -e "$dir/picture.txt" ] && break; sleep 0.1; done
    result_ms=$(sed -n 's/.*complete after \([0-9]*\) ms/\1/p' "$dir/picture.txt" 2>/dev/null)
    if [ -z "$result_ms" ]; then
        result_state=timeout
    else
        # The picture as it was complete, to check by eye what each program shows.
        import -window root -crop 800x600+0+0 "$dir/complete.png" 2>/dev/null
        # The program (time's child other than the probe's watcher) still runs.
        if ! ps -o comm= --ppid "$pid" 2>/dev/null | grep -qv '^picture_probe$'; then
            result_state=ended
        elif dialog_shown; then
            result_state=dialog
            [[ $program == ours* ]] && result_state=refused
        fi
    fi
    if [ "$mode" = orbit ] && [ -z "$result_state" ]; then
        local before
        before=$(cat "$dir"/hud/fps 2>/dev/null | wc -l)
        xdotool mousemove 400 300
        [[ $program == ours* ]] && { xdotool key e; sleep 0.3; }
        xdotool mousedown 1
        local end=$((SECONDS + orbit))
        while [ $SECONDS -lt $end ]; do
            xdotool mousemove_relative -- 4 1; sleep 0.02
        done
        xdotool mouseup 1
        # The samples taken while dragging, the first (partly before) left out.
        result_rate=$(tail -n +"$((before + 3))" "$dir/hud/fps" 2>/dev/null | sort -n |
            awk '{ v[NR] = $1 } END { if (NR) printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
        import -window root -crop 800x600+0+0 "$dir/orbit.png" 2>/dev/null
    fi
    pkill -TERM -P "$pid" 2>/dev/null
    sleep 0.5
    pkill -KILL -P "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    result_kb=$(grep -E '^[0-9]+$' "$dir/memory.txt" 2>/dev/null | tail -n1)
}

# The percentage of the pixels in the window's middle (600 x 400 at 100,
# 100, as the probe watches) in which picture $1 differs from picture $2 by
# more than a few levels; empty when either is missing.
model_share() {
    [ -s "$1" ] && [ -s "$2" ] || return
    local count
    count=$(compare -metric AE -fuzz 2% -extract 600x400+100+100 "$1" "$2" null: 2>&1 >/dev/null |
        grep -oE '^[0-9]+')
    [ -n "$count" ] && awk -v c="$count" 'BEGIN { printf "%.1f", 100 * c / (600 * 400) }'
}

below() { awk -v s="$1" -v m="$2" 'BEGIN { exit !(s < m) }'; }

median() {
    tr ' ' '\n' | grep -E '^[0-9.]+$' | sort -n |
        awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A measured launch of row $1 (program:kind) with model $2, run $3.
measure() {
    local program=${1%%:*} kind=${1#*:} model=$2 run=$3 key="$1|$2"
    local file=$work/models/${model/:/-}.$kind
    local dir=$work/run-$run-$program-${model/:/-}-$kind
    launch_one "$program" "$file" "$dir" orbit
    local pct moved
    pct=$(model_share "$dir/complete.png" "$work/blank-$program-${model/:/-}-$kind/complete.png")
    moved=$(model_share "$dir/complete.png" "$dir/orbit.png")
    if [ -z "$result_state" ]; then
        if [ -z "$pct" ]; then
            result_state="no background"
        elif below "$pct" "$minShare"; then
            result_state="no picture"
        elif [ -z "$moved" ] || below "$moved" "$minShare"; then
            result_state=still
        elif [ -z "$result_rate" ]; then
            result_state="no frames"
        fi
    fi
    local shown=${result_state:-ok}
    # A row is ok while every run of it was; else it keeps the first reason.
    if [ -z "${state[$key]:-}" ] || [ "${state[$key]}" = ok ]; then state[$key]=$shown; fi
    share[$key]+="${pct:-} "
    if [ "$shown" = ok ]; then
        launch[$key]+="$result_ms "
        fps[$key]+="${result_rate:-} "
        [ -n "$result_kb" ] && memory[$key]+="$((result_kb / 1024)) "
    fi
    printf 'run %d  %-15s %-15s %-3s launch %6s ms  orbit %6s fps  peak %5s MB  model %5s%%  %s\n' "$run" \
        "$model" "$(label "$program")" "$kind" "${result_ms:--}" "${result_rate:--}" \
        "$([ -n "$result_kb" ] && echo $((result_kb / 1024)) || echo -)" "${pct:--}" "$shown"
}

echo "programs: ours (octree, plain, document), bare GL (buffer, list)${peers[*]:+, }${peers[*]}"
echo "models: $models; $runs runs, interleaved; pictures need $minShare% model pixels"

# The blanks, once: each program's background for each model and kind.
for model in $models; do
    for entry in "${entries[@]}"; do
        program=${entry%%:*} kind=${entry#*:}
        launch_one "$program" "$work/models/blank-${model/:/-}.$kind" \
            "$work/blank-$program-${model/:/-}-$kind" blank
        printf 'blank %-15s %-15s %-3s %s\n' "$model" "$(label "$program")" "$kind" "${result_state:-ok}"
    done
done

for run in $(seq "$runs"); do
    # Start-up without a model, as before: ours and each peer that can.
    for program in ours "${peers[@]}"; do
        [ -z "$(command_for "$program" none)" ] && continue
        launch_one "$program" none "$work/run-$run-$program-none" still
        [ -z "$result_state" ] && launch["$program|none"]+="$result_ms "
        [ -n "$result_kb" ] && memory["$program|none"]+="$((result_kb / 1024)) "
        printf 'run %d  %-15s %-15s %-3s launch %6s ms  %24s peak %5s MB\n' "$run" none "$(label "$program")" - \
            "${result_ms:--}" "" "$([ -n "$result_kb" ] && echo $((result_kb / 1024)) || echo -)"
    done
    for model in $models; do
        for entry in "${entries[@]}"; do measure "$entry" "$model" "$run"; done
    done
done

# The median of table $1 at key $2.
value_of() {
    local -n values=$1
    echo "${values[$2]:-}" | median
}

echo
echo "== no model =="
printf '%-16s %10s %10s\n' program "launch ms" "peak MB"
for program in ours "${peers[@]}"; do
    [ -z "$(command_for "$program" none)" ] && continue
    printf '%-16s %10s %10s\n' "$(label "$program")" "$(echo "${launch[$program|none]:-}" | median)" \
        "$(echo "${memory[$program|none]:-}" | median)"
done

# The best value of table $1 for model $2 among the peers' ok rows of kind
# $3 ("high" or "low" better: $4), as "value name"; nothing when none is.
best_peer() {
    local -n values=$1
    local best= bestName= peer v
    for peer in "${peers[@]}"; do
        [ "${state[$peer:$3|$2]:-}" = ok ] || continue
        v=$(echo "${values[$peer:$3|$2]:-}" | median)
        [ -z "$v" ] && continue
        if [ -z "$best" ] || awk -v a="$v" -v b="$best" -v up="$4" 'BEGIN { exit !(up == "high" ? a > b : a < b) }'; then
            best=$v bestName=$peer
        fi
    done
    [ -n "$best" ] && echo "$best $bestName"
}

ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b }'; }

for model in $models; do
    echo
    printf '== %s, %s triangles ==\n' "${model%%:*}" "$(echo "${model#*:}" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta')"
    printf '%-16s %-4s %10s %10s %8s %8s  %s\n' program file "launch ms" "orbit fps" "peak MB" "model %" state
    for entry in "${entries[@]}"; do
        key="$entry|$model"
        [ -z "${state[$key]:-}" ] && continue
        printf '%-16s %-4s %10s %10s %8s %8s  %s\n' "$(label "${entry%%:*}")" "${entry#*:}" \
            "$(echo "${launch[$key]:-}" | median)" "$(echo "${fps[$key]:-}" | median)" \
            "$(echo "${memory[$key]:-}" | median)" "$(echo "${share[$key]:-}" | median)" "${state[$key]}"
    done
    # The bare GL limit: the better frame rate of its two rows.
    bareFps= bareName=
    for entry in bare:obj bare-list:obj; do
        [ "${state[$entry|$model]:-}" = ok ] || continue
        v=$(echo "${fps[$entry|$model]:-}" | median)
        if [ -n "$v" ] && { [ -z "$bareFps" ] || awk -v a="$v" -v b="$bareFps" 'BEGIN { exit !(a > b) }'; }; then
            bareFps=$v bareName=$(label "${entry%%:*}")
        fi
    done
    printf '%-20s %-26s %-26s %-26s %s\n' "ours over" "best peer: launch" "best peer: orbit fps" \
        "best peer: peak MB" "bare GL: orbit fps"
    for entry in ours-octree:obj ours-plain:obj ours-document:dae; do
        key="$entry|$model" kind=${entry#*:}
        cells=()
        for figure in launch:low fps:high memory:low; do
            table=${figure%%:*} better=${figure#*:}
            read -r bestValue bestName <<<"$(best_peer "$table" "$model" "$kind" "$better")"
            own=
            [ "${state[$key]:-}" = ok ] && own=$(value_of "$table" "$key")
            r=$(ratio "$own" "${bestValue:-}")
            cells+=("${r:--}${bestName:+ ($bestName $bestValue)}")
        done
        own=
        [ "${state[$key]:-}" = ok ] && own=$(echo "${fps[$key]:-}" | median)
        r=$(ratio "$own" "$bareFps")
        printf '%-20s %-26s %-26s %-26s %s\n' "$(label "${entry%%:*}") ($kind)" "${cells[0]}" "${cells[1]}" \
            "${cells[2]}" "${r:--}${bareName:+ ($bareName $bareFps)}${state[$key]:+$([ "${state[$key]}" != ok ] &&
                echo "  [${state[$key]}]")}"
    done
done
