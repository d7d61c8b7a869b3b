#include "render/Renderer.h"

#include "pdms/PdmsReader.h"

int Renderer::loadPdmsFile(const std::string& path)
{
    // A fresh reader for every file: its depth starts at 0.
    PdmsReader reader;
    return reader.run(path);
}
