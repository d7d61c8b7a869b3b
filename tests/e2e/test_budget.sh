#!/usr/bin/env bash
# Documents of a few kilobytes that ask for far more drawing than their work
# budget allows (large triangles placed on one another ten thousand times,
# entries without shapes and children bound to nothing by the million, a
# cycle of library nodes a thousand children wide) open in the real window,
# and with a key held the frames keep coming.
source "$(dirname "$0")/lib.sh" "$@"

repeat() { local i; for ((i = 0; i < $2; i++)); do printf '%s\n' "$1"; done; }
shape() { printf '      <instance_geometry url="#%s"/>\n' "$1"; }
place() { printf '      <instance_node url="#%s"/>\n' "$1"; }

# $1: the file; $2: the triangles of geometry g (copies of one triangle
# 200 units across); $3: the library nodes; $4: what the scene's root holds.
write_document() {
    {
        printf '<?xml version="1.0"?>\n<COLLADA version="1.4.1">\n  <library_geometries>\n'
        printf '    <geometry id="g">\n      <mesh>\n'
        printf '        <float_array id="gp" count="9">-100 0 -100 100 0 -100 0 0 100</float_array>\n'
        printf '        <triangles material="m" count="%d">\n          <input semantic="VERTEX" offset="0"/>\n' "$2"
        printf '          <p>%s</p>\n' "$(repeat '0 1 2 0 2 1' $(($2 / 2)) | tr '\n' ' ')"
        printf '        </triangles>\n      </mesh>\n    </geometry>\n  </library_geometries>\n'
        printf '  <library_nodes>\n%s  </library_nodes>\n' "$3"
        printf '  <library_visual_scenes>\n    <visual_scene id="s">\n      <node id="root">\n%s' "$4"
        printf '      </node>\n    </visual_scene>\n  </library_visual_scenes>\n</COLLADA>\n'
    } >"$WORK/$1"
}

node() { printf '    <node id="%s">\n%s    </node>\n' "$1" "$2"; }

write_document overlapping.dae 500 \
    "$(node n1 "$(repeat "$(shape g)" 10)")
$(node n2 "$(repeat "$(place n1)" 10)")
$(node n3 "$(repeat "$(place n2)" 10)")
" "$(repeat "$(place n3)" 10)
"
write_document empty.dae 2 \
    "$(node e "$(repeat "$(shape none)" 500)
$(repeat "$(place ghost)" 500)")
$(node f "$(repeat "$(place e)" 1000)")
" "$(repeat "$(place f)" 1000)
"
write_document cyclic.dae 2 \
    "$(node a "$(shape g)
$(repeat "$(place b)" 1000)")
$(node b "$(repeat "$(place c)" 1000)")
$(node c "$(repeat "$(place a)" 1000)")
" "$(place a)
"

for doc in overlapping.dae empty.dae cyclic.dae; do
    [ "$(stat -c %s "$WORK/$doc")" -lt 200000 ] || fail "$doc is not small"
    start_viewer "$doc"
    # The warning summary, after "Max number of errors reached !" when the
    # log filled up.
    box=$(timeout 15 xdotool search --sync --onlyvisible --name '^Warning$' | head -n1)
    [ -n "$box" ] || fail "$doc: no warning box"
    for _ in 1 2 3; do
        box=$(xdotool search --onlyvisible --name '^Warning$' | head -n1)
        [ -n "$box" ] || break
        sleep 0.3
        xdotool mousemove --window "$box" 20 20 key Return
        sleep 1
    done
    [ -z "$(xdotool search --onlyvisible --name '^Warning$')" ] || fail "$doc: the warning boxes do not close"
    # (Unbound children by the thousand fill the log before the budget ends.)
    grep -qE "Instance limit reached|Unreported errors exist" "$WORK/viewer_log.txt" "$WORK/stderr.txt" ||
        fail "$doc: the log does not say the budget ended the drawing"
    # Held down for three seconds: X repeats the key, and every frame moves
    # the eye.
    xdotool mousemove 400 300
    sleep 0.5
    before=$(grep -c '^frame eye' "$WORK/stderr.txt")
    xdotool keydown Up
    sleep 3
    xdotool keyup Up
    sleep 0.5
    frames=$(tail -n +"$((before + 1))" "$WORK/stderr.txt" | grep '^frame eye' | uniq | wc -l)
    [ "$frames" -ge 2 ] || fail "$doc: $frames frame(s) with a key held"
    pass "$doc: frames keep coming with a key held ($frames moving frames)"
    keys ctrl+x
    expect_exit 1
    kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null
done
