// SGI image reader.
#include <cstdint>

#include "FuzzSupport.h"
#include "render/SgiImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUp();
    // The name is the same each time, so an input overwrites the one before it.
    loadRgbImage(fuzz::writeInput(data, size, "input.rgb"));
    return 0;
}
