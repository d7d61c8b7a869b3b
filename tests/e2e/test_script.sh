#!/usr/bin/env bash
# A waypoint script through the real dialog (Ctrl-J); P plays it and the
# actor moves between two screenshots; P again pauses it.
source "$(dirname "$0")/lib.sh" "$@"

stage_samples flight.scr glider.obj glider.mtl
start_viewer
shot empty
keys ctrl+j
open_file "Open a script file" flight.scr
shot placed
[ "$(differing empty placed)" -gt 30 ] || fail "the actor is not drawn at its start"
grep -q "Number of waypointActions" "$WORK/scriptLogFile.txt" || fail "scriptLogFile.txt not written"
pass "script read, actor placed"

keys p
sleep 3
shot flying1
sleep 2
shot flying2
[ "$(differing flying1 flying2)" -gt 30 ] || fail "the actor did not move while playing"
pass "P plays the script: the actor moves"

keys p
sleep 0.5
shot paused1
sleep 1.5
shot paused2
[ "$(differing paused1 paused2)" -lt 10 ] || fail "the actor moved while paused"
pass "P again pauses it"

keys ctrl+x
expect_exit 1
