// The sky box: six inward-facing faces of a cube of edge 10000 around the
// world origin, textured from "data/sky/*.rgb" (SGI images).
#pragma once

#include <string>

class TextureTable;

class SkyBox {
public:
    // Reads the six images and uploads them with mipmaps into entries 0..5.
    // The images are read from `folder`/sky/ ("data/sky/front.rgb" and its
    // siblings for the folder "data").
    void load(const TextureTable& table, const std::string& folder = "data");
    void draw(const TextureTable& table) const;
};
