// STUB: PDMS structure log.
#include "render/Renderer.h"

int Renderer::loadPdmsFile(const std::string&) { return 0; }
