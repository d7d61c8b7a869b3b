#!/usr/bin/env bash
# After a document loads, the status bar names it with its error count, and
# View > Load report (Ctrl-R) shows its entries with the full paths of the
# file and of the log.
source "$(dirname "$0")/lib.sh" "$@"

write_broken_dae
start_viewer broken.dae
close_box Warning
await_status 1 '^broken.dae: [1-9][0-9]* errors? \(Ctrl-R: Load report\)$' ||
    fail "the status bar does not count the document's errors: $(status_field 1)"
pass "the status bar names the document and its error count"

keys ctrl+r
close_box "Load report"
report=$(sed -n '/^dialog \[Load report\]/,/^[a-z]* \[/p' "$WORK/stderr.txt")
echo "$report" | grep -qF "File: $WORK/broken.dae" || fail "the report does not name the file: $report"
echo "$report" | grep -qF "Log:  $WORK/viewer_log.txt" || fail "the report does not name the log: $report"
echo "$report" | grep -qE '^level 2  Triangles with no material' || fail "the report lacks the entries: $report"
pass "Ctrl-R shows the entries with the file's and the log's full paths"

# A document without errors says so.
cp "$SOURCE_DIR/data/samples/landscape.dae" "$SOURCE_DIR/data/samples/grass.png" "$SOURCE_DIR/data/samples/brick.jpg" \
    "$SOURCE_DIR/data/samples/roof.jpg" "$WORK/"
keys ctrl+o
open_file "Open a collada model file" landscape.dae
await_status 1 '^landscape.dae: no errors$' || fail "a clean document is not said to be clean: $(status_field 1)"
pass "a clean document: no errors"

keys ctrl+x
expect_exit 1
