#!/usr/bin/env bash
# Big models in the real window: the status bar counts the triangles every
# path draws, hints when the octree leaves far detail out, and L (Full
# detail) brings it back.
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
# distances that keep its small triangles.
"$MAKE_OBJ" 500000 "$WORK/terrain.obj" >/dev/null || fail "make_obj"
start_viewer --octree terrain.obj
await_status 1 '^far detail hidden \(L\)' || fail "no hint while far detail is hidden: $(status_field 1)"
[ "$(tri_in_view)" -lt 250000 ] || fail "hint shown with $(tri_in_view) triangles drawn"
pass "the status bar hints at L when the octree hides far detail"

shot hidden
keys l
await_status 1 '^octree terrain.obj' || fail "hint still shown under full detail: $(status_field 1)"
await_status 0 ' (5[0-9]{5}) tri in view' || fail "full detail does not draw every triangle: $(status_field 0)"
shot full
[ "$(differing hidden full)" -gt 2000 ] || fail "full detail does not change the picture"
pass "L draws every triangle ($(tri_in_view) tri in view) and the hint goes"

keys l
await_status 1 '^far detail hidden \(L\)' || fail "L again does not bring the rule back: $(status_field 1)"
pass "L again restores the distance rule"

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
