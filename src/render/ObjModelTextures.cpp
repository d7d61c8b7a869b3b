/*
 * Gives each material of a model the GL texture of its colour map, with materials that name the
 * same file sharing one texture. Loading starts by releasing the old set, and the new names reach
 * the model only at the end, if at least one map was read.
 */
#include "render/ObjModelTextures.h"

#include <GL/gl.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "obj/ObjModel.h"
#include "render/TextureTable.h"

void loadModelTextures(ObjModel* model)
{
    releaseModelTextures(model);
    if (model->texCoords.empty()) return;
    std::map<std::string, unsigned> byFile;  // map file -> GL name, 0 = unreadable
    std::vector<unsigned> textures(model->materials.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i < model->materials.size(); ++i) {
        const std::string& file = model->materials[i].diffuseMap;
        if (file.empty()) continue;
        auto known = byFile.find(file);
        if (known == byFile.end()) {
            unsigned name = TextureTable::generateName();
            if (name == 0) break;  // no GL context: nothing can be made
            if (!TextureTable::uploadFile(file, name)) {
                // The unused name is freed, and the 0 stored for the file keeps later materials
                // from trying it again.
                glDeleteTextures(1, &name);
                name = 0;
                std::fprintf(stderr, "Can't read colour map \"%s\" of \"%s\": its diffuse colour is used.\n",
                             file.c_str(), model->path.c_str());
            }
            known = byFile.emplace(file, name).first;
        }
        textures[i] = known->second;
        any = any || known->second != 0;
    }
    if (any) model->materialTextures = std::move(textures);
}

void releaseModelTextures(ObjModel* model)
{
    // Shared maps repeat a name in the list; the set has each one deleted once.
    const std::set<unsigned> names(model->materialTextures.begin(), model->materialTextures.end());
    for (unsigned name : names) {
        if (name != 0) glDeleteTextures(1, &name);
    }
    model->materialTextures.clear();
}
