/*
 * Gives an OBJ model's materials their GL textures and deletes them again. Loading first releases
 * what the model had, then walks the materials with a map from canonical path to GL name, so
 * materials of one file share a texture; releasing therefore has to treat repeated names as one.
 */
#include "render/ObjModelTextures.h"

#include <GL/gl.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "obj/ObjModel.h"
#include "render/TextureTable.h"

namespace {

// One key for a map file however the MTL spells its path.
std::string canonicalPath(const std::string& path)
{
    // If the path cannot be resolved, its own spelling serves as the key; the file is then merely
    // not matched with other spellings.
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error || canonical.empty() ? path : canonical.string();
}

}  // namespace

int loadModelTextures(ObjModel* model)
{
    releaseModelTextures(model);
    if (model->texCoords.empty()) return 0;
    std::map<std::string, unsigned> byFile;  // canonical path of the map file -> GL name, 0 = unreadable
    std::vector<unsigned> textures(model->materials.size(), 0);
    // One allowance for the whole model, handed to each upload in turn.
    std::uint64_t texelsLeft = TextureTable::kMaxDocumentTexels;
    int read = 0;
    bool any = false;
    for (std::size_t i = 0; i < model->materials.size(); ++i) {
        const std::string& file = model->materials[i].diffuseMap;
        if (file.empty()) continue;
        const std::string key = canonicalPath(file);
        auto known = byFile.find(key);
        if (known == byFile.end()) {
            unsigned name = TextureTable::generateName();
            if (name == 0) break;  // no GL context: nothing can be made
            // Counts attempts: two distinct files of which one fails give 2.
            ++read;
            if (!TextureTable::uploadFile(file, name, &texelsLeft)) {
                glDeleteTextures(1, &name);
                name = 0;
                std::fprintf(stderr, "Can't read colour map \"%s\" of \"%s\": its diffuse colour is used.\n",
                             file.c_str(), model->path.c_str());
            }
            // A failed file is stored as 0, so later materials naming it neither read it nor
            // report it again.
            known = byFile.emplace(key, name).first;
        }
        textures[i] = known->second;
        any = any || known->second != 0;
    }
    if (any) model->materialTextures = std::move(textures);
    return read;
}

void releaseModelTextures(ObjModel* model)
{
    // Names 5, 5 and 0 lead to one deletion, of 5.
    const std::set<unsigned> names(model->materialTextures.begin(), model->materialTextures.end());
    for (unsigned name : names) {
        if (name != 0) glDeleteTextures(1, &name);
    }
    model->materialTextures.clear();
}
