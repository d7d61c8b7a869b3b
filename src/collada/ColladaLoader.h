// STUB header: the COLLADA loader.
#pragma once
#include <memory>
#include "scene/SceneModel.h"

class ColladaLoader {
public:
    ColladaLoader();
    virtual ~ColladaLoader();
    SceneModel& model() { return *model_; }
private:
    std::unique_ptr<SceneModel> model_;
};
