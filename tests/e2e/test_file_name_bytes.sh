#!/usr/bin/env bash
# A file whose name is not UTF-8 (Latin-1 "café"), dropped on the window or
# chosen in the file dialog, opens by its own bytes: it is named with U+FFFD
# in the status bar and in Open recent, and saved in the list by its bytes.
# The dialog is used with GLib's file names in Latin-1 (G_FILENAME_ENCODING),
# so that the "é" typed in it is the byte the name holds.
source "$(dirname "$0")/lib.sh" "$@"

fffd=$(printf '\357\277\275')
mkdir -p "$WORK/drop" "$WORK/chosen"
ln -s "$SOURCE_DIR/data" "$WORK/chosen/data"
write_red_cube cube 0 0 0 40
cp "$WORK/cube.obj" "$WORK/chosen/$(printf 'caf\351').obj"
mv "$WORK/cube.obj" "$WORK/drop/$(printf 'caf\351').obj"
settings="$WORK/home/.quorvant-viewer"

start_viewer
drop_files "$WORK/drop/$(printf 'caf\351').obj"
await_status 1 "^plain caf$fffd\\.obj: 12 tri" || fail "the dropped caf?.obj did not open: '$(status_field 1)'"
grep -qF "recent 1: &1 $WORK/drop/caf$fffd.obj" "$WORK/stderr.txt" ||
    fail "Open recent does not show the dropped caf?.obj: $(grep '^recent' "$WORK/stderr.txt")"
pass "a dropped Latin-1 name opens and is shown with U+FFFD"
keys ctrl+x
expect_exit 1
grep -qF 'plain%\t'"$WORK/drop/caf%E9.obj" "$settings" || fail "the saved list lacks drop/caf%E9.obj: $(cat "$settings")"
pass "the dropped name is saved by its bytes"

kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null
export G_FILENAME_ENCODING=ISO-8859-1
RUN_DIR="$WORK/chosen" start_viewer
keys ctrl+o
open_file "Open a collada model file" "café.obj"
await_status 1 "^plain caf$fffd\\.obj: 12 tri" || fail "the chosen caf?.obj did not open: '$(status_field 1)'"
grep -qF "recent 1: &1 $WORK/chosen/caf$fffd.obj" "$WORK/stderr.txt" ||
    fail "Open recent does not show the chosen caf?.obj: $(grep '^recent' "$WORK/stderr.txt")"
pass "a Latin-1 name chosen in the file dialog opens and is shown with U+FFFD"
keys ctrl+x
expect_exit 1
grep -qF "$WORK/chosen/caf%E9.obj" "$settings" || fail "the saved list lacks chosen/caf%E9.obj: $(cat "$settings")"
pass "the chosen name is saved by its bytes"
