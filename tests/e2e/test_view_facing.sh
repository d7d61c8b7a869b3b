#!/usr/bin/env bash
# Framing a one-sided model: a single triangle that faces away from the
# start eye, opened on the command line, is framed from its front and shows
# its colour in the middle of the view; held keys then step at the framed
# model's scale; after a strafe, examine mode orbits about the model.
source "$(dirname "$0")/lib.sh" "$@"

# Centre x and y of the red area of a screenshot, then its width.
red_centre() {
    local geometry w h x y
    geometry=$(convert "$WORK/$1.png" -fuzz 30% -fill black +opaque "#ff0000" -fill white -opaque "#ff0000" \
        -trim -format '%w %h %X %Y' info:)
    read -r w h x y <<<"$geometry"
    echo "$((${x#+} + w / 2)) $((${y#+} + h / 2)) $w"
}

# Between the start eye (0, 30, 100) and the scene's far side, its corners
# counter-clockwise seen from -z: from the start eye only its back shows.
printf 'newmtl red\nKd 1.0 0.0 0.0\n' >"$WORK/away.mtl"
printf 'mtllib away.mtl\nv -20 10 0\nv 20 10 0\nv 0 50 0\nusemtl red\nf 1 3 2\n' >"$WORK/away.obj"

start_viewer away.obj
await_status 1 '^plain away.obj' || fail "away.obj not opened: $(status_field 1)"
wait_frames 1
shot framed
is_red "$(pixel framed 400 300)" || fail "the triangle is not seen from its front: $(pixel framed 400 300)"
pass "a triangle facing away from the eye is framed from its front"

# Twenty presses carry the eye half-way to the framed centre: the picture
# about doubles (at steps of 1/200 of the radius it would grow by 4%).
read -r _ _ w1 <<<"$(red_centre framed)"
keys --repeat 20 --delay 60 Up
wait_frames 0.5
shot closer
read -r x2 y2 w2 <<<"$(red_centre closer)"
[ "$((w2 * 10))" -ge "$((w1 * 16))" ] || fail "20 steps forward hardly moved the eye: ${w1} px, then ${w2} px"
pass "key steps after framing are scaled to the framed distance (${w1} px -> ${w2} px across)"

# Strafed aside, the model is off the middle; examine mode orbits about it,
# so that it stays where it stands in the view, rather than about the point
# straight ahead, which would swing it out of view.
keys --repeat 3 --delay 60 Right
wait_frames 0.5
shot strafed
read -r x3 y3 w3 <<<"$(red_centre strafed)"
[ "$x3" -lt $((x2 - 20)) ] || fail "the strafe did not move the model aside: x ${x2}, then ${x3}"
keys e
await_status 2 '^examine \(E: fly\)$' || fail "examine mode not named: $(status_field 2)"
drag 400 300 460 300
wait_frames 0.5
shot orbited
read -r x4 y4 w4 <<<"$(red_centre orbited)"
dx=$((x4 - x3)); dy=$((y4 - y3))
[ "$((dx * dx + dy * dy))" -le 1600 ] || fail "the orbit moved the model in the view: (${x3}, ${y3}) -> (${x4}, ${y4})"
[ "$w4" -ne "$w3" ] || fail "the drag did not turn the model"
pass "after a strafe, examine mode orbits about the model (centre (${x3}, ${y3}) -> (${x4}, ${y4}))"

keys ctrl+x
expect_exit 1
