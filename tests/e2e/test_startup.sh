#!/usr/bin/env bash
# The start-up leaves the toolkit's own look for GL visuals out (the canvas
# picks its visual itself) unless the user's GDK_GL says otherwise: the
# first picture, menus and status bar included, is the same either way.
source "$(dirname "$0")/lib.sh" "$@"

# A fresh start on a fresh display: the whole window once the frames stop.
# $1 names the picture, $2 is GDK_GL ("-": not set).
started_picture() {
    [ -n "$VIEWER_PID" ] && kill "$VIEWER_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    if [ "$2" = - ]; then unset GDK_GL; else export GDK_GL=$2; fi
    start_viewer
    unset GDK_GL
    wait_frames 2
    shot "$1"
    is_sky "$(pixel "$1" 400 150)" || fail "no sky at the top of the view with GDK_GL $2"
}

started_picture unset -
# Set but empty: GDK looks for GL visuals itself, as without this viewer's
# say; "disable" is what the viewer sets when the user set nothing.
for case in "empty:" "disable:disable"; do
    name=${case%%:*} value=${case#*:}
    started_picture "$name" "$value"
    count=$(compare -metric AE "$WORK/unset.png" "$WORK/$name.png" null: 2>&1 | cut -d' ' -f1)
    [ "$count" = 0 ] || fail "the window differs in $count pixels with GDK_GL '$value' from a start without it"
    pass "the same first window with GDK_GL '$value' as without it"
done
