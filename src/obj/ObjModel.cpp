#include "obj/ObjModel.h"

#include <algorithm>
#include <cstdio>

#include "obj/ObjSource.h"

namespace {

// Three numbers into red, green and blue; a number that is not there leaves
// its channel as it was.
void readColour(ObjSource& source, float* colour)
{
    for (int i = 0; i < 3; ++i) source.readFloat(colour[i]);
}

}  // namespace

ObjModel::~ObjModel()
{
    std::unique_ptr<ObjGroup> group = std::move(groups);
    while (group) group = std::move(group->next);
}

ObjGroup* glmGroupByName(ObjModel* model, const std::string& name)
{
    // The index holds every group made by glmNewGroup; a list built by hand
    // is searched instead.
    if (model->groupIndex.size() == model->groupCount) {
        auto found = model->groupIndex.find(name);
        return found == model->groupIndex.end() ? nullptr : found->second;
    }
    for (ObjGroup* group = model->groups.get(); group; group = group->next.get()) {
        if (group->name == name) return group;
    }
    return nullptr;
}

ObjGroup* glmNewGroup(ObjModel* model, const std::string& name)
{
    if (ObjGroup* group = glmGroupByName(model, name)) return group;
    auto group = std::make_unique<ObjGroup>();
    group->name = name;
    group->next = std::move(model->groups);
    model->groups = std::move(group);
    ++model->groupCount;
    if (model->groupIndex.size() + 1 == model->groupCount) model->groupIndex.emplace(name, model->groups.get());
    return model->groups.get();
}

std::uint32_t glmFindMaterial(ObjModel* model, const std::string& name)
{
    for (std::size_t i = 0; i < model->materials.size(); ++i) {
        if (model->materials[i].name == name) return static_cast<std::uint32_t>(i);
    }
    std::printf("glmFindMaterial():  can't find material \"%s\".\n", name.c_str());
    return 0;
}

std::string glmModelDirectory(const std::string& path)
{
    std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    if (cut == std::string::npos) return std::string();
    return path.substr(0, cut + 1);
}

void glmReadMTL(ObjModel* model, const std::string& name)
{
    const std::string fileName = glmModelDirectory(model->path) + name;
    ObjSource source;
    if (!source.loadFile(fileName)) {
        std::fprintf(stderr, "glmReadMTL() failed: can't open material file \"%s\".\n", fileName.c_str());
    }

    std::size_t count = 1;
    std::string_view token;
    while (source.readToken(token)) {
        if (token[0] == 'n') {
            source.readRestOfLine();
            ++count;
        } else {
            source.skipRestOfLine();
        }
    }
    source.rewind();

    model->materials.assign(count, ObjMaterial());
    model->materialCount = static_cast<std::uint32_t>(count);
    model->materials[0].name = "default";

    std::size_t m = 0;
    while (source.readToken(token)) {
        ObjMaterial& material = model->materials[m];
        switch (token[0]) {
        case 'n':
            // Both passes see the same tokens, so m stays below count.
            m = std::min(m + 1, count - 1);
            model->materials[m].name = std::string(objFirstWord(source.readRestOfLine()));
            break;
        case 'K':
            if (token.size() > 1 && token[1] == 'a') {
                readColour(source, material.ambient);
            } else if (token.size() > 1 && token[1] == 'd') {
                readColour(source, material.diffuse);
            } else if (token.size() > 1 && token[1] == 's') {
                readColour(source, material.specular);
            } else {
                source.skipRestOfLine();
            }
            break;
        case 'N': {
            float value = 0.0f;
            if (source.readFloat(value)) material.shininess = static_cast<float>(value * 0.001 * 128);
            break;
        }
        default:
            source.skipRestOfLine();
            break;
        }
    }
}

void glmFreeModel(ObjModel* model)
{
    delete model;
}
