// One entry of a document's material table: a diffuse colour or a diffuse
// texture, made from an effect and named by a material definition.
#pragma once

#include <string>

struct SceneMaterial {
    static constexpr unsigned kNoTexture = 255;

    std::string name;             // the material's name; empty until named
    std::string effectReference;  // "#" + effect id, or "default" for entry 0
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    std::string textureName;      // empty for colour-only entries
    unsigned texture = kNoTexture;  // GL texture name, 255 for none
};
