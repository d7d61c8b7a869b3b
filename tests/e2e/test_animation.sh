#!/usr/bin/env bash
# A document with an animation plays it when it loads: its picture changes
# from frame to frame; Space pauses it (the picture holds and the loop goes
# idle) and goes on; N switches to the next clip, which the status bar names.
source "$(dirname "$0")/lib.sh" "$@"

# A red bar from the origin along x, turned about y by its first clip, a
# whole turn in 8 s; the second clip only holds its translation.
cat >"$WORK/spinner.dae" <<'DAE'
<?xml version="1.0"?>
<COLLADA version="1.4.1">
  <asset>
    <up_axis>Y_UP</up_axis>
  </asset>
  <library_effects>
    <effect id="red-fx">
      <profile_COMMON>
        <technique sid="common">
          <phong>
            <diffuse>
              <color>1 0 0 1</color>
            </diffuse>
          </phong>
        </technique>
      </profile_COMMON>
    </effect>
  </library_effects>
  <library_materials>
    <material id="red-id" name="Red">
      <instance_effect url="#red-fx"/>
    </material>
  </library_materials>
  <library_geometries>
    <geometry id="bar">
      <mesh>
        <source id="bar-pos">
          <float_array id="bar-pos-a" count="24">0 -0.5 -0.5 4 -0.5 -0.5 0 0.5 -0.5 4 0.5 -0.5 0 -0.5 0.5 4 -0.5 0.5 0 0.5 0.5 4 0.5 0.5</float_array>
        </source>
        <vertices id="bar-vtx">
          <input semantic="POSITION" source="#bar-pos"/>
        </vertices>
        <triangles material="Red" count="12">
          <input semantic="VERTEX" source="#bar-vtx" offset="0"/>
          <p>0 2 3 0 3 1 4 5 7 4 7 6 0 1 5 0 5 4 2 6 7 2 7 3 0 4 6 0 6 2 1 3 7 1 7 5</p>
        </triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_animations>
    <animation id="spin-anim">
      <source id="spin-in">
        <float_array id="spin-in-a" count="2">0 8</float_array>
      </source>
      <source id="spin-out">
        <float_array id="spin-out-a" count="2">0 360</float_array>
      </source>
      <sampler id="spin-s">
        <input semantic="INPUT" source="#spin-in"/>
        <input semantic="OUTPUT" source="#spin-out"/>
      </sampler>
      <channel source="#spin-s" target="spinner/spin.ANGLE"/>
    </animation>
    <animation id="hold-anim">
      <source id="hold-in">
        <float_array id="hold-in-a" count="2">0 2</float_array>
      </source>
      <source id="hold-out">
        <float_array id="hold-out-a" count="2">0 0</float_array>
      </source>
      <sampler id="hold-s">
        <input semantic="INPUT" source="#hold-in"/>
        <input semantic="OUTPUT" source="#hold-out"/>
      </sampler>
      <channel source="#hold-s" target="spinner/loc.X"/>
    </animation>
  </library_animations>
  <library_animation_clips>
    <animation_clip id="spin" start="0" end="8">
      <instance_animation url="#spin-anim"/>
    </animation_clip>
    <animation_clip id="hold" start="0" end="2">
      <instance_animation url="#hold-anim"/>
    </animation_clip>
  </library_animation_clips>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="spinner">
        <translate sid="loc">0 0 0</translate>
        <rotate sid="spin">0 1 0 0</rotate>
        <instance_geometry url="#bar"/>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene>
    <instance_visual_scene url="#scene"/>
  </scene>
</COLLADA>
DAE

# Takes shots named $1-N until one differs from the shot $2 (up to 20 s):
# the picture changes by itself.
await_change() {
    local i
    for i in $(seq 40); do
        shot "$1-$i"
        [ "$(differing "$2" "$1-$i")" -gt 500 ] && return 0
        sleep 0.5
    done
    return 1
}

start_viewer spinner.dae
await_status 1 '^spin [0-9]+\.[0-9]{2} / 8\.00 s  \|  ' || fail "the first clip is not named: $(status_field 1)"
shot playing
await_change playing-later playing || fail "the animation does not change the picture"
pass "the document's animation plays when it loads"

keys space
await_status 0 '^idle,  ' || fail "the loop keeps drawing while the animation is paused: $(status_field 0)"
paused=$(status_field 1)
shot paused-a
sleep 1
shot paused-b
[ "$(differing paused-a paused-b)" -eq 0 ] || fail "the picture changes while paused"
[ "$(status_field 1)" = "$paused" ] || fail "the clip's time runs while paused: $paused, then $(status_field 1)"
echo "$paused" | grep -qE '^spin [0-9]+\.[0-9]{2} / 8\.00 s' || fail "paused status: $paused"
pass "Space pauses the animation and the loop goes idle"

keys space
await_change resumed paused-b || fail "Space does not resume the animation"
pass "Space plays it again"

keys n
await_status 1 '^hold [0-9]+\.[0-9]{2} / 2\.00 s  \|  ' || fail "N does not switch clips: $(status_field 1)"
pass "N switches to the next clip"

keys ctrl+x
expect_exit 1
