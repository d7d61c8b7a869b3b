#!/usr/bin/env bash
# Fast drawing while moving: while a script plays (the view counts as
# moving) after slow frames, a model over the triangle budget is drawn from
# its simplified copy, and in full again once the movement stops; with View
# > Fast drawing while moving off it is drawn in full throughout. The test
# switches make every full frame count as slow (whatever the machine's
# speed) and the budget small, so that the copy of 100 spheres of 200
# triangles keeps about 20 a sphere and shows it. The script's actor is one
# triangle folded to a point: playing it changes nothing on screen but the
# model's drawing.
source "$(dirname "$0")/lib.sh" "$@"

MAKE_SPHERES=$(dirname "$VIEWER")/make_spheres
[ -x "$MAKE_SPHERES" ] || fail "no $MAKE_SPHERES"
"$MAKE_SPHERES" 20000 "$WORK/spheres.obj" >/dev/null || fail "make_spheres"
printf '%s\n' '[T][290107][10:00:00]' 'object ghost' 'speed 12' '[W][-20,15,30]' 'objectFile ghost.obj' \
    'object ghost' 'speed 12' 'heading 48' 'distance 67' '[W][30,22,-15]' >"$WORK/still.scr"

printf 'v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2 3\n' >"$WORK/ghost.obj"

copy_frames() { grep -c '^frame drew the moving copy' "$WORK/stderr.txt"; }
full_frames() { grep -c '^frame drew in full' "$WORK/stderr.txt"; }
# Waits up to 20 s until the count ($1: copy_frames or full_frames) exceeds $2.
await_count() {
    for _ in $(seq 100); do
        [ "$($1)" -gt "$2" ] && return 0
        sleep 0.2
    done
    return 1
}

export VIEWER_TEST_SLOW_FRAMES=1 VIEWER_TEST_COPY_TRIANGLES=2000
start_viewer spheres.obj still.scr
await_status 1 'spheres.obj' || fail "the model did not load: $(status_field 1)"
# Framing the model moved the view: frames after it may draw the copy, but
# the last ones are full.
wait_frames 1
shot full
last=$(grep '^frame drew' "$WORK/stderr.txt" | tail -n1)
[ -z "$last" ] || [ "$last" = "frame drew in full" ] || fail "a still view drew the copy"

copies=$(copy_frames)
keys p
await_count copy_frames "$copies" || fail "no frame drew the copy while the script played"
# The script plays on: every frame now draws the copy.
wait_frames 0.5
shot moving
moved=$(differing full moving)
[ "$moved" -gt 300 ] || fail "the copy looks like the full model ($moved pixels differ)"
grep -q 'tri in view' "$WORK/stderr.txt" || fail "no frame statistics"
pass "while the script plays the simplified copy is drawn ($moved pixels differ from the full model)"

fulls=$(full_frames)
keys p
await_count full_frames "$fulls" || fail "no full frame after the script stopped"
wait_frames 0.5
shot stopped
left=$(differing full stopped)
[ "$left" -lt 20 ] || fail "the stopped view is not the full model ($left pixels differ)"
pass "once it stops the full model is drawn again"

# View > Fast drawing while moving (its eighth item) off: full detail while moving.
xdotool mousemove 55 12 click 1
sleep 0.8
xdotool mousemove 100 212 click 1
sleep 0.5
copies=$(copy_frames)
keys p
wait_frames 1.5
shot moving-off
keys p
[ "$(copy_frames)" -eq "$copies" ] || fail "the copy was drawn with Fast drawing while moving off"
off=$(differing full moving-off)
[ "$off" -lt 20 ] || fail "with the switch off the moving view is not the full model ($off pixels differ)"
pass "with Fast drawing while moving off the full model is drawn while the script plays"

keys ctrl+x
expect_exit 1
rm -f "$WORK/spheres.obj"
