#!/usr/bin/env bash
# Closing the main window as a window manager does ends the process with 1.
source "$(dirname "$0")/lib.sh" "$@"

start_viewer
"$WM_DELETE" "$WIN" || fail "could not send WM_DELETE_WINDOW"
expect_exit 1
pass "close button ends with status 1"
