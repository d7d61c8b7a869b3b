#!/usr/bin/env bash
# The layer check: this tree passes it, and every kind of upward include
# makes it fail, naming the file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check="$root/scripts/layers.sh"

bash "$check" check "$root/src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# file, the include it gains
while read -r file include; do
    rm -rf "$work/src"
    mkdir -p "$work/src/$(dirname "$file")"
    printf '#include "base/ErrorLog.h"\n#include "%s"\n' "$include" > "$work/src/$file"
    if out=$(bash "$check" check "$work/src" 2>&1); then
        echo "FAIL: $file including $include passed the check"
        failures=$((failures + 1))
    elif ! grep -q "^$file: includes $include" <<<"$out"; then
        echo "FAIL: $file including $include was not named: $out"
        failures=$((failures + 1))
    fi
done <<'CASES'
obj/ObjReaderOptimized.cpp render/Renderer.h
collada/ColladaLoader.cpp core/Viewer.h
visibility/Octree.cpp render/Renderer.h
scripting/ScriptRunner.h ui/ViewerFrame.h
navigation/Navigator.cpp core/Viewer.h
scene/SceneModel.cpp render/TextureTable.h
pdms/PdmsReader.cpp core/FileOpener.h
render/Renderer.cpp core/Viewer.h
render/RendererView.cpp ui/ViewerCanvas.h
core/Viewer.cpp ui/ViewerApp.h
base/ErrorLog.cpp scene/SceneModel.h
platform/Platform.cpp base/ErrorLog.h
CASES

# Includes down and across a layer pass.
rm -rf "$work/src"
mkdir -p "$work/src/obj" "$work/src/ui"
printf '#include "visibility/Octree.h"\n#include "base/TextFile.h"\n#include <vector>\n' > "$work/src/obj/A.cpp"
printf '#include "core/Viewer.h"\n#include "render/Renderer.h"\n' > "$work/src/ui/B.cpp"
if ! bash "$check" check "$work/src" >/dev/null; then
    echo "FAIL: includes down and across were refused"
    failures=$((failures + 1))
fi
# A folder the layers do not know is refused rather than let through.
mkdir -p "$work/src/extra"
printf '#include "base/TextFile.h"\n' > "$work/src/extra/C.cpp"
if bash "$check" check "$work/src" >/dev/null; then
    echo "FAIL: a folder without a layer passed"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "layer check: all cases as expected"
exit "$failures"
