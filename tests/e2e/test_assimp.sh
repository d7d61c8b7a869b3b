#!/usr/bin/env bash
# A format read through assimp (a DirectX text file here) on the command
# line is framed and drawn in the window, and drawn by --render; one assimp
# cannot read ends the --render call with assimp's reason.
source "$(dirname "$0")/lib.sh" "$@"

# A red cube of edge 40 far to the side of the start eye: only framing
# brings it to the middle.
{
    printf 'xof 0303txt 0032\nFrame Cube {\n FrameTransformMatrix {\n'
    printf '  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,800.0,0.0,800.0,1.0;;\n }\n'
    printf ' Mesh cube {\n  8;\n'
    for i in 0 1 2 3 4 5 6 7; do
        printf '  %s.0;%s.0;%s.0;%s\n' $((i & 1 ? 20 : -20)) $((i & 2 ? 20 : -20)) $((i & 4 ? 20 : -20)) \
            "$([ $i -eq 7 ] && echo ';' || echo ',')"
    done
    printf '  6;\n  4;0,2,3,1;,\n  4;4,5,7,6;,\n  4;0,1,5,4;,\n  4;2,6,7,3;,\n  4;0,4,6,2;,\n  4;1,3,7,5;;\n'
    printf '  MeshMaterialList {\n   1;\n   6;\n   0,0,0,0,0,0;;\n   Material {\n    1.0;0.0;0.0;1.0;;\n'
    printf '    10.0;\n    0.0;0.0;0.0;;\n    0.0;0.0;0.0;;\n   }\n  }\n }\n}\n'
} >"$WORK/cube.x"
printf 'xof 0303txt 0032\nMesh {\n 3;\n' >"$WORK/cut.x"

# Without a window first: the picture's middle is the cube.
(
    unset DISPLAY WAYLAND_DISPLAY
    cd "$WORK" && exec "$VIEWER" --render cube.png --size 64 cube.x >"$WORK/render.txt" 2>"$WORK/render-err.txt"
) || fail "--render cube.x: status $?: $(cat "$WORK/render-err.txt")"
[ "$(cat "$WORK/render.txt")" = "cube.x: 12 triangles read, 12 drawn" ] || fail "--render said '$(cat "$WORK/render.txt")'"
is_red "$(pixel cube 32 32)" || fail "--render: the middle is not the cube: $(pixel cube 32 32)"
pass "--render cube.x: framed and drawn"

(
    unset DISPLAY WAYLAND_DISPLAY
    cd "$WORK" && exec "$VIEWER" --render cut.png --size 32 cut.x >"$WORK/render.txt" 2>"$WORK/render-err.txt"
)
status=$?
[ "$status" -eq 1 ] || fail "--render cut.x: status $status"
[ -e "$WORK/cut.png" ] && fail "--render cut.x wrote a picture"
grep -q "^viewer: cut.x: cannot be read: Cannot parse string" "$WORK/render-err.txt" ||
    fail "--render cut.x: stderr: $(cat "$WORK/render-err.txt")"
pass "--render cut.x refused with assimp's reason"

start_viewer cube.x
await_status 1 'cube.x: 12 tri' || fail "cube.x not loaded: $(status_field 1)"
wait_frames 1
shot command-line
is_red "$(pixel command-line 400 300)" || fail "the command line's cube is not framed: $(pixel command-line 400 300)"
pass "command line: cube.x framed and drawn"

keys ctrl+x
expect_exit 1
