#!/usr/bin/env bash
# `cmake --install` to a prefix of our own, the prefix then moved, and the
# installed viewer started from an empty folder: it takes the sky from its
# own share/quorvant-viewer, not from this source tree.
source "$(dirname "$0")/lib.sh" "$@"

cmake --install "$(dirname "$VIEWER")" --prefix "$WORK/prefix" >"$WORK/install.log" 2>&1 ||
    fail "cmake --install: $(tail -n 3 "$WORK/install.log")"
for file in bin/viewer bin/quorvant-render share/quorvant-viewer/sky/front.rgb \
    share/quorvant-viewer/samples/landscape.dae share/applications/quorvant-viewer.desktop \
    share/icons/hicolor/scalable/apps/quorvant-viewer.svg share/thumbnailers/quorvant-viewer.thumbnailer; do
    [ -e "$WORK/prefix/$file" ] || fail "not installed: $file"
done
# The desktop entry and the thumbnailer name the same types; the thumbnailer
# draws with viewer --render.
THUMBNAILER="$WORK/prefix/share/thumbnailers/quorvant-viewer.thumbnailer"
for entry in "$WORK/prefix/share/applications/quorvant-viewer.desktop" "$THUMBNAILER"; do
    grep -qx 'MimeType=model/vnd.collada+xml;model/obj;model/gltf+json;model/gltf-binary;' "$entry" || fail "$(basename "$entry"): $(grep MimeType "$entry")"
done
[ "$(head -n1 "$THUMBNAILER")" = "[Thumbnailer Entry]" ] || fail "thumbnailer: $(head -n1 "$THUMBNAILER")"
grep -qx 'TryExec=viewer' "$THUMBNAILER" || fail "thumbnailer: no TryExec=viewer"
grep -qx 'Exec=viewer --render %o --size %s %i' "$THUMBNAILER" || fail "thumbnailer: $(grep Exec= "$THUMBNAILER")"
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
# The thumbnailer's call of the moved viewer, with no display: the picture is
# drawn by the program beside it, with the sky of the install.
(cd "$WORK/elsewhere" && DISPLAY= exec "$VIEWER" --render "$WORK/thumb.png" --size 128 "$SHARE/samples/landscape.dae" \
    >"$WORK/render-out.txt" 2>"$WORK/render-err.txt") || fail "viewer --render: $(cat "$WORK/render-err.txt")"
grep -Eqx 'landscape.dae: [1-9][0-9]* triangles read, [1-9][0-9]* drawn' "$WORK/render-out.txt" ||
    fail "viewer --render printed: $(cat "$WORK/render-out.txt")"
[ "$(identify -format '%w %h' "$WORK/thumb.png")" = "128 128" ] || fail "thumbnail: $(identify "$WORK/thumb.png")"
grep -qF "Failed to open image file $SHARE/sky/back.rgb." "$WORK/render-err.txt" ||
    fail "viewer --render did not read the install's sky: $(cat "$WORK/render-err.txt")"
pass "the moved install draws a thumbnail with its own program and sky, no display"
kill "$XVFB_PID" 2>/dev/null
wait "$XVFB_PID" 2>/dev/null
RUN_DIR="$WORK/elsewhere" start_viewer
close_box Error
showed_message Error "Failed to open image file $SHARE/sky/back.rgb." ||
    fail "the box does not name the installed image: $(grep 'message box' "$WORK/stderr.txt")"
pass "the sky is read from the install's own share/quorvant-viewer"
keys ctrl+x
expect_exit 1
