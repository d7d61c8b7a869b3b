#!/usr/bin/env bash
# Desktop conveniences: files named on the command line open and are framed,
# bad arguments are one line each on stderr; examine mode orbits; F12 saves a
# PNG; the log is on disk while a box points to it; a typed relative path
# loads a document with its textures; the check items show their state.
source "$(dirname "$0")/lib.sh" "$@"

# Each run gets a display of its own: the last one is ended first.
next_run() {
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}

# Types a path (not just a name: Ctrl+L opens the location entry first) into
# the file dialog titled $1; retries when completion mangled it.
open_path() {
    local attempt
    for attempt in 1 2 3; do
        timeout 20 xdotool search --sync --onlyvisible --name "$(title_re "$1")" >/dev/null ||
            fail "dialog '$1' did not appear"
        sleep 0.7
        xdotool key ctrl+l
        sleep 0.3
        xdotool key ctrl+a BackSpace
        xdotool type --delay 120 "$2"
        sleep 0.6
        xdotool key Return
        sleep 2.5
        [ -z "$(xdotool search --onlyvisible --name "$(title_re "$1")")" ] && return 0
        xdotool key Escape
        sleep 0.5
        [ -z "$(xdotool search --onlyvisible --name "$(title_re "$1")")" ] && keys ctrl+o
    done
    fail "could not open '$2' through the dialog '$1'"
}

# A red cube of edge 20 far to the right of and behind the start eye.
write_red_cube far 1500 200 -2500 20

start_viewer far.obj nothing.xyz missing.obj --octree
wait_frames 1
shot framed
is_red "$(pixel framed 400 300)" || fail "far.obj not framed at the centre: $(pixel framed 400 300)"
read -r w h <<<"$(red_box framed)"
[ "$w" -gt 150 ] && [ "$h" -gt 150 ] || fail "framed cube too small: ${w}x${h}"
pass "viewer far.obj shows the model framed at the centre (${w}x${h} px)"

grep -q "nothing.xyz: unknown file type" "$WORK/stderr.txt" || fail "no line for the unknown extension"
grep -q "missing.obj: no such file" "$WORK/stderr.txt" || fail "no line for the missing file"
grep -q "\-\-octree needs" "$WORK/stderr.txt" || fail "no line for --octree without a file"
showed_message "" "" && fail "a bad argument raised a box"
pass "bad arguments: one stderr line each, the rest opened"

# Examine mode: a drag turns the view about the cube, which stays centred,
# while the sky behind it changes.
keys e
drag 300 300 450 300
shot orbited
is_red "$(pixel orbited 400 300)" || fail "the cube left the centre while orbiting"
[ "$(differing framed orbited)" -gt 20000 ] || fail "E and a drag did not orbit"
pass "E plus a drag orbits about the framed centre"
keys e
drag 100 300 700 300
shot flown
is_red "$(pixel flown 400 300)" && fail "with examine mode off a drag still orbits"
pass "examine mode off: a drag turns the eye as before"

keys ctrl+f
shot reframed
is_red "$(pixel reframed 400 300)" || fail "Ctrl+F did not frame the model"
pass "Ctrl+F frames the model again"

keys F12
sleep 1
png=$(cd "$WORK" && ls screenshot-*.png 2>/dev/null | head -n1)
[ -n "$png" ] || fail "F12 wrote no screenshot"
[[ "$png" =~ ^screenshot-[0-9]{8}-[0-9]{6}\.png$ ]] || fail "screenshot name $png"
size=$(identify -format '%w %h' "$WORK/$png") || fail "screenshot is not a readable PNG"
read -r sw sh <<<"$size"
[ "$sw" -gt 700 ] && [ "$sh" -gt 400 ] || fail "screenshot size $size"
is_red "$(convert "$WORK/$png" -format "%[hex:p{$((sw / 2)),$((sh / 2))}]" info: | cut -c1-6)" ||
    fail "screenshot does not show the framed cube"
pass "F12 writes $png ($size) showing the view"

keys ctrl+x
expect_exit 1

# A document with errors: the report is in the log while its box is up.
write_broken_dae
next_run
start_viewer broken.dae
box=$(timeout 15 xdotool search --sync --onlyvisible --name '^Warning$' | head -n1)
[ -n "$box" ] || fail "no warning box for broken.dae"
grep -q "///// Errors report /////" "$WORK/viewer_log.txt" || fail "the log lacks the report while the box is up"
grep -q "Loading collada file: broken.dae" "$WORK/viewer_log.txt" || fail "the log lacks the headline"
close_box Warning
pass "the log holds the errors report while the viewer runs"

# A relative path typed into the dialog: textures come from the document's
# own folder. The same document without its images looks different.
mkdir -p "$WORK/models" "$WORK/bare"
for name in landscape.dae grass.png brick.jpg roof.jpg; do cp "$SOURCE_DIR/data/samples/$name" "$WORK/models/"; done
cp "$SOURCE_DIR/data/samples/landscape.dae" "$WORK/bare/"
keys ctrl+o
open_path "Open a collada model file" bare/landscape.dae
keys ctrl+f  # a dialog open keeps the eye where the last framing left it
wait_frames 1
shot untextured
keys ctrl+o
# The dialog now starts in bare/, the folder of the last file opened.
open_path "Open a collada model file" ../models/landscape.dae
keys ctrl+f
wait_frames 1
shot textured
[ "$(differing untextured textured)" -gt 5000 ] || fail "typed relative path loaded no textures"
pass "a document typed as a relative path shows its textures"

keys ctrl+x
expect_exit 1

# A texture whose colour profile the PNG decoder complains about: the
# complaint goes to stderr, no box.
mkdir -p "$WORK/odd"
cp "$SOURCE_DIR/data/samples/landscape.dae" "$WORK/odd/"
echo 'iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEWlDQ1BvZGQAAHicY2AYHgAAAMgAAQ+NmRkAAAARSURBVHicY1A4oIAVMQwtCQACP0AB7IqTDQAAAABJRU5ErkJggg==' |
    base64 -d >"$WORK/odd/grass.png"
next_run
start_viewer odd/landscape.dae
wait_frames 1
grep -q "iCCP" "$WORK/stderr.txt" || fail "the decoder's complaint is not on stderr"
[ -z "$(xdotool search --onlyvisible --name 'Warning')" ] || fail "a warning window appeared"
grep -q "message box" "$WORK/stderr.txt" && fail "a box appeared: $(grep 'message box' "$WORK/stderr.txt")"
pass "image decoder messages go to stderr, not to a box"
keys ctrl+x
expect_exit 1

# Started from an empty folder: the sky comes from the source tree, no box.
mkdir -p "$WORK/empty"
next_run
RUN_DIR="$WORK/empty" start_viewer
shot empty
is_sky "$(pixel empty 400 150)" || fail "no sky when started from an empty folder: $(pixel empty 400 150)"
grep -q "message box" "$WORK/stderr.txt" && fail "a box appeared: $(grep 'message box' "$WORK/stderr.txt")"
pass "started from an empty folder the sky shows and no box appears"
keys ctrl+x
expect_exit 1
