// The sky box: six inward-facing faces of a cube of edge 10000 around the
// world origin, textured from "data/sky/*.rgb" (SGI images).
#pragma once

#include <string>

class TextureTable;

class SkyBox {
public:
    // Reads the six images and uploads them into entries 0..5 (with mipmaps
    // where GLU rescales a picture to a power of two). The images are read
    // from `folder`/sky/ ("data/sky/front.rgb" and its siblings for the
    // folder "data"), or taken from a prefetch of that folder.
    void load(const TextureTable& table, const std::string& folder = "data");
    // Starts reading the six images of `folder` on a worker thread, so that
    // the next load() of that folder only waits for it and uploads. The read's
    // messages are held back and shown by that load(), face by face, as a
    // load() that reads shows them.
    static void prefetch(const std::string& folder);
    void draw(const TextureTable& table) const;
};
