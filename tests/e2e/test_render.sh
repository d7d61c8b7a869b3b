#!/usr/bin/env bash
# `viewer --render OUT.png [--size WxH] FILE`: the picture drawn without a
# window (no display at all), one line of counts on the standard output;
# files that cannot be drawn end with status 1, a reason and no picture.
source "$(dirname "$0")/lib.sh" "$@"
unset DISPLAY WAYLAND_DISPLAY

write_wall
# One triangle drawn twice: in place, and through a moved node.
cat >"$WORK/twice.dae" <<'DAE'
<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <library_effects>
    <effect id="grey-fx">
      <profile_COMMON>
        <technique sid="common">
          <lambert>
            <diffuse>
              <color>0.5 0.5 0.5 1</color>
            </diffuse>
          </lambert>
        </technique>
      </profile_COMMON>
    </effect>
  </library_effects>
  <library_materials>
    <material id="grey" name="grey">
      <instance_effect url="#grey-fx"/>
    </material>
  </library_materials>
  <library_geometries>
    <geometry id="tri" name="tri">
      <mesh>
        <source id="tri-positions">
          <float_array id="tri-positions-array" count="9">0 0 0 100 0 0 0 100 0</float_array>
          <technique_common>
            <accessor source="#tri-positions-array" count="3" stride="3"/>
          </technique_common>
        </source>
        <vertices id="tri-vertices">
          <input semantic="POSITION" source="#tri-positions"/>
        </vertices>
        <triangles material="grey" count="1">
          <input semantic="VERTEX" source="#tri-vertices" offset="0"/>
          <p>0 1 2</p>
        </triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="plain" name="plain">
        <instance_geometry url="#tri"/>
      </node>
      <node id="moved" name="moved">
        <matrix sid="transform">
          1 0 0 -120
          0 1 0 -100
          0 0 1 0
          0 0 0 1
        </matrix>
        <instance_geometry url="#tri"/>
      </node>
    </visual_scene>
  </library_visual_scenes>
</COLLADA>
DAE
: >"$WORK/empty.dae"
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\n' >"$WORK/points.obj"
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n' >"$WORK/gap.obj"
printf 'v 0 0 0\n' >"$WORK/model.txt"
# A folder without data/: the sky is found beside the program (or in the
# source tree it was built from), as the viewer finds it.
mkdir -p "$WORK/elsewhere"

# Runs the viewer in $WORK/elsewhere with the arguments; status in $STATUS.
render() {
    (cd "$WORK/elsewhere" && exec "$VIEWER" "$@" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt")
    STATUS=$?
}

size_of() { identify -format '%w %h' "$1"; }
png_pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
# True when the colour rrggbb is no grey: the sky box's ground or sky, not
# the clear colour (0.9 grey) or the white sphere behind the box.
coloured() {
    local r=$((16#${1:0:2})) g=$((16#${1:2:2})) b=$((16#${1:4:2}))
    local high=$(( (r > g ? r : g) > b ? (r > g ? r : g) : b )) low=$(( (r < g ? r : g) < b ? (r < g ? r : g) : b ))
    [ $((high - low)) -gt 12 ]
}
# The share of the picture's pixels that are grey (the untextured triangles
# of a document).
grey_share() { convert "$1" -colorspace HSL -channel G -separate +channel -threshold 8% -negate -format '%[fx:mean]' info:; }

# file, --size argument (or -), expected size, the one stdout line
while read -r file size expected_size line; do
    out="$WORK/${file%.*}.png"
    rm -f "$out"
    if [ "$size" = - ]; then render --render "$out" "../$file"; else render --render "$out" --size "$size" "../$file"; fi
    [ "$STATUS" -eq 0 ] || fail "$file: status $STATUS: $(cat "$WORK/stderr.txt")"
    [ "$(cat "$WORK/stdout.txt")" = "${line//_/ }" ] || fail "$file: stdout '$(cat "$WORK/stdout.txt")'"
    [ "$(size_of "$out")" = "${expected_size/x/ }" ] || fail "$file: picture of $(size_of "$out")"
    read -r w h <<<"${expected_size/x/ }"
    coloured "$(png_pixel "$out" 1 1)" || fail "$file: no sky box at the top left: $(png_pixel "$out" 1 1)"
    if [ "$file" = wall.obj ]; then
        is_red "$(png_pixel "$out" $((w / 2)) $((h / 2)))" ||
            fail "wall.obj: the middle is not red: $(png_pixel "$out" $((w / 2)) $((h / 2)))"
    else
        awk -v s="$(grey_share "$out")" 'BEGIN { exit !(s > 0.01) }' ||
            fail "$file: the grey triangles cover $(grey_share "$out") of the picture"
    fi
    pass "$file --size $size: $expected_size picture, '${line//_/ }'"
done <<'CASES'
wall.obj - 800x600 wall.obj:_2_triangles_read,_2_drawn
wall.obj 48 48x48 wall.obj:_2_triangles_read,_2_drawn
wall.obj 96x64 96x64 wall.obj:_2_triangles_read,_2_drawn
twice.dae 64x48 64x48 twice.dae:_1_triangles_read,_2_drawn
CASES

# file, the reason on stderr (a fixed text or an extended regular expression)
while read -r file reason; do
    out="$WORK/refused.png"
    rm -f "$out"
    render --render "$out" --size 32 "../$file"
    [ "$STATUS" -eq 1 ] || fail "$file: status $STATUS, expected 1"
    [ -s "$WORK/stdout.txt" ] && fail "$file: something on stdout: $(cat "$WORK/stdout.txt")"
    [ -e "$out" ] && fail "$file: a picture was written"
    grep -Eq "^viewer: \.\./$file: $reason\$" "$WORK/stderr.txt" || fail "$file: stderr: $(cat "$WORK/stderr.txt")"
    pass "$file refused: $(tail -n1 "$WORK/stderr.txt")"
done <<'CASES'
empty.dae .+
points.obj no triangles read
gap.obj .*vertex 7.*
model.txt unknown file type .*
missing.obj no such file or not readable
CASES

# A mistake in the call is no reason to start the offscreen program.
render --render "$WORK/x.png" --size 0 ../wall.obj
[ "$STATUS" -eq 2 ] || fail "--size 0: status $STATUS"
grep -q -- "--size takes N or WxH" "$WORK/stderr.txt" || fail "--size 0: $(cat "$WORK/stderr.txt")"
[ -e "$WORK/x.png" ] && fail "--size 0: a picture was written"
pass "--size 0 is a usage error (status 2)"
