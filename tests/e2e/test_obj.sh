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

# The wall as framed (seen from above, so wider than its 60 x 40): its
# picture keeps that shape in a wide window too, since the projection
# follows the canvas's shape.
read -r w1 h1 <<<"$(red_box plain)"
xdotool windowsize "$WIN" 1000 450
sleep 1
shot wide
read -r w2 h2 <<<"$(red_box wide)"
r1=$((w1 * 100 / h1)) r2=$((w2 * 100 / h2))
[ "$r1" -ge 120 ] && [ $((r2 * 100 / r1)) -ge 94 ] && [ $((r2 * 100 / r1)) -le 106 ] ||
    fail "wall drawn ${w1}x${h1}, then ${w2}x${h2} when wide"

xdotool windowsize "$WIN" 800 600
sleep 1
pass "the picture keeps its proportions when the window is resized"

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
