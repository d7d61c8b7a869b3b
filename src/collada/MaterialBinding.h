// What ties a document's primitives to materials and its effects to image
// files, beyond plain names: the image ids, the "newparam" surfaces and
// samplers of the effect being read, the material ids with their effects, and
// the "instance_material" symbols of the whole document.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class DocumentImages;
class ErrorLog;
class SceneModel;

namespace collada {

// The texture name a diffuse "texture" attribute gives by its own spelling:
// cut just before its last '-' when it contains "-sampler" (wood-sampler
// gives wood).
std::string samplerCutName(const std::string& textureAttribute);

// The last path component of an image's "init_from" text: "file:///" or
// "file://" stripped, "%20" decoded to a space, '\' taken as '/'.
std::string lastPathComponent(const std::string& initFrom);

class MaterialBinding {
public:
    // Forgets everything of the previous document.
    void reset();

    void addImage(const std::string& id);
    bool isImage(const std::string& id) const { return images_.count(id) != 0; }

    // Forgets the surfaces and samplers of the previous effect.
    void beginEffect();
    // A "newparam" surface whose "init_from" names an image, or a sampler
    // naming its image directly.
    void addSurface(const std::string& sid, const std::string& imageId);
    // A "newparam" sampler whose "source" names a surface.
    void addSampler(const std::string& sid, const std::string& surfaceSid);
    // The texture name of a diffuse "texture" attribute: its cut name when
    // that is an image id; else the image that the effect's sampler and
    // surface lead to; else the cut name all the same.
    std::string diffuseTexture(const std::string& textureAttribute) const;

    // A material definition: its id and the url of its effect.
    void addMaterial(const std::string& id, const std::string& effectUrl);
    // An "instance_material": symbol to target ("#" and a material id). The
    // first binding of a symbol holds for the whole document.
    void addInstanceMaterial(const std::string& symbol, const std::string& target);

    // The material entry for a primitive's "material" attribute: the first
    // entry of that name; else, the name taken as an instance symbol and then
    // as a material id, the first entry made from that material's effect
    // (`entryEffects`: the effect reference of each entry); else entry 0,
    // with "Material allocation problem, first material used." recorded.
    int bind(const SceneModel& model, const std::vector<std::string>& entryEffects, const std::string& name,
             ErrorLog& log) const;

    // The first entry made from the effect of the material with this id, or -1.
    int entryOfMaterialId(const std::vector<std::string>& entryEffects, const std::string& id) const;

    // The "texcoord" name the diffuse texture of the effect (by its "#"
    // reference) gives, and the TEXCOORD set a "bind_vertex_input" binds to
    // such a name (the first binding holds). The set a material's texture
    // reads, or -1 when none is bound.
    void addEffectTexCoord(const std::string& effectReference, const std::string& texcoord);
    void addVertexInput(const std::string& semantic, int set);
    int texCoordSet(const std::string& effectReference) const;

private:
    std::set<std::string> images_;
    std::map<std::string, std::string> surfaces_;  // sid -> image id
    std::map<std::string, std::string> samplers_;  // sid -> surface sid
    std::map<std::string, std::string> materialEffects_;  // material id -> effect url
    std::map<std::string, std::string> symbols_;  // symbol -> material id
    std::map<std::string, std::string> effectTexCoords_;  // effect reference -> texcoord name
    std::map<std::string, int> vertexInputs_;  // texcoord name -> TEXCOORD set
};

// Loads an image for the document: the texture directory plus the
// "init_from" text as ever; when that file cannot be opened and the text
// carries a path or a file url, the texture directory plus its last path
// component, and when that cannot be opened either, one level-3 entry
// "Texture file not found" with the image id.
void loadImage(DocumentImages& images, const std::string& id, const std::string& initFrom, ErrorLog& log);

}  // namespace collada
