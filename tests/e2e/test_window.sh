#!/usr/bin/env bash
# The main window: title, place and size, the sky, mouse and key navigation,
# wireframe, the About box, and Ctrl-X ending the process with status 1.
source "$(dirname "$0")/lib.sh" "$@"

start_viewer
geometry=$(xdotool getwindowgeometry "$WIN")
echo "$geometry" | grep -q 'Position: 0,0' || fail "window not at 0,0: $geometry"
echo "$geometry" | grep -q 'Geometry: 800x600' || fail "window not 800x600: $geometry"
pass "title, position and size"

shot start
is_sky "$(pixel start 400 150)" || fail "no sky at the top of the view: $(pixel start 400 150)"
pass "sky visible"

drag 300 300 420 330
shot dragged
[ "$(differing start dragged)" -gt 2000 ] || fail "mouse drag did not turn the view"
pass "mouse drag turns the view"

keys g
shot ground
keys shift+Prior shift+Prior shift+Prior
keys Up Up Up Left Left
shot moved
[ "$(differing ground moved)" -gt 2000 ] || fail "page and arrow keys did not move the eye"
pass "ground mode, Shift+Page Up and arrows move the eye"

keys w
shot wire
[ "$(differing moved wire)" -gt 2000 ] || fail "W did not switch to wireframe"
keys w
shot filled
[ "$(differing moved filled)" -lt 500 ] || fail "second W did not restore filled drawing"
pass "W toggles wireframe"

keys F1
close_box About
showed_message About "Quorvant Collada Viewer 1.0.4" || fail "About text"
grep -qF "Release Jan 29th, 2007" "$WORK/stderr.txt" || fail "About release line"
pass "About box"

keys ctrl+x
expect_exit 1
head -c 26 "$WORK/viewer_log.txt" | od -c | head -2 >"$WORK/log_head.txt"
[ "$(head -c 26 "$WORK/viewer_log.txt")" = "$(printf '\n Initializing application')" ] ||
    fail "viewer_log.txt does not begin with the start-up line"
pass "Ctrl-X ends with status 1; log written"
