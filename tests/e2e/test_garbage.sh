#!/usr/bin/env bash
# Garbage through every open command, one after another: a .dae, a .obj
# through the optimized, plain, actor and vehicle commands, a script and a
# PDMS file. The viewer keeps running and answering keys, says what the
# command says for each, and the model loaded before (a red wall in the
# optimized slot) is still drawn after the failed loads of the other slots.
source "$(dirname "$0")/lib.sh" "$@"

# Bytes of every value, NULs and overlong lines included, the same on every
# run; the .dae also holds tag-like text with absurd counts, and no COLLADA
# root: it is refused before it is read.
garbage() {
    awk 'BEGIN { srand(11); for (i = 0; i < 6000; i++) printf "%c", int(rand() * 256);
                 for (i = 0; i < 400; i++) printf "x"; printf "\n" }' >"$WORK/$1"
}
# The .obj ends in a face whose index lies beyond its one vertex: refused.
garbage junk.obj
printf '\nv 0 0 0\nf 1 1 99999\n' >>"$WORK/junk.obj"
garbage junk.scr
garbage junk.pdms
cat >"$WORK/junk.dae" <<'DAE'
  <library_geometries>
    <geometry id="g">
      <float_array id="a" count="-7">1 2 nonsense
      <triangles count="99999">
      </triangles>
    </geometry>
  </library_geometries>
DAE
garbage junk.tail
cat "$WORK/junk.tail" >>"$WORK/junk.dae"
write_wall

start_viewer
keys ctrl+m
open_file "Open a model file" wall.obj
shot wall
is_red "$(pixel wall 400 300)" || fail "wall not drawn: $(pixel wall 400 300)"
pass "a model in the optimized slot"

# After each failed load: the viewer answers a key (W toggles the wireframe
# and back) and the wall is still drawn.
boxes() { grep -c "message box" "$WORK/stderr.txt"; }

# The plain, actor and vehicle commands refuse the .obj with an "Error" box
# naming the file (the readers also say why on the standard error).
expect_refusal_box() {
    close_box Error
    [ "$(boxes)" -eq $(($1 + 1)) ] || fail "expected one refusal box: $(grep "message box" "$WORK/stderr.txt" | tail -n1)"
    grep -qF "message box [Error] Unable to load the model file" "$WORK/stderr.txt" || fail "no refusal box naming the file"
    grep -q "face index 99999 out of range" "$WORK/stderr.txt" || fail "no refusal trace for the .obj"
}

still_alive() {
    kill -0 "$VIEWER_PID" 2>/dev/null || fail "viewer ended after $1"
    keys w
    shot "after-$1-wire"
    keys w
    shot "after-$1"
    [ "$(differing "after-$1-wire" "after-$1")" -gt 100 ] || fail "W not answered after $1"
    [ "${2:-}" = nowall ] && return 0
    is_red "$(pixel "after-$1" 400 300)" || fail "wall no longer drawn after $1"
}

keys ctrl+o
open_file "Open a collada model file" junk.dae
close_box Error
showed_message Error "Errors reported during loading, see log." || fail "no load report for the garbage .dae"
grep -qxF "$WORK/junk.dae cannot be read:" "$WORK/stderr.txt" || fail "the box does not name the garbage .dae"
still_alive dae
pass "garbage .dae: refused with the reason, viewer answers, wall still drawn"

before=$(boxes)
keys ctrl+l
open_file "Open a model file (non optimized)" junk.obj
expect_refusal_box "$before"
still_alive plain-obj
pass "garbage .obj through the plain command"

before=$(boxes)
keys ctrl+t
open_file "Open an actor file" junk.obj
expect_refusal_box "$before"
still_alive actor-obj
pass "garbage .obj through the actor command"

before=$(boxes)
keys ctrl+k
open_file "Open a vehicle file" junk.obj
expect_refusal_box "$before"
still_alive vehicle-obj
pass "garbage .obj through the vehicle command"

keys ctrl+j
open_file "Open a script file" junk.scr
close_box "Script Error"
showed_message "Script Error" "No object file name !" || fail "no script error box"
[ -s "$WORK/scriptLogFile.txt" ] || fail "scriptLogFile.txt not written"
still_alive script
pass "garbage script: \"No object file name !\", viewer answers, wall still drawn"

keys ctrl+d
open_file "Open a pdms file" junk.pdms
[ -e "$WORK/pdmsLog.txt" ] || fail "pdmsLog.txt not written"
still_alive pdms
pass "garbage PDMS file scanned, viewer answers, wall still drawn"

# Last, garbage through the optimized command itself.
keys ctrl+m
open_file "Open a model file" junk.obj
close_box Error
showed_message Error "Not a valid model file!" || fail "no refusal box for the optimized command"
still_alive octree-obj nowall
pass "garbage .obj through the optimized command: \"Not a valid model file!\""

echo "--- message boxes shown:"; grep "message box" "$WORK/stderr.txt"
keys ctrl+x
expect_exit 1
# The log is written through its buffer: read it once the viewer has ended.
grep -q "Loading collada file: .*junk.dae" "$WORK/viewer_log.txt" || fail "no headline for the .dae"
grep -qE "^      .+ $WORK/junk.dae\$" "$WORK/viewer_log.txt" || fail "no report for the .dae"
for slot in actor vehicle; do
    grep -q "Unable to load $slot model = NULL" "$WORK/viewer_log.txt" || fail "no $slot failure line in the log"
done
pass "the .dae's headline and report, and the actor and vehicle failures, are in the log"
