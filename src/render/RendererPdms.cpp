#include "render/Renderer.h"

#include "base/LoadFailure.h"
#include "pdms/PdmsReader.h"

int Renderer::loadPdmsFile(const std::string& path, long long* elements)
{
    // A fresh reader for every file: its depth starts at 0.
    int result = 0;
    loadWithinMemory(path, [&] {
        PdmsReader reader;
        result = reader.run(path);
        if (elements) *elements = reader.elementCount();
    });
    return result;
}
