#!/usr/bin/env bash
# Finding the model: a model opened from a menu dialog out of view gets the
# "Ctrl-F frames the model" hint; Ctrl-F frames it and the hint goes; the
# status bar names the mouse mode; the wheel moves the eye in the default
# mode; Open recent frames what it opens; with nothing moving the viewer
# stops drawing.
source "$(dirname "$0")/lib.sh" "$@"


# A red cube of edge 20 far to the right of and behind the start eye.
write_red_cube far 1500 200 -2500 20

start_viewer missing.obj
await_status 1 '^missing.obj: no such file or not readable$' || fail "a missing file is not said in the window: $(status_field 1)"
pass "a command-line file that cannot be opened is named in the status bar"
await_status 2 '^fly \(E: examine\)$' || fail "the mode is not named: $(status_field 2)"
keys ctrl+l
open_file "Open a model file (non optimized)" far.obj
await_status 1 '^plain far.obj' || fail "far.obj not opened: $(status_field 1)"
shot opened
is_red "$(pixel opened 400 300)" || fail "the open did not frame the cube: $(pixel opened 400 300)"
pass "a model opened far out of view is framed"
# Zoomed down to a speck: the hint says how to bring it back.
keys minus minus
await_status 1 '^Ctrl-F frames the model' || fail "no hint for a model shrunk to a speck: $(status_field 1)"
pass "a model too small to find gets the hint"

keys ctrl+f
await_status 1 '^plain far.obj' || fail "the hint stays after framing: $(status_field 1)"
shot framed
is_red "$(pixel framed 400 300)" || fail "Ctrl-F did not frame the cube: $(pixel framed 400 300)"
pass "Ctrl-F frames the model and the hint goes"

keys e
await_status 2 '^examine \(E: fly\)$' || fail "examine mode not named: $(status_field 2)"
keys e
await_status 2 '^fly \(E: examine\)$' || fail "fly mode not named again: $(status_field 2)"
pass "the status bar names the mouse mode and its key"

read -r w1 h1 <<<"$(red_box framed)"
xdotool mousemove 400 300 click --repeat 5 --delay 80 4
sleep 1
shot wheeled
read -r w2 h2 <<<"$(red_box wheeled)"
[ "$w2" -gt "$w1" ] || fail "the wheel did not bring the eye closer: ${w1}x${h1}, then ${w2}x${h2}"
pass "the wheel moves the eye forward in fly mode (${w1}x${h1} -> ${w2}x${h2} px)"

# Turned away from the cube, it is reopened from the recent list: framed.
keys Delete
xdotool mousemove 400 300 mousedown 1 mousemove 700 300 mouseup 1
sleep 0.5
# File, Open recent, its first entry (the menus answer the mouse here).
xdotool mousemove 19 12 click 1
sleep 0.8
xdotool mousemove 60 62
sleep 0.8
xdotool mousemove 240 62 click 1
sleep 2
await_status 1 '^plain far.obj' || fail "recent entry not reopened: $(status_field 1)"
shot recent
is_red "$(pixel recent 400 300)" || fail "Open recent did not frame the cube: $(pixel recent 400 300)"
pass "Open recent frames the model it opens"

# Nothing moving: the loop sleeps and says so; the flight model keeps it
# drawing until it is switched off again.
await_status 0 '^idle,  ' || fail "no idle statistics when nothing moves: $(status_field 0)"
keys f
await_status 0 '^[0-9.]+ fps,  ' || fail "the flight model does not keep frames coming: $(status_field 0)"
keys f
await_status 0 '^idle,  ' || fail "not idle again after the flight model: $(status_field 0)"
pass "with nothing moving the viewer stops drawing and the statistics say idle"

keys ctrl+x
expect_exit 1
