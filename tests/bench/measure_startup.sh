#!/usr/bin/env bash
# Measures, under Xvfb, the time from starting the viewer to its first drawn
# frame (the sky at the top of the view), and the frame rate the status bar
# shows with nothing loaded after a few seconds.
# Usage: tests/bench/measure_startup.sh [build dir] [FILE...]   (from the
# repository root; files as the viewer's arguments, by absolute path)
build=${1:-build}
build=$(cd "$build" && pwd)
files=("${@:2}")
source "$(dirname "$0")/../e2e/lib.sh" "$build/viewer" "$build/wm_delete" "$PWD" "$build/bench-startup"
start_display
t0=$(date +%s%N)
(cd "$WORK" && exec "$VIEWER" "${files[@]}" >/dev/null 2>&1) &
VIEWER_PID=$!
WIN=$(timeout 30 xdotool search --sync --onlyvisible --name "^$TITLE\$" | head -n1)
[ -n "$WIN" ] || fail "no window"
t1=$(date +%s%N)
while :; do
    import -window "$WIN" "$WORK/s.png" 2>/dev/null && is_sky "$(pixel s 400 150)" && break
    [ $(( ($(date +%s%N) - t0) / 1000000 )) -gt 30000 ] && fail "no frame within 30 s"
done
t2=$(date +%s%N)
echo "window shown after $(( (t1 - t0) / 1000000 )) ms; first drawn frame after $(( (t2 - t0) / 1000000 )) ms"
sleep 5
import -window "$WIN" "$WORK/status.png"
convert "$WORK/status.png" -crop 800x24+0+576 +repage "$WORK/statusbar.png"
echo "status bar after 5 s: $WORK/statusbar.png"
