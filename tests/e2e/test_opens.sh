#!/usr/bin/env bash
# Every way of opening a model frames the view on what it loaded: the
# command line, a drop, Open recent, File > Open model and the Models menu's
# opens. A refused file is not remembered in Open recent; Model statistics
# counts what each slot holds.
source "$(dirname "$0")/lib.sh" "$@"

# A red cube far to the side of the start eye, out of its view: only
# framing brings it to the middle of the window.
write_red_cube cube 800 0 800 40
# Refused: a face names a vertex that is not there.
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n' >"$WORK/bad.obj"

centre_is_red() { shot "$1"; is_red "$(pixel "$1" 400 300)"; }

# Takes the cube out of the middle: clear the OBJ slots and turn the eye
# away, so that the next open must frame it again.
clear_view() {
    keys Delete
    xdotool mousemove 400 300 mousedown 1 mousemove 700 300 mouseup 1
    wait_frames 0.5
    centre_is_red "cleared-$1" && fail "the cube is still in the middle after clearing ($1)"
    return 0
}

start_viewer cube.obj
await_status 1 'plain cube.obj: 12 tri' || fail "cube.obj not loaded: $(status_field 1)"
wait_frames 1
centre_is_red command-line || fail "the command line's cube is not framed: $(pixel command-line 400 300)"
pass "command line: framed"

clear_view drop
drop_files "$WORK/cube.obj"
wait_frames 1
centre_is_red drop || fail "the dropped cube is not framed: $(pixel drop 400 300)"
pass "drop: framed"

# Dialog opens: command, dialog title, what the status bar then shows.
while IFS='|' read -r key title summary; do
    clear_view "$key"
    keys "$key"
    open_file "$title" cube.obj
    await_status 1 "$summary" || fail "$title: cube.obj not loaded: $(status_field 1)"
    wait_frames 1
    centre_is_red "open-$key" || fail "$title: the cube is not framed: $(pixel "open-$key" 400 300)"
    pass "$title ($key): framed"
done <<'OPENS'
ctrl+o|Open a collada model file|plain cube.obj: 12 tri
ctrl+l|Open a model file (non optimized)|plain cube.obj: 12 tri
ctrl+m|Open a model file|octree cube.obj: 12 tri
ctrl+t|Open an actor file|actor cube.obj: 12 tri
OPENS

# A refused file: its reason in the status bar, and not in the recent list.
keys ctrl+l
open_file "Open a model file (non optimized)" bad.obj
close_box Error
await_status 1 'bad.obj: ' || fail "the refusal is not named in the status bar: $(status_field 1)"
pass "a refused OBJ is named with its reason: $(status_field 1)"

# Statistics: every slot's triangles (the actor's cube and the plain one's).
keys ctrl+l
open_file "Open a model file (non optimized)" cube.obj
await_status 1 'plain cube.obj: 12 tri' || fail "cube.obj not loaded again: $(status_field 1)"
keys i
close_box Statistics
showed_message Statistics "Triangles in model = 24" || fail "statistics: $(grep 'message box \[Statistics\]' "$WORK/stderr.txt")"
pass "Model statistics counts every slot"

keys ctrl+x
expect_exit 1
# The viewer's settings (the toolkit's file dialog keeps a list of its own).
settings="$WORK/home/.quorvant-viewer"
grep -qs "cube.obj" "$settings" || fail "cube.obj is not in the recent list"
grep -qs "bad.obj" "$settings" && fail "the refused bad.obj is in the recent list"
pass "Open recent keeps the loaded file and not the refused one"

# Open recent in a new session: File > Open recent > 1 opens the cube, framed.
kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null
start_viewer
# File, Open recent, its first entry (the menus answer the mouse here).
xdotool mousemove 19 12 click 1
sleep 0.8
xdotool mousemove 60 62
sleep 0.8
xdotool mousemove 240 62 click 1
await_status 1 'cube.obj: 12 tri' || fail "Open recent did not open cube.obj: $(status_field 1)"
wait_frames 1
centre_is_red recent || fail "Open recent's cube is not framed: $(pixel recent 400 300)"
pass "Open recent: framed"
keys ctrl+x
expect_exit 1
