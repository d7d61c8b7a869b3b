#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, offscreen
# drawing (OSMesa) and end-to-end tests of the real window under Xvfb. Then
# the unit and drawing tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (VIEWER_SANITIZE; any finding
# fails the run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j2

start=$(date +%s)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIEWER_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j2 -E '^e2e_'
echo "sanitizer build and run: $(( $(date +%s) - start )) s"
