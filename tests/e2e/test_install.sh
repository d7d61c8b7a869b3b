#!/usr/bin/env bash
# `cmake --install` to a prefix of our own, the prefix then moved, and the
# installed viewer started from an empty folder: it takes the sky from its
# own share/quorvant-viewer, not from this source tree.
source "$(dirname "$0")/lib.sh" "$@"

cmake --install "$(dirname "$VIEWER")" --prefix "$WORK/prefix" >"$WORK/install.log" 2>&1 ||
    fail "cmake --install: $(tail -n 3 "$WORK/install.log")"
for file in bin/viewer share/quorvant-viewer/sky/front.rgb share/quorvant-viewer/samples/landscape.dae \
    share/applications/quorvant-viewer.desktop share/icons/hicolor/scalable/apps/quorvant-viewer.svg; do
    [ -e "$WORK/prefix/$file" ] || fail "not installed: $file"
done
mv "$WORK/prefix" "$WORK/moved"
SHARE="$WORK/moved/share/quorvant-viewer"
pass "installed, then moved"

mkdir -p "$WORK/elsewhere"
VIEWER="$WORK/moved/bin/viewer"
RUN_DIR="$WORK/elsewhere" start_viewer
shot installed
is_sky "$(pixel installed 400 150)" || fail "no sky: $(pixel installed 400 150)"
grep -q "message box" "$WORK/stderr.txt" && fail "a box appeared: $(grep 'message box' "$WORK/stderr.txt")"
pass "the moved install started from an empty folder shows the sky, no box"
keys ctrl+x
expect_exit 1

# Which copy it read: with one image gone from the install only, the box
# names the installed file.
rm "$SHARE/sky/back.rgb"
kill "$XVFB_PID" 2>/dev/null
wait "$XVFB_PID" 2>/dev/null
RUN_DIR="$WORK/elsewhere" start_viewer
close_box Error
showed_message Error "Failed to open image file $SHARE/sky/back.rgb." ||
    fail "the box does not name the installed image: $(grep 'message box' "$WORK/stderr.txt")"
pass "the sky is read from the install's own share/quorvant-viewer"
keys ctrl+x
expect_exit 1
