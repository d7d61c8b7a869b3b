#!/usr/bin/env bash
# Time and peak memory (/usr/bin/time -v) of the viewer on hostile inputs of
# texts, materials, saved lists and matrices, each generated here:
#   - an MTL of 20 MB whose every line is "n", and one of "newmtl" lines only;
#   - documents with a bind_shape_matrix on the line after its tag, and with
#     chains of 16 and 17 controllers, a circular and a dangling one;
#   - a start-up whose saved recent list holds an entry of 10 MB;
#   - a session opening a file whose name is Latin-1, then a document whose
#     id is cut inside a character (its Load report).
# The files go to quorvant-render (no display); the sessions run the viewer
# under a private Xvfb and home.
#
#   tests/bench/measure_hostile_texts.sh BUILD      e.g. build
set -u
build=$(cd "${1:?build folder}" && pwd)
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

# "wall s, peak MB" from a /usr/bin/time -v report.
usage() {
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = t[n] + (n > 1 ? 60 * t[n - 1] : 0) }
                /Maximum resident set size/ { kb = $2 }
                END { printf "%6.2f s %8.1f MB", s, kb / 1024 }' "$1"
}

# Draws the file offscreen: one row with its usage and what it drew.
render() {
    local name=$1 file=$2 out
    out=$(/usr/bin/time -v -o "$work/time.txt" "$build/quorvant-render" --render "$work/out.png" "$file" 2>/dev/null)
    printf '%-44s %s  %s\n' "$name" "$(usage "$work/time.txt")" "$out"
}

# MTL libraries of 20 MB beside a one-triangle OBJ.
head -c 10000000 /dev/zero | tr '\0' n | sed 's/n/n\n/g' | head -c 20000000 >n-lines.mtl
awk 'BEGIN { while (size < 20000000) { line = "newmtl m" i++; print line; size += length(line) + 1 } }' >newmtl.mtl
for lib in n-lines newmtl; do
    printf 'mtllib %s.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m1\nf 1 2 3\n' "$lib" >"$lib.obj"
done
render "MTL, 20 MB of 'n' lines" n-lines.obj
render "MTL, 20 MB of 'newmtl mN' lines" newmtl.obj

# Documents: one triangle, instanced through controllers.
geometry='<library_geometries>
   <geometry id="g">
    <mesh>
     <float_array id="p" count="9">0 0 0 100 0 0 0 100 0</float_array>
     <float_array id="n" count="3">0 0 1</float_array>
     <triangles material="m" count="1">
      <input semantic="VERTEX" offset="0"/>
      <input semantic="NORMAL" offset="1"/>
      <p>0 0 1 0 2 0</p>
     </triangles>
    </mesh>
   </geometry>
  </library_geometries>'
document() {  # controllers, then the url instanced
    printf '<?xml version="1.0"?>\n <COLLADA>\n  %s\n  <library_controllers>\n%s  </library_controllers>\n' \
        "$geometry" "$1"
    printf '  <library_visual_scenes>\n   <visual_scene id="s">\n    <node id="n">\n'
    printf '     <instance_controller url="#%s"/>\n    </node>\n   </visual_scene>\n  </library_visual_scenes>\n' "$2"
    printf ' </COLLADA>\n'
}
chain() {  # n controllers c1 -> ... -> cn -> $2
    local i source
    for i in $(seq "$1"); do
        source=c$((i + 1))
        [ "$i" -eq "$1" ] && source=$2
        printf '   <controller id="c%d">\n    <skin source="#%s">\n    </skin>\n   </controller>\n' "$i" "$source"
    done
}
skin_next_line='   <controller id="skin">
    <skin source="#g">
     <bind_shape_matrix>
      1 0 0 10 0 1 0 20 0 0 1 0 0 0 0 1
     </bind_shape_matrix>
    </skin>
   </controller>
'
document "$skin_next_line" skin >next-line.dae
document "$(chain 16 g)" c1 >chain16.dae
document "$(chain 17 g)" c1 >chain17.dae
document "$(chain 2 c1)" c1 >circular.dae
document "$(chain 3 gone)" c1 >dangling.dae
render "bind_shape_matrix on the next line" next-line.dae
for name in chain16 chain17 circular dangling; do
    render "controllers: $name" "$name.dae"
    grep -a 'Controller' viewer_log.txt | sed 's/^ */    log: /'
done

# Sessions of the real window.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
ln -s "$(dirname "$build")/data" "$work/data" 2>/dev/null || ln -s "$build/../data" "$work/data"

# A box or dialog that opened is closed with Return.
close_boxes() {
    local box
    for box in $(xdotool search --onlyvisible --name '^(Warning|Load report)$' 2>/dev/null); do
        xdotool mousemove --window "$box" 20 20 key Return
        sleep 0.5
    done
}

# Starts the viewer with the arguments, waits for its window and for the
# status field 1 to match $2, presses the keys in $3 (then Ctrl-X) and prints
# the row: the whole session's usage, and the times to the window and to the
# status measured here (boxes closed as they come).
session() {
    local name=$1 status=$2 keys=$3 start win
    shift 3
    start=$(date +%s%N)
    VIEWER_TRACE_MESSAGES=1 /usr/bin/time -v -o "$work/time.txt" "$build/viewer" "$@" \
        >"$work/stdout.txt" 2>"$work/stderr.txt" &
    local pid=$!
    win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quorvant Collada Viewer' | head -n1)
    local shown=$((($(date +%s%N) - start) / 1000000))
    for _ in $(seq 100); do
        close_boxes
        grep -a "^status 1: " "$work/stderr.txt" | tail -n1 | grep -qaE "$status" && break
        sleep 0.2
    done
    local loaded=$((($(date +%s%N) - start) / 1000000))
    xdotool mousemove 400 300
    for key in $keys ctrl+x; do
        xdotool key --clearmodifiers "$key"
        sleep 1
        close_boxes
        xdotool mousemove 400 300
    done
    wait "$pid"
    printf '%-44s %s  window after %d ms, status after %d ms; %s\n' "$name" "$(usage "$work/time.txt")" \
        "$shown" "$loaded" \
        "$(grep -a '^status 1: ' "$work/stderr.txt" | tail -n1 | cut -c1-60)"
}

cp newmtl.obj "$(printf 'caf\351').obj"
printf 'newmtl m1\nKd 1 0 0\n' >"$(printf 'caf\351').mtl"
sed -i 's/newmtl.mtl/caf\xe9.mtl/' "$(printf 'caf\351').obj"
session "a Latin-1 file name" 'tri' "" "$(printf 'caf\351').obj"
grep -a '^recent' "$work/stderr.txt" | sed 's/^/    /'
grep -a 'caf' "$HOME/.quorvant-viewer" | sed 's/^/    saved: /'

id=$(printf '\303\251%.0s' $(seq 200))
sed "s/id=\"n\"/id=\"$id\"/; s/material=\"m\" //" chain16.dae >cut.dae
session "an id cut inside a character, Ctrl-R" 'error' "ctrl+r" cut.dae
sed -n '/^dialog \[Load report\]/,$p' "$work/stderr.txt" | grep -a 'level' | cut -c1-300 | sed 's/^/    /'

{
    echo "[RecentKinds]"
    printf 'File1=plain\\t/'
    head -c 10485760 /dev/zero | tr '\0' a
    printf '.obj\n'
    printf 'File2=plain\\t%s/newmtl.obj\n' "$work"
} >"$HOME/.quorvant-viewer"
session "start-up, a recent entry of 10 MB" 'Ctrl-O' ""
grep -a '^recent' "$work/stderr.txt" | sed 's/^/    /'
