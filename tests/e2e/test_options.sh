#!/usr/bin/env bash
# An unknown option is a mistake in the call: the viewer prints it and ends
# with status 2 before it opens a window or writes its log.
source "$(dirname "$0")/lib.sh" "$@"

write_wall
start_display
for display in "$DISPLAY" ""; do
    rm -f "$WORK/viewer_log.txt"
    (cd "$WORK" && DISPLAY=$display exec "$VIEWER" wall.obj --bogus >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
    VIEWER_PID=$!
    expect_exit 2
    grep -qx "viewer: unknown option --bogus (see --help)" "$WORK/stderr.txt" ||
        fail "stderr: $(cat "$WORK/stderr.txt")"
    [ "$(wc -l <"$WORK/stderr.txt")" -eq 1 ] || fail "more than the one line: $(cat "$WORK/stderr.txt")"
    [ -e "$WORK/viewer_log.txt" ] && fail "the viewer started (viewer_log.txt written)"
    pass "viewer wall.obj --bogus (DISPLAY='$display'): one line, status 2, no window"
done
