#!/usr/bin/env bash
# Files dropped on the window open as from the command line, framed; a file
# of a kind the viewer does not read, dropped or named on the command line,
# says so in the status bar.
source "$(dirname "$0")/lib.sh" "$@"

write_wall
echo "solid nothing" >"$WORK/part.xyz"
# Named on the command line, a file of no known kind is said in the window.
start_viewer part.xyz
await_status 1 '^part.xyz: unknown file type' || fail "the command line's .xyz says nothing: $(status_field 1)"
pass "a command-line file of an unknown kind is named in the status bar with the reason"

drop_files "$WORK/wall.obj"
await_status 1 'plain wall.obj: 2 tri' || fail "the dropped wall.obj was not loaded: $(status_field 1)"
wait_frames 1
shot dropped
is_red "$(pixel dropped 400 300)" || fail "the dropped wall is not framed at the centre: $(pixel dropped 400 300)"
pass "a dropped OBJ model is loaded and framed"

drop_files "$WORK/part.xyz"
await_status 1 'part.xyz: .*unknown file type' || fail "a dropped .xyz says nothing: $(status_field 1)"
pass "a dropped file of an unknown kind is named in the status bar with the reason"

keys ctrl+x
expect_exit 1
