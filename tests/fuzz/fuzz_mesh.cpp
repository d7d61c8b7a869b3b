// STL, PLY and OFF readers: the first byte picks the reader, the rest is the
// file.
#include <cstdint>

#include "FuzzSupport.h"
#include "base/ErrorLog.h"
#include "off/OffReader.h"
#include "ply/PlyReader.h"
#include "scene/SceneModel.h"
#include "stl/StlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUp();
    if (size == 0) return 0;
    static ErrorLog log("fuzz_mesh_log.txt");
    SceneModel model(log);
    log.reset();
    switch (data[0] % 3) {
    case 0: readStl(fuzz::writeInput(data + 1, size - 1, "input.stl"), model, log); break;
    case 1: readPly(fuzz::writeInput(data + 1, size - 1, "input.ply"), model, log); break;
    default: readOff(fuzz::writeInput(data + 1, size - 1, "input.off"), model, log); break;
    }
    return 0;
}
