// The sky box: six inward-facing faces of a cube of edge 10000 around the
// world origin, textured from "data/sky/*.rgb" (SGI images).
#pragma once

class TextureTable;

class SkyBox {
public:
    // Reads the six images and uploads them with mipmaps into entries 0..5.
    void load(const TextureTable& table);
    void draw(const TextureTable& table) const;
};
