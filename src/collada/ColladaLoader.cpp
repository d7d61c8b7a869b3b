// STUB
#include "collada/ColladaLoader.h"
ColladaLoader::ColladaLoader() : model_(std::make_unique<SceneModel>()) {}
ColladaLoader::~ColladaLoader() = default;
