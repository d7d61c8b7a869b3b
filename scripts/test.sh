#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, offscreen
# drawing (OSMesa) and end-to-end tests of the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j2
