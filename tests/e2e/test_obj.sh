#!/usr/bin/env bash
# OBJ models through the real file dialogs: the plain reader (Ctrl-L) and
# Delete; the octree reader (Ctrl-M), its cell outlines (O) and statistics (I).
source "$(dirname "$0")/lib.sh" "$@"

write_wall
start_viewer
keys ctrl+l
open_file "Open a model file (non optimized)" wall.obj
shot plain
is_red "$(pixel plain 400 300)" || fail "plain model not drawn in its colour: $(pixel plain 400 300)"
pass "plain model shown in its material colour"

keys Delete
shot cleared
is_red "$(pixel cleared 400 300)" && fail "Delete did not clear the model"
pass "Delete clears the OBJ models"

keys ctrl+m
open_file "Open a model file" wall.obj
shot octree
is_red "$(pixel octree 400 300)" || fail "octree model not drawn: $(pixel octree 400 300)"
pass "octree model shown"

keys o
shot boxes
[ "$(differing octree boxes)" -gt 200 ] || fail "O did not outline the octree cells"
pass "O outlines the cells"

keys i
close_box Statistics
showed_message Statistics "Triangles in model = 2" || fail "statistics text"
pass "I shows the triangle count"

keys ctrl+x
expect_exit 1
