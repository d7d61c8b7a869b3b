#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer from the repository
# root, so that "data/sky/..." resolves and the logs are written there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting the viewer in a virtual X display (xvfb-run)." >&2
    exec xvfb-run -a -s "-screen 0 1024x768x24" build/viewer
fi
exec build/viewer
