// One entry of a scene's material table: a diffuse colour or a diffuse
// texture, with how its faces show. The defaults are how every entry draws
// today: one-sided (back faces culled) and opaque.
#pragma once

#include <string>

struct SceneMaterial {
    static constexpr unsigned kNoTexture = 255;

    std::string name;  // the material's name; empty until named
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    std::string textureName;        // empty for colour-only entries
    unsigned texture = kNoTexture;  // GL texture name, 255 for none
    bool twoSided = false;          // back faces drawn too
    float opacity = 1.0f;           // 1 opaque, 0 invisible
    bool blended = false;           // drawn over what is behind it by its opacity
    float alphaCutoff = -1.0f;      // 0..1: drawn only where the opacity reaches it
    // Its texture holds alpha: the opacity times the texture's alpha is
    // what blending and the alpha test see.
    bool textureAlpha = false;
    bool unlit = false;             // its colour as it is, without lighting
    bool tintsTexture = false;      // its colour multiplies its texture (else drawn in white)
    // How its texture is sampled, as GL names them (GL_REPEAT, GL_LINEAR,
    // ...); 0 leaves the texture as it was uploaded.
    int wrapS = 0;
    int wrapT = 0;
    int magFilter = 0;
    int minFilter = 0;

    // Drawn blended, after the opaque faces: blended and not wholly opaque,
    // by its opacity or by its texture's alpha.
    bool drawnBlended() const
    {
        return blended && (opacity < 1.0f || (textureAlpha && texture != kNoTexture));
    }
};
