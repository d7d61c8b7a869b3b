// The glTF reader: the input is a .gltf text or, when it begins with
// "glTF", a .glb; buffers and pictures it names beside itself are absent.
#include <cstdint>

#include "FuzzSupport.h"
#include "base/ErrorLog.h"
#include "gltf/GltfReader.h"
#include "scene/SceneModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUp();
    static ErrorLog log("fuzz_gltf_log.txt");
    SceneModel model(log);
    log.reset();
    readGltfScene(fuzz::writeInput(data, size, "input.gltf"), model, log);
    return 0;
}
