#!/usr/bin/env bash
# The view keeps the keyboard focus: after a load long enough to show the
# progress dialog, arrow and Page keys move the eye at once, without a click
# into the view first.
source "$(dirname "$0")/lib.sh" "$@"

# The red wall, made long by comment lines, and slow by the viewer's test
# delay: each of its progress reports (one a megabyte read) waits 150 ms, so
# the load outlasts the half second after which the progress dialog shows
# however fast the machine.
write_wall
yes '# a comment line the reader skips, there to make the file long' | head -c 6M >>"$WORK/wall.obj"

start_display
(cd "$WORK" && VIEWER_TRACE_MESSAGES=1 VIEWER_TEST_PROGRESS_DELAY_MS=150 exec "$VIEWER" wall.obj \
    >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
VIEWER_PID=$!
WIN=$(timeout 30 xdotool search --sync --onlyvisible --name "^$TITLE\$" | head -n1)
[ -n "$WIN" ] || fail "main window did not appear"
# The pointer rests on the view, as a user's would; it never clicks.
xdotool mousemove 400 300
# The viewer traces the dialog as it opens: polling for the window alone
# could miss one that shows for a moment.
progress=
for _ in $(seq 300); do
    grep -q '^dialog \[Loading\] wall.obj$' "$WORK/stderr.txt" && progress=1 && break
    sleep 0.1
done
[ -n "$progress" ] || fail "the load of the long wall.obj showed no progress dialog"
for _ in $(seq 300); do
    [ -z "$(xdotool search --onlyvisible --name '^Loading$')" ] && break
    sleep 0.1
done
[ -z "$(xdotool search --onlyvisible --name '^Loading$')" ] || fail "the progress dialog stayed"
wait_frames 1
grep -q "status 1: .*plain wall.obj: 2 tri" "$WORK/stderr.txt" || fail "the status bar does not show the loaded wall"
pass "wall.obj loaded behind a progress dialog"
rm -f "$WORK/wall.obj"

shot loaded
is_red "$(pixel loaded 400 300)" || fail "the wall is not framed at the centre: $(pixel loaded 400 300)"
keys_move_eye after-the-progress-dialog shift+Prior shift+Prior shift+Prior shift+Prior
keys_move_eye after-the-page-keys shift+Up shift+Up shift+Up shift+Up shift+Left shift+Left
pass "Page and arrow keys move the eye after the progress dialog, with no click"

keys ctrl+x
expect_exit 1
