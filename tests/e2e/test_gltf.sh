#!/usr/bin/env bash
# A .glb named on the command line opens into the document's place, framed:
# its red square fills the middle of the view and the status bar counts its
# triangles.
source "$(dirname "$0")/lib.sh" "$@"

# A square of side 2 m facing +z, two indexed triangles, red, unlit so its
# colour is exact whatever the light.
python3 - "$WORK/square.glb" <<'PY'
import json, struct, sys
positions = struct.pack("<12f", -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0)
indices = struct.pack("<6H", 0, 1, 2, 0, 2, 3)
binary = positions + indices
doc = {
    "asset": {"version": "2.0"},
    "buffers": [{"byteLength": len(binary)}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                    {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": 4},
                  {"bufferView": 1, "componentType": 5123, "type": "SCALAR", "count": 6}],
    "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]},
                   "extensions": {"KHR_materials_unlit": {}}}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
    "nodes": [{"mesh": 0}],
    "scenes": [{"nodes": [0]}],
    "scene": 0,
}
text = json.dumps(doc).encode()
text += b" " * (-len(text) % 4)
out = b"glTF" + struct.pack("<II", 2, 12 + 8 + len(text) + 8 + len(binary))
out += struct.pack("<I", len(text)) + b"JSON" + text
out += struct.pack("<I", len(binary)) + b"BIN\0" + binary
open(sys.argv[1], "wb").write(out)
PY

start_viewer square.glb
await_status 1 "square.glb: 2 tri" || fail "status bar: $(status_field 1)"
wait_frames 1
shot square
is_red "$(pixel square 400 300)" || fail "square.glb not drawn in the middle: $(pixel square 400 300)"
grep -q "message box" "$WORK/stderr.txt" && fail "a box appeared: $(grep 'message box' "$WORK/stderr.txt")"
pass "a .glb on the command line is framed and drawn"
