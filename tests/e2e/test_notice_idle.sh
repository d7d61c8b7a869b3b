#!/usr/bin/env bash
# A timed notice in the status bar does not keep frames coming: the loop
# sleeps while it shows, and a timer takes it down at its end.
source "$(dirname "$0")/lib.sh" "$@"

# A notice that outlasts any machine's first frames: the loop must go idle
# while it still shows.
export VIEWER_TEST_NOTICE_MS=600000
start_viewer missing.obj
await_status 1 '^missing.obj: no such file or not readable$' || fail "no notice for a missing file: $(status_field 1)"
await_status 0 '^idle,  ' || fail "the loop keeps drawing while a notice shows: $(status_field 0)"
[ "$(status_field 1)" = "missing.obj: no such file or not readable" ] || fail "the notice went early: $(status_field 1)"
pass "the viewer stops drawing while a timed notice shows"
keys ctrl+x
expect_exit 1
kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null

# A short notice still goes at its end, whether the loop sleeps by then or not.
export VIEWER_TEST_NOTICE_MS=3000
start_viewer missing.obj
await_status 1 '^missing.obj: no such file or not readable$' || fail "no notice for a missing file: $(status_field 1)"
await_status 0 '^idle,  ' || fail "not idle: $(status_field 0)"
await_status 1 '^Ctrl-O opens a model, or drop one here$' || fail "the notice stays past its time: $(status_field 1)"
pass "a timed notice is taken down at its end while the viewer sleeps"
keys ctrl+x
expect_exit 1
