#!/usr/bin/env bash
# Measures, under Xvfb, the time from starting the viewer to its first drawn
# frame (the sky at the top of the view), and the frame rate the status bar
# shows with nothing loaded after a few seconds.
# Usage: tests/bench/measure_startup.sh [build dir] [FILE...]   (from the
# repository root; files as the viewer's arguments, by absolute path)
# Needs the viewer, wm_delete and startup_probe targets built. The probe
# starts the viewer, sees its window mapped and reads one pixel every 2 ms
# (to the millisecond, where screenshots took 0.1-0.2 s each).
# STARTUP_RUNS=N starts it N times, each on a fresh display, and prints the
# median too. VIEWER_STARTUP_TRACE=1 adds the viewer's own time stamps
# (start-up steps on the probe's clock) from its standard error.
build=${1:-build}
build=$(cd "$build" && pwd)
files=("${@:2}")
runs=${STARTUP_RUNS:-1}
source "$(dirname "$0")/../e2e/lib.sh" "$build/viewer" "$build/wm_delete" "$PWD" "$build/bench-startup"
probe=$build/tests/startup_probe
[ -x "$probe" ] || fail "no $probe: build the startup_probe target"

frames=()
for run in $(seq "$runs"); do
    if [ "$run" -gt 1 ]; then
        kill "$VIEWER_PID" "$XVFB_PID" 2>/dev/null
        wait 2>/dev/null
    fi
    start_display
    rm -f "$WORK/startup.txt"
    (cd "$WORK" && exec "$probe" "$WORK/startup.txt" "$TITLE" 400 150 -- "$VIEWER" "${files[@]}" \
        >/dev/null 2>"$WORK/stderr.txt") &
    VIEWER_PID=$!
    for _ in $(seq 350); do
        [ -e "$WORK/startup.txt" ] && break
        sleep 0.1
    done
    [ -e "$WORK/startup.txt" ] || fail "the probe gave no result"
    line=$(head -n1 "$WORK/startup.txt")
    echo "$line"
    case $line in *"first drawn frame after"*) ;; *) fail "$line" ;; esac
    frames+=("$(echo "$line" | sed 's/.*first drawn frame after \([0-9]*\) ms/\1/')")
    if [ -n "${VIEWER_STARTUP_TRACE:-}" ]; then
        start=$(sed -n 's/^started at monotonic \([0-9.]*\) ms$/\1/p' "$WORK/startup.txt")
        awk -v t0="$start" '/^startup: / { t = $(NF - 1); sub(/^startup: /, ""); sub(/ at [0-9.]+ ms$/, "");
            printf "  %-22s %6.0f ms\n", $0, t - t0 }' "$WORK/stderr.txt"
    fi
done
if [ "$runs" -gt 1 ]; then
    echo "median first drawn frame of $runs runs: $(printf '%s\n' "${frames[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }') ms"
fi
WIN=$(timeout 30 xdotool search --sync --onlyvisible --name "^$TITLE\$" | head -n1)
[ -n "$WIN" ] || fail "no window"
sleep 5
import -window "$WIN" "$WORK/status.png"
convert "$WORK/status.png" -crop 800x24+0+576 +repage "$WORK/statusbar.png"
echo "status bar after 5 s: $WORK/statusbar.png"
