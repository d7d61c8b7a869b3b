#!/usr/bin/env bash
# Texts that are not UTF-8 still reach the window: a file whose name is in
# Latin-1 is named in the status bar and in Open recent with U+FFFD for its
# other bytes and kept in the saved list by its own bytes (reopened in the
# next session, "$HOME" in it not taken for a variable); the Load report of a
# document whose id is cut inside a character shows its entries; a saved
# entry of 10 MB is dropped when the list is read. The traces give what the
# toolkit holds.
source "$(dirname "$0")/lib.sh" "$@"

fffd=$(printf '\357\277\275')
latin1=$(printf 'caf\351 $HOME')
write_red_cube cube 0 0 0 40
mv "$WORK/cube.obj" "$WORK/$latin1.obj"
# An id of 200 two-byte characters: its entry is cut at 255 bytes.
id=$(printf '\303\251%.0s' $(seq 200))
cat >"$WORK/cut.dae" <<DAE
<?xml version="1.0"?>
 <COLLADA>
  <library_geometries>
   <geometry id="g">
    <mesh>
     <float_array id="$id" count="9">0 0 0 100 0 0 0 100 0</float_array>
     <triangles count="1">
      <input semantic="VERTEX" offset="0"/>
      <p>0 1 2</p>
     </triangles>
    </mesh>
   </geometry>
  </library_geometries>
 </COLLADA>
DAE

start_viewer "$latin1.obj"
await_status 1 "^plain caf$fffd \\\$HOME\\.obj: 12 tri" || fail "the status bar does not name caf?.obj: '$(status_field 1)'"
grep -qF "recent 1: &1 $WORK/caf$fffd \$HOME.obj" "$WORK/stderr.txt" ||
    fail "Open recent does not show caf?.obj: $(grep '^recent' "$WORK/stderr.txt")"
pass "a Latin-1 name in the status bar and in Open recent, with U+FFFD"

keys ctrl+x
expect_exit 1

# The saved list holds the name's bytes escaped (the toolkit's settings
# write a tab as \t); an entry of 10 MB put before it is dropped on reading.
settings="$WORK/home/.quorvant-viewer"
grep -qF 'plain%\t'"$WORK/caf%E9 \$HOME.obj" "$settings" || fail "the saved list lacks caf%E9 \$HOME.obj: $(cat "$settings")"
# Renumbered File2, File3, ..., with a 10 MB File1 put before them.
awk -F= '/^File[0-9]+=/ { n = substr($1, 5) + 1; sub(/^File[0-9]+=/, "File" n "="); } { print }' \
    "$settings" >"$settings.new"
{
    sed -n '1,/^\[RecentKinds\]$/p' "$settings.new"
    printf 'File1=plain\\t/'
    head -c 10485760 /dev/zero | tr '\0' a
    printf '.obj\n'
    sed '1,/^\[RecentKinds\]$/d' "$settings.new"
} >"$settings"
[ "$(wc -c <"$settings")" -gt 10000000 ] || fail "the 10 MB entry was not written"

kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null
start_viewer
# Taken out of the file before the toolkit reads it whole.
[ "$(wc -c <"$settings")" -lt 100000 ] || fail "the 10 MB line is still in the settings file"
grep -qF "settings line(s) longer than" "$WORK/stderr.txt" || fail "the dropped settings line is not said on stderr"
grep -qF "recent 1: &1 $WORK/caf$fffd \$HOME.obj" "$WORK/stderr.txt" ||
    fail "the next session's Open recent: $(grep '^recent' "$WORK/stderr.txt" | cut -c1-200)"
# File, Open recent, its first entry (the menus answer the mouse here).
xdotool mousemove 19 12 click 1
sleep 0.8
xdotool mousemove 60 62
sleep 0.8
xdotool mousemove 240 62 click 1
await_status 1 "^plain caf$fffd \\\$HOME\\.obj: 12 tri" || fail "Open recent did not reopen caf?.obj: '$(status_field 1)'"
pass "the next session reopens the Latin-1 name from Open recent; the 10 MB entry is dropped"
keys ctrl+o
open_file "Open a collada model file" cut.dae
close_box Warning
await_status 1 '^cut.dae: [1-9][0-9]* errors? \(Ctrl-R: Load report\)$' || fail "cut.dae not loaded: $(status_field 1)"
keys ctrl+r
close_box "Load report"
report=$(sed -n '/^dialog \[Load report\]/,/^[a-z]* \[/p' "$WORK/stderr.txt")
cut=$(printf '\303\251%.0s' $(seq 127))
echo "$report" | grep -qF "level 2  Triangles with no material  $cut$fffd" ||
    fail "the Load report lacks the cut entry: $report"
pass "the Load report of an entry cut inside a character"
keys ctrl+x
expect_exit 1
