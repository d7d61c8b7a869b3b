// MTL reader, on a model that names the input as its library.
#include <cstdint>

#include "FuzzSupport.h"
#include "obj/ObjModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUp();
    fuzz::writeInput(data, size, "input.mtl");
    ObjModel* model = new ObjModel();
    model->path = "model.obj";
    glmReadMTL(model, "input.mtl");
    glmFreeModel(model);
    return 0;
}
