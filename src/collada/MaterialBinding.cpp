/*
 * Resolves the names a document uses into textures and material numbers. The add calls fill lookup
 * tables, and diffuseTexture(), texCoordSet() and bind() follow them from name to name, so the
 * entries they need must be added first. beginEffect() empties just the surfaces and samplers,
 * reset() the other tables too. loadImage() uses none of them and passes a picture file to the
 * image table.
 */
#include "collada/MaterialBinding.h"

#include <cstdio>

#include "base/ErrorLog.h"
#include "base/TextFile.h"
#include "collada/DocumentImages.h"
#include "scene/SceneModel.h"

namespace collada {

namespace {

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string samplerCutName(const std::string& textureAttribute)
{
    std::string name = textureAttribute;
    // The cut is at the last hyphen, wherever "-sampler" stands: "wood-sampler" gives "wood", but
    // "wood-sampler-2" gives "wood-sampler".
    if (name.find("-sampler") != std::string::npos) name.erase(name.rfind('-'));
    return name;
}

std::string lastPathComponent(const std::string& initFrom)
{
    std::string path = initFrom;
    if (startsWith(path, "file:///")) path.erase(0, 8);
    else if (startsWith(path, "file://")) path.erase(0, 7);
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path.compare(i, 3, "%20") == 0) {
            decoded += ' ';
            i += 2;
        } else {
            decoded += path[i] == '\\' ? '/' : path[i];
        }
    }
    const std::size_t slash = decoded.rfind('/');
    return slash == std::string::npos ? decoded : decoded.substr(slash + 1);
}

void MaterialBinding::reset()
{
    images_.clear();
    surfaces_.clear();
    samplers_.clear();
    materialEffects_.clear();
    symbols_.clear();
    effectTexCoords_.clear();
    vertexInputs_.clear();
}

void MaterialBinding::addEffectTexCoord(const std::string& effectReference, const std::string& texcoord)
{
    if (!texcoord.empty()) effectTexCoords_.emplace(effectReference, texcoord);
}

void MaterialBinding::addVertexInput(const std::string& semantic, int set)
{
    vertexInputs_.emplace(semantic, set);
}

// Goes from effect to texcoord name to set number; -1 when either step finds nothing.
int MaterialBinding::texCoordSet(const std::string& effectReference) const
{
    auto texcoord = effectTexCoords_.find(effectReference);
    if (texcoord == effectTexCoords_.end()) return -1;
    auto set = vertexInputs_.find(texcoord->second);
    return set == vertexInputs_.end() ? -1 : set->second;
}

void MaterialBinding::addImage(const std::string& id)
{
    images_.insert(id);
}

void MaterialBinding::beginEffect()
{
    // Surfaces and samplers count for one effect, so diffuseTexture() has to be asked before the
    // next effect begins.
    surfaces_.clear();
    samplers_.clear();
}

void MaterialBinding::addSurface(const std::string& sid, const std::string& imageId)
{
    surfaces_.emplace(sid, imageId);
}

void MaterialBinding::addSampler(const std::string& sid, const std::string& surfaceSid)
{
    samplers_.emplace(sid, surfaceSid);
}

std::string MaterialBinding::diffuseTexture(const std::string& textureAttribute) const
{
    const std::string cut = samplerCutName(textureAttribute);
    if (isImage(cut)) return cut;
    // Follows sampler to surface to image, and a missing step leaves the name as it is. When no
    // image is reached the cut name is returned, so the result may name no known image.
    std::string name = textureAttribute;
    if (auto sampler = samplers_.find(name); sampler != samplers_.end()) name = sampler->second;
    if (auto surface = surfaces_.find(name); surface != surfaces_.end()) name = surface->second;
    return isImage(name) ? name : cut;
}

void MaterialBinding::addMaterial(const std::string& id, const std::string& effectUrl)
{
    materialEffects_.emplace(id, effectUrl);
}

void MaterialBinding::addInstanceMaterial(const std::string& symbol, const std::string& target)
{
    std::string id = target;
    // Material ids are looked up without the '#', so a target "#steel" is kept as "steel".
    if (!id.empty() && id[0] == '#') id.erase(0, 1);
    symbols_.emplace(symbol, id);
}

int MaterialBinding::entryOfMaterialId(const std::vector<std::string>& entryEffects, const std::string& id) const
{
    auto material = materialEffects_.find(id);
    if (material == materialEffects_.end()) return -1;
    // Effect references are compared as written, so both sides need the same form, '#' included.
    // Of several entries with one effect, the first is taken.
    for (std::size_t i = 0; i < entryEffects.size(); ++i)
        if (entryEffects[i] == material->second) return static_cast<int>(i);
    return -1;
}

// Tries the model's own material name, then the bound symbol, then the name as a material id.
// Positions in entryEffects must match the model's material numbers, since both are returned
// alike.
int MaterialBinding::bind(const SceneModel& model, const std::vector<std::string>& entryEffects,
                          const std::string& name, ErrorLog& log) const
{
    if (int named = model.findMaterial(name); named >= 0) return named;
    if (auto symbol = symbols_.find(name); symbol != symbols_.end()) {
        if (int bound = entryOfMaterialId(entryEffects, symbol->second); bound >= 0) return bound;
    }
    if (int byId = entryOfMaterialId(entryEffects, name); byId >= 0) return byId;
    log.addError(2, "Material allocation problem, first material used.", name);
    return 0;
}

void loadImage(DocumentImages& images, const std::string& id, const std::string& initFrom, ErrorLog& log)
{
    const std::string& directory = images.directory();
    if (fileOpens(directory + initFrom)) {
        images.load(id, initFrom);
        return;
    }
    const std::string file = lastPathComponent(initFrom);
    // Compared after decoding, so "my%20wood.png" differs from "my wood.png" and gets the second
    // try below.
    if (file == initFrom || file.empty()) {
        // A plain file name that is not there: refused without a word, as
        // the texture table does.
        images.load(id, initFrom);
        return;
    }
    if (fileOpens(directory + file)) images.load(id, file);
    else log.addError(3, "Texture file not found", id + " (tried " + directory + file + ")");
}

}  // namespace collada
