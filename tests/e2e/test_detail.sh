#!/usr/bin/env bash
# Big models in the real window: the status bar counts the triangles every
# path draws; an octree model opens in full detail, and L (Full detail)
# switches to the octree's distance rule, with a hint while it hides far
# detail, and back.
source "$(dirname "$0")/lib.sh" "$@"

MAKE_OBJ=$(dirname "$VIEWER")/make_obj
[ -x "$MAKE_OBJ" ] || fail "no $MAKE_OBJ"

# The "tri in view" figure of the last frame statistics.
tri_in_view() { status_field 0 | sed -n 's/.*  \([0-9]*\) tri in view.*/\1/p'; }

stage_samples landscape.dae grass.png brick.jpg roof.jpg
start_viewer landscape.dae
await_status 0 ' [1-9][0-9]* tri in view' || fail "the document's triangles are not counted: $(status_field 0)"
pass "a document's drawn triangles are counted ($(tri_in_view) tri in view)"
keys ctrl+x
expect_exit 1
kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null

# 500,000 small triangles framed whole: every leaf stands beyond the
# distances that keep its small triangles. Opened into the octree slot, the
# model shows every triangle (those that straddle cells are drawn by each
# leaf that holds them); L gives the octree's distance rule, which leaves
# them out and says so.
"$MAKE_OBJ" 500000 "$WORK/terrain.obj" >/dev/null || fail "make_obj"
every_triangle=' ([5-9][0-9]{5}|[1-9][0-9]{6,}) tri in view'
start_viewer --octree terrain.obj
await_status 0 "$every_triangle" || fail "the opened model does not draw every triangle: $(status_field 0)"
await_status 1 '^octree terrain.obj' || fail "a hint while every triangle is drawn: $(status_field 1)"
pass "an octree model opens with every triangle drawn ($(tri_in_view) tri in view) and no hint"

shot full
keys l
await_status 1 '^far detail hidden \(L\)' || fail "no hint while far detail is hidden: $(status_field 1)"
# Fewer than 250,000 drawn.
await_status 0 ' (1?[0-9]{1,5}|2[0-4][0-9]{4}) tri in view' ||
    fail "the distance rule keeps the far triangles: $(status_field 0)"
shot hidden
[ "$(differing full hidden)" -gt 2000 ] || fail "the distance rule does not change the picture"
pass "L gives the distance rule ($(tri_in_view) tri in view) and the status bar hints at L"

keys l
await_status 1 '^octree terrain.obj' || fail "hint still shown under full detail: $(status_field 1)"
await_status 0 "$every_triangle" || fail "L again does not draw every triangle: $(status_field 0)"
pass "L again draws every triangle"

# Opened again from the menu under the distance rule: every triangle again.
keys l
await_status 1 '^far detail hidden \(L\)' || fail "L does not give the distance rule: $(status_field 1)"
keys ctrl+m
open_file "Open a model file" terrain.obj
await_status 1 '^octree terrain.obj' || fail "the reopened model hides far detail: $(status_field 1)"
await_status 0 "$every_triangle" || fail "the reopened model does not draw every triangle: $(status_field 0)"
pass "a model opened from the menu shows every triangle again"

# Ten presses at once on slow frames (the viewer's test delay holds each
# frame for 400 ms, whatever the machine's speed): handled together before
# the next frame, not one a frame, so the eye moves in a frame or two and
# then stops.
keys ctrl+x
expect_exit 1
kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null
VIEWER_TEST_FRAME_DELAY_MS=400 start_viewer --octree terrain.obj
xdotool mousemove 400 300
sleep 2
before=$(grep -c '^frame eye' "$WORK/stderr.txt")
xdotool key --delay 0 Up Up Up Up Up Up Up Up Up Up
sleep 4
moving=$(tail -n +"$((before + 1))" "$WORK/stderr.txt" | grep '^frame eye' | uniq | awk 'NR > 1' | wc -l)
[ "$moving" -ge 1 ] || fail "the keys did not move the eye"
[ "$moving" -le 3 ] || fail "the eye moved over $moving frames for ten presses: input queued behind frames"
pass "ten key presses move the eye within $moving frame(s), then it stops"

keys ctrl+x
expect_exit 1
rm -f "$WORK/terrain.obj"
