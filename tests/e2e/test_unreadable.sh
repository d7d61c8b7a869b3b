#!/usr/bin/env bash
# Four files that are no readable document, opened with File > Open model
# over a sample scene: each box names the file and says why (a reason of its
# own for each), View > Load report says the same, and the scene stays drawn.
source "$(dirname "$0")/lib.sh" "$@"

stage_samples landscape.dae grass.png brick.jpg roof.jpg
printf 'Notes on the models\nthe roof is too dark\n' >"$WORK/notes.dae"
: >"$WORK/empty.dae"
printf '\x9c\x3e\xf1\x81\x07\xd2\x00\x5a\x13\xee\x3c\x41\xff\x0e' >"$WORK/noise.dae"
head -c 20000 "$WORK/landscape.dae" >"$WORK/cut.dae"

start_viewer
shot empty
keys ctrl+o
open_file "Open a collada model file" landscape.dae
await_status 1 '^landscape.dae: no errors$' || fail "the sample did not load: $(status_field 1)"
wait_frames 1
shot loaded
[ "$(differing empty loaded)" -gt 20000 ] || fail "the sample scene is not drawn"
pass "the sample scene is drawn"

# The reason of the box that named the file (the line after "FILE cannot be
# read:" in the traced box).
reason_for() {
    grep -A1 -xF "$WORK/$1 cannot be read:" "$WORK/stderr.txt" | tail -n1
}

declare -A expected=(
    [notes.dae]='^not an XML document \(line 1, column 1\): it begins with text, not with a tag$'
    [empty.dae]='^the file is empty$'
    [noise.dae]='^not a text file \(byte 5\): it holds the control byte 0x07$'
    [cut.dae]='^cut short \(line [0-9]+, column [0-9]+\): the end tags of <[a-z_]+> \(line [0-9]+\) and of the [0-9]+ elements around it are missing$'
)
reasons=
boxes=0
for name in notes.dae empty.dae noise.dae cut.dae; do
    keys ctrl+o
    open_file "Open a collada model file" "$name"
    box=$(timeout 15 xdotool search --sync --onlyvisible --name '^Error$' | head -n1)
    [ -n "$box" ] || fail "no box for $name"
    sleep 0.5
    [ "$name" = cut.dae ] && import -window "$box" "$WORK/box-cut.png"
    close_box Error
    boxes=$((boxes + 1))
    [ "$(grep -cxF "message box [Error] Errors reported during loading, see log." "$WORK/stderr.txt")" -eq "$boxes" ] ||
        fail "the box of $name is not the errors summary"
    reason=$(reason_for "$name")
    echo "$reason" | grep -qE "${expected[$name]}" || fail "$name: the box says '$reason'"
    reasons+="$reason"$'\n'
    wait_frames 1
    shot "after-$name"
    changed=$(differing loaded "after-$name")
    [ "$changed" -lt 500 ] || fail "the scene is gone after $name ($changed pixels changed)"
    pass "$name: '$reason'; the scene stays"
done
[ "$(printf '%s' "$reasons" | sort -u | wc -l)" -eq 4 ] || fail "the four reasons are not all different: $reasons"
pass "four files, four reasons"

# The load report of the last one gives the same reason.
keys ctrl+r
close_box "Load report"
report=$(grep -A8 '^dialog \[Load report\]' "$WORK/stderr.txt")
cut_reason=$(reason_for cut.dae)
echo "$report" | grep -qF "File: $WORK/cut.dae" || fail "the report does not name the file: $report"
echo "$report" | grep -qxF "Not loaded: $cut_reason" || fail "the report does not say why: $report"
echo "$report" | grep -qxF "level 2  $cut_reason  $WORK/cut.dae" || fail "the report lacks the entry: $report"
pass "the load report gives the same reason"

# Once the notices are gone, the status bar names the scene that stayed.
await_status 1 'landscape\.dae: [0-9]+ tri' || fail "the status bar does not name the scene: $(status_field 1)"
pass "the status bar still names the scene"

keys ctrl+x
expect_exit 1
