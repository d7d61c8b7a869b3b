# Helpers for end-to-end tests: the real viewer in a private Xvfb display,
# driven with xdotool and checked with screenshots (ImageMagick).
# Usage in a test: source lib.sh "$@" (viewer, wm_delete, source dir, work dir).
set -u

VIEWER=$1
WM_DELETE=$2
SOURCE_DIR=$3
WORK=$4
TITLE='Quorvant Collada Viewer 1.0.4'
VIEWER_PID=
XVFB_PID=
WIN=

rm -rf "$WORK" && mkdir -p "$WORK"
ln -s "$SOURCE_DIR/data" "$WORK/data"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
# A home and config folder of the test's own: the recent-files list and the
# toolkit's settings never go into the user's.
mkdir -p "$WORK/home" "$WORK/config"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config"

fail() {
    echo "FAIL: $*" >&2
    [ -n "$WIN" ] && import -window "$WIN" "$WORK/failure.png" 2>/dev/null && echo "screenshot: $WORK/failure.png" >&2
    exit 1
}

pass() { echo "ok ($SECONDS s): $*"; }

cleanup() {
    [ -n "$VIEWER_PID" ] && kill "$VIEWER_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$WORK/display" ] && break
        sleep 0.1
    done
    [ -s "$WORK/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$WORK/display")"
}

# Starts the viewer in the work directory (its logs land there; RUN_DIR
# picks another folder) with the given arguments and waits for its main
# window.
start_viewer() {
    start_display
    (cd "${RUN_DIR:-$WORK}" && VIEWER_TRACE_MESSAGES=1 exec "$VIEWER" "$@" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
    VIEWER_PID=$!
    WIN=$(timeout 30 xdotool search --sync --onlyvisible --name "^$TITLE\$" | head -n1)
    [ -n "$WIN" ] || fail "main window did not appear"
    # Point at the canvas so keys reach it, and let the first frames draw.
    xdotool mousemove 400 300
    wait_frames 2
}

# Waits until the status bar has been drawn by the frame loop a few times.
wait_frames() { sleep "${1:-1.5}"; }

# Screenshot of the main window into $WORK/$1.png.
shot() { import -window "$WIN" "$WORK/$1.png" || fail "screenshot $1"; }

# Colour of one pixel of a screenshot as rrggbb.
pixel() { convert "$WORK/$1.png" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }

# Number of pixels that differ between two screenshots in the canvas area.
differing() {
    convert "$WORK/$1.png" -crop 796x540+2+28 +repage "$WORK/crop-a.png"
    convert "$WORK/$2.png" -crop 796x540+2+28 +repage "$WORK/crop-b.png"
    compare -metric AE -fuzz 3% "$WORK/crop-a.png" "$WORK/crop-b.png" null: 2>&1 | cut -d' ' -f1
}

# Keys reach the window under the pointer: point at the canvas first.
keys() {
    xdotool mousemove 400 300; sleep 0.1
    xdotool key --clearmodifiers "$@"
    sleep 0.4
}

# Presses the keys and fails unless the picture changed: arrow and Page keys
# reach the view only while it has the keyboard focus. $1 names the moment
# (the screenshots are $1-before.png and $1-after.png).
keys_move_eye() {
    local moment=$1
    shift
    shot "$moment-before"
    keys "$@"
    wait_frames 0.5
    shot "$moment-after"
    [ "$(differing "$moment-before" "$moment-after")" -gt 2000 ] || fail "keys $* did not move the eye $moment"
}

drag() {
    xdotool mousemove "$1" "$2"; sleep 0.1; xdotool mousedown 1
    local x=$1 y=$2
    for _ in 1 2 3 4 5 6 7 8; do
        x=$((x + ($3 - $1) / 8)); y=$((y + ($4 - $2) / 8))
        xdotool mousemove "$x" "$y"; sleep 0.03
    done
    xdotool mouseup 1
    sleep 0.4
}

# A window title as an anchored regular expression matching it literally.
title_re() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][().*+?^$|\\]/\\&/g')"; }

# Types a file name into the open file dialog titled $1 and confirms it. The
# dialog opens in the work directory, so tests stage their files there and
# type bare names: GTK's inline completion can corrupt a long typed path.
# When the dialog is still open afterwards (a mangled name), it retries.
open_file() {
    local dialog attempt
    dialog=$(timeout 20 xdotool search --sync --onlyvisible --name "$(title_re "$1")" | head -n1)
    [ -n "$dialog" ] || fail "dialog '$1' did not appear"
    for attempt in 1 2 3; do
        sleep 0.7
        xdotool type --delay 120 "$2"
        sleep 0.5
        xdotool key Return
        sleep 2.5
        [ -z "$(xdotool search --onlyvisible --name "$(title_re "$1")")" ] && return 0
        # Dismiss GTK's error popup, if any, and select the typed text.
        xdotool key Escape
        sleep 0.5
        [ -z "$(xdotool search --onlyvisible --name "$(title_re "$1")")" ] && fail "dialog '$1' was cancelled"
        xdotool key ctrl+a BackSpace
    done
    fail "could not open '$2' through the dialog '$1'"
}

# Copies files of the repository's data/samples into the work directory.
stage_samples() {
    local name
    for name in "$@"; do cp "$SOURCE_DIR/data/samples/$name" "$WORK/" || fail "no sample $name"; done
}

# Waits for the viewer to end and checks its exit status.
expect_exit() {
    local status
    for _ in $(seq 100); do
        kill -0 "$VIEWER_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$VIEWER_PID" 2>/dev/null && fail "viewer still running"
    wait "$VIEWER_PID"; status=$?
    VIEWER_PID=
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

# True when the colour rrggbb is bluish sky rather than the grey clear colour.
is_sky() {
    local r=$((16#${1:0:2})) g=$((16#${1:2:2})) b=$((16#${1:4:2}))
    [ "$b" -gt $((r + 8)) ]
}

# Waits for the message box titled $1 and closes it with Return.
close_box() {
    local box
    box=$(timeout 15 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1)
    [ -n "$box" ] || fail "message box '$1' did not appear"
    sleep 0.3
    xdotool mousemove --window "$box" 20 20 key Return
    sleep 0.5
    [ -z "$(xdotool search --onlyvisible --name "^$1\$")" ] || fail "message box '$1' did not close"
}

# True when the viewer showed a box with this caption and text (the viewer
# traces every message box on its standard error in these tests).
showed_message() {
    grep -qF "message box [$1] $2" "$WORK/stderr.txt"
}

# Writes a red wall of two triangles in front of the default eye, with its
# material library, into the work directory: $WORK/wall.obj.
write_wall() {
    cat >"$WORK/wall.mtl" <<'MTL'
newmtl red
Kd 1.0 0.0 0.0
MTL
    cat >"$WORK/wall.obj" <<'OBJ'
mtllib wall.mtl
v -30 10 0
v 30 10 0
v 30 50 0
v -30 50 0
usemtl red
f 1 2 3 4
OBJ
}

# Writes a COLLADA document with errors into the work directory,
# $WORK/broken.dae: triangles without a material attribute ("Triangles with
# no material pos") and triangles without a <p> (level-2 entries both).
write_broken_dae() {
    cat >"$WORK/broken.dae" <<'DAE'
<?xml version="1.0"?>
 <COLLADA>
  <library_geometries>
   <geometry id="g1">
    <mesh>
     <float_array id="pos" count="9">0 0 0 100 0 0 0 100 0</float_array>
     <triangles count="1">
      <input semantic="VERTEX" offset="0"/>
      <p>0 1 2</p>
     </triangles>
     <triangles material="m" count="1">
     </triangles>
    </mesh>
   </geometry>
  </library_geometries>
 </COLLADA>
DAE
}

# Writes $WORK/$1.obj with $1.mtl: a red cube of edge $5 centred on ($2, $3,
# $4), its faces turned outward.
write_red_cube() {
    local name=$1 x=$2 y=$3 z=$4 h=$(($5 / 2)) i
    printf 'newmtl red\nKd 1.0 0.0 0.0\n' >"$WORK/$name.mtl"
    {
        echo "mtllib $name.mtl"
        for i in 0 1 2 3 4 5 6 7; do
            echo "v $((i & 1 ? x + h : x - h)) $((i & 2 ? y + h : y - h)) $((i & 4 ? z + h : z - h))"
        done
        printf 'usemtl red\nf 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n'
    } >"$WORK/$name.obj"
}

# True when the colour rrggbb is clearly red.
is_red() {
    local r=$((16#${1:0:2})) g=$((16#${1:2:2})) b=$((16#${1:4:2}))
    [ "$r" -gt $((g + 60)) ] && [ "$r" -gt $((b + 60)) ]
}

# Width and height in pixels of the red area of a screenshot.
red_box() {
    convert "$WORK/$1.png" -fuzz 30% -fill black +opaque "#ff0000" -fill white -opaque "#ff0000" \
        -trim -format '%w %h' info:
}

# The last text of status bar field $1, as the viewer traced it on stderr
# (VIEWER_TRACE_MESSAGES, set by start_viewer).
status_field() { grep "^status $1: " "$WORK/stderr.txt" | tail -n1 | cut -d' ' -f3-; }

# Waits up to 20 s for status bar field $1 to match the extended pattern $2.
await_status() {
    for _ in $(seq 100); do
        status_field "$1" | grep -qE "$2" && return 0
        sleep 0.2
    done
    return 1
}

# Drops the files on the view at (400, 300) as a file manager would: a GTK
# drag source (drag_source.py) beside the window offers them, and xdotool
# drags from it onto the view. Returns once the source says the drag ended.
drop_files() {
    local source_pid
    /usr/bin/python3 "$SOURCE_DIR/tests/e2e/drag_source.py" 850 100 "$@" >"$WORK/drag.txt" 2>"$WORK/drag-err.txt" &
    source_pid=$!
    for _ in $(seq 100); do
        grep -q 'drag source ready' "$WORK/drag.txt" && break
        sleep 0.1
    done
    grep -q 'drag source ready' "$WORK/drag.txt" || fail "the drag source did not start: $(cat "$WORK/drag-err.txt")"
    sleep 0.5
    xdotool mousemove 910 130; sleep 0.2
    xdotool mousedown 1; sleep 0.2
    local x=910 y=130 step
    for step in 1 2 3 4; do xdotool mousemove $((x - step * 3)) $((y + step * 2)); sleep 0.08; done
    for step in $(seq 20); do
        xdotool mousemove $((898 - step * 25)) $((138 + step * 8)); sleep 0.08
    done
    for step in 1 2 3 4; do xdotool mousemove $((398 + step)) $((298 + step)); sleep 0.08; done
    xdotool mouseup 1
    for _ in $(seq 50); do
        grep -q 'drag finished' "$WORK/drag.txt" && break
        sleep 0.1
    done
    kill "$source_pid" 2>/dev/null; wait "$source_pid" 2>/dev/null
    xdotool mousemove 400 300
    sleep 1
}
