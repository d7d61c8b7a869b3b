#!/usr/bin/env bash
# --max-triangles raises the OBJ readers' limit and is kept with the recent
# files: the next session without the option still reads the large model;
# without the setting the usual limit refuses it with its box.
source "$(dirname "$0")/lib.sh" "$@"

# A grid of 547 x 548 quads: 599512 triangles.
awk 'BEGIN {
    for (z = 0; z <= 548; ++z) for (x = 0; x <= 547; ++x) printf "v %d %d %d\n", x - 274, ((x + z) % 3) - 40, -z - 10;
    for (z = 0; z < 548; ++z) for (x = 0; x < 547; ++x) {
        a = z * 548 + x + 1; printf "f %d %d %d %d\n", a, a + 1, a + 549, a + 548
    }
}' >"$WORK/grid.obj"
settings="$WORK/home/.quorvant-viewer"

start_viewer --max-triangles 600000 grid.obj
await_status 1 'grid.obj: 599512 tri' || fail "grid.obj not loaded with --max-triangles: $(status_field 1)"
showed_message TestViewer "Max number of triangles exceeded" && fail "the limit's box was shown"
keys ctrl+x
expect_exit 1
grep -qx 'MaxTriangles=600000' "$settings" || fail "the limit is not in the settings: $(cat "$settings")"
pass "--max-triangles 600000 reads 599512 triangles and is saved"

kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null
start_viewer grid.obj
await_status 1 'grid.obj: 599512 tri' || fail "the kept limit did not hold in a new session: $(status_field 1)"
keys ctrl+x
expect_exit 1
pass "the kept limit holds in the next session"

kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null
sed -i '/^MaxTriangles=/d' "$settings"
start_viewer grid.obj
close_box TestViewer
showed_message TestViewer "Max number of triangles exceeded: 500000, unable to load model !" ||
    fail "no limit box: $(grep 'message box' "$WORK/stderr.txt")"
keys ctrl+x
expect_exit 1
pass "without the setting the usual limit refuses it with its box"
