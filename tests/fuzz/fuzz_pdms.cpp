// PDMS structure scanner.
#include <cstdint>

#include "FuzzSupport.h"
#include "pdms/PdmsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUp();
    // A new reader for each input, so its members start fresh every time.
    PdmsReader reader;
    reader.run(fuzz::writeInput(data, size, "input.pdms"));
    return 0;
}
