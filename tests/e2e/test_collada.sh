#!/usr/bin/env bash
# File > Open model with the real file dialog: the sample scene appears and
# the log has its headline; a document with errors shows the warning summary.
source "$(dirname "$0")/lib.sh" "$@"

stage_samples landscape.dae grass.png brick.jpg roof.jpg
start_viewer
shot before
keys ctrl+o
open_file "Open a collada model file" landscape.dae
wait_frames 1
shot scene
[ "$(differing before scene)" -gt 20000 ] || fail "the sample scene is not drawn"
pass "sample scene visible"

# Triangles without a material attribute and a missing <p>: level-2 entries.
write_broken_dae
keys ctrl+o
open_file "Open a collada model file" broken.dae
close_box Warning
showed_message Warning "Errors reported during loading, see log." || fail "warning summary text"
grep -qE "[0-9]+ errors level 2" "$WORK/stderr.txt" || fail "warning summary counts"
pass "a document with errors shows the warning summary"

keys ctrl+x
expect_exit 1
grep -qF "Loading collada file: $WORK/landscape.dae" "$WORK/viewer_log.txt" ||
    fail "log headline of the sample"
grep -qF "Triangles with no material pos" "$WORK/viewer_log.txt" || fail "errors report of the broken document"
pass "log headlines and report"
