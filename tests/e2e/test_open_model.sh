#!/usr/bin/env bash
# File > Open model opens the chosen file by its extension, as the command
# line does; an unknown extension still goes to the COLLADA reader. After the
# file dialog and after a message box the view has the keyboard focus.
# Help > Keys and mouse lists the keys, the mouse and the modes, and the view
# has the focus after it too.
source "$(dirname "$0")/lib.sh" "$@"

write_wall
write_broken_dae
mv "$WORK/broken.dae" "$WORK/broken.model"
start_viewer

keys ctrl+o
open_file "Open a collada model file" wall.obj
wait_frames 1
shot wall
is_red "$(pixel wall 400 300)" || fail "wall.obj from Open model not drawn: $(pixel wall 400 300)"
grep -q "status 1: .*plain wall.obj: 2 tri" "$WORK/stderr.txt" || fail "wall.obj not in the plain slot"
grep -q "message box" "$WORK/stderr.txt" && fail "a box appeared: $(grep 'message box' "$WORK/stderr.txt")"
pass "Open model reads an .obj through the plain reader"

# Straight after the dialog, arrow keys move the eye.
keys_move_eye after-the-file-dialog shift+Down shift+Down shift+Down shift+Down
pass "the view has the focus after the file dialog"

keys ctrl+o
open_file "Open a collada model file" broken.model
close_box Warning
grep -q "Loading collada file: .*broken.model" "$WORK/viewer_log.txt" ||
    fail "a file of unknown extension was not read as COLLADA"
pass "Open model reads an unknown extension as COLLADA"

keys_move_eye after-a-message-box shift+Prior shift+Prior shift+Prior shift+Prior
pass "the view has the focus after a message box"

# Help > Keys and mouse: the menu's first item, clicked.
xdotool mousemove 222 12 click 1
sleep 0.8
xdotool mousemove 280 37 click 1
close_box "Keys and mouse"
# One row a line, key then action, blanks squeezed.
tr -s ' ' <"$WORK/stderr.txt" >"$WORK/rows.txt"
grep -qF "dialog [Keys and mouse] On the view" "$WORK/rows.txt" || fail "no Keys and mouse dialog traced"
for row in "Up / Down move forward / back" "Left / Right strafe left / right" "Page Up / Page Down climb / sink" \
    "Shift with those ten times the step" \
    "after Frame model steps of 1/40 of its distance (R resets)" "Home refresh the view frustum" \
    "Mouse in fly mode (the default; the status bar names the mode)" "drag, any button turn and pitch the eye" \
    "Mouse in examine mode (E switches)" "left drag orbit about the model's centre" "right or middle drag pan" \
    "throttle thrust" "stick roll and pitch" "hat look direction" \
    "Ctrl-O Open model" "Ctrl-X Exit" "L Full detail" "E Examine mode" "Ctrl-F Frame model" \
    "W Wireframe toggle" "+ Zoom increase 10X" "Ctrl-M Open OBJ model (octree)" "Delete Clear OBJ models" \
    "F12 Save screenshot" "P Play/pause script" "F1 About" "menu only Fast drawing while moving"; do
    grep -qxF " $row" "$WORK/rows.txt" || grep -qxF "$row" "$WORK/rows.txt" || fail "Keys and mouse lacks \"$row\""
done
pass "Help > Keys and mouse lists keys, mouse, modes and every menu shortcut"

keys_move_eye after-keys-and-mouse shift+Up shift+Up shift+Up shift+Up
pass "the view has the focus after the Keys and mouse dialog"

keys ctrl+x
expect_exit 1
# The recent-files list went into the test's own home.
grep -rqs "wall.obj" "$WORK/home" "$WORK/config" || fail "the recent-files list is not in the private home"
pass "recent files kept in the test's own home"
