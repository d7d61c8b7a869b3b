/*
 * Reads a glTF document into a SceneModel in stages that rely on one another: parsing, decoding,
 * materials, counting, filling, nodes, animations. Meshes are passed over twice, once to check and
 * count what their accessors promise and once to write the elements into arrays reserved at those
 * counts, so both passes must agree on which primitives take part. Tables indexed by glTF number
 * link the stages: materials, meshes, placed nodes and morphs. Broken mesh data refuse the
 * document with a reason, while a missing texture, camera, skin or animation channel is logged and
 * left out.
 */
#include "gltf/GltfReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/ErrorLog.h"
#include "base/LoadFailure.h"
#include "collada/AnimationLibrary.h"
#include "collada/DocumentImages.h"
#include "gltf/GltfAccessors.h"
#include "gltf/GltfFile.h"
#include "gltf/GltfMeshDecoders.h"
#include "scene/MeshBuilder.h"
#include "scene/MeshFile.h"
#include "scene/SceneModel.h"
#include "scene/SceneNode.h"

namespace {

// Counted in nodes from a root, which has depth 1: a node at depth 1000 is placed, its children
// are not.
constexpr int kMaxDepth = 1000;
// The shapes' elements (vertices, corners, line ends, morph targets'
// copies included) a file may reserve: this many a byte, and some more.
constexpr std::int64_t kReservePerByte = 64;
// A file of 1000 bytes may reserve 64 * 1000 + 1048576 = 1112576 elements, so small files with
// plain geometry never come near the limit.
constexpr std::int64_t kReserveFree = std::int64_t(1) << 20;
// The material of primitives without one: white, as glTF's default is.
constexpr float kDefaultWhite = 1.0f;

// How a map's texture coordinates are turned (KHR_texture_transform):
// uv' = translation * rotation * scale * uv, in glTF's uv space.
struct UvTransform {
    // Lets maps without the extension skip the sine and cosine for each vertex; readMaterials
    // clears it when the extension is present, even if that names no values.
    bool identity = true;
    double offset[2] = {0.0, 0.0};
    double rotation = 0.0;
    double scale[2] = {1.0, 1.0};

    void apply(double& u, double& v) const
    {
        if (identity) return;
        const double su = u * scale[0], sv = v * scale[1];
        const double c = std::cos(rotation), s = std::sin(rotation);
        // Scale first, then rotation, then offset. With a scale of 2, an offset of 0.5 and no
        // rotation, u = 0.25 becomes 1.0; with a quarter turn alone, (0, 1) becomes (1, 0) and (1,
        // 0) becomes (0, -1).
        u = c * su + s * sv + offset[0];
        v = -s * su + c * sv + offset[1];
    }
};

// What a glTF material comes to in the scene, with what its primitives need.
struct MaterialRecord {
    // Entry 0 is the default material, which readMaterials adds before the document's own.
    int entry = 0;      // the scene's material entry
    int texCoordSet = 0;  // TEXCOORD_n the base colour map reads
    bool textured = false;
    UvTransform uv;
};

// The shape a glTF mesh became and where each primitive's vertices begin.
struct MeshRecord {
    // Null for a mesh with nothing to draw, or when the model gave no shape; later stages test it
    // to skip the mesh.
    SceneShape* shape = nullptr;
    // Added to a vertex number local to the primitive, it gives the number in the shape. The -1
    // set by countMeshes is what makes fillMeshes and makeSkin pass over the same primitives.
    std::vector<int> firstVertex;  // one for each primitive; -1 when left out
    int vertices = 0;
    // Runs parallel to targetShapes. The number of targets here may be lower than the document's
    // if the model ran out of shapes.
    std::vector<const SceneShape*> targets;  // morph target shapes
    std::vector<SceneShape*> targetShapes;   // the same, to fill
    std::vector<float> weights;
};

// A key that is absent or of another kind, or a value that is no object, gives the fallback, so
// callers need not look at an extension's form first. Finiteness is not tested here: clamp01 deals
// with it for the emissive strength, and readMaterials for the rotation.
double numberOr(const tinygltf::Value& object, const char* key, double fallback)
{
    if (!object.IsObject() || !object.Has(key)) return fallback;
    const tinygltf::Value& v = object.Get(key);
    return v.IsNumber() ? v.GetNumberAsDouble() : fallback;
}

bool pairOf(const tinygltf::Value& object, const char* key, double out[2])
{
    if (!object.IsObject() || !object.Has(key)) return false;
    const tinygltf::Value& v = object.Get(key);
    if (!v.IsArray() || v.ArrayLen() != 2 || !v.Get(0).IsNumber() || !v.Get(1).IsNumber()) return false;
    out[0] = v.Get(0).GetNumberAsDouble();
    out[1] = v.Get(1).GetNumberAsDouble();
    return std::isfinite(out[0]) && std::isfinite(out[1]);
}

// Values that are not finite become 0, positive infinity included, as the test for them comes
// before the one for values above 1. So 1.7 gives 1, -0.2 gives 0 and infinity gives 0.
float clamp01(double v) { return static_cast<float>(v < 0.0 || !std::isfinite(v) ? 0.0 : v > 1.0 ? 1.0 : v); }

SceneMatrix identity()
{
    // The braces zero all elements; the diagonal of a 4 by 4 matrix lies at 0, 5, 10 and 15 in row
    // order and column order alike.
    SceneMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

bool finiteAll(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Holds the state of a single load. The stages called by run() fill the tables below in a fixed
// order, and the flags let a complaint that could recur for many primitives be logged once.
class Reader {
public:
    Reader(const std::string& path, SceneModel& model, ErrorLog& log, DocumentImages* images)
        : path_(path), model_(model), log_(log), images_(images)
    {
    }

    LoadOutcome run();

private:
    LoadOutcome fail(const std::string& why) { return LoadOutcome::refused(why); }
    void readMaterials();
    unsigned loadTexture(int texture);
    void samplerOf(int texture, SceneMaterial& material) const;
    bool countMeshes(std::string& why);
    bool fillMeshes(std::string& why);
    bool fillPrimitive(int m, int p, SceneShape& shape, int target, std::string& why);
    bool readNodes(std::string& why);
    void placeNode(SceneNode& node, const tinygltf::Node& source);
    const SceneSkin* makeSkin(int skin, int mesh, std::string& why);
    bool deforms(ShapeInstance& instance, const SceneShape& shape);
    void readAnimations();

    std::string path_;
    SceneModel& model_;
    ErrorLog& log_;
    // May be null, in which case materials are read without textures.
    DocumentImages* images_;
    // The measure for the limits on reserved elements, on accessors without a view and on
    // animation numbers; set before the bytes are released.
    std::size_t fileSize_ = 0;
    std::int64_t reserved_ = 0;  // elements the shapes reserve, all together
    // Elements an accessor without a buffer view (zeros) may have.
    std::int64_t zeroLimit() const { return static_cast<std::int64_t>(fileSize_) + 1024; }
    GltfFile file_;
    // Refers to file_.model and decodedViews_, so neither may be replaced while it is in use.
    std::unique_ptr<GltfAccessors> accessors_;
    GltfAccessors::DecodedViews decodedViews_;
    // Indexed by glTF material number. A material the scene did not accept holds a copy of the
    // default record.
    std::vector<MaterialRecord> materials_;
    MaterialRecord defaultMaterial_;
    std::vector<MeshRecord> meshes_;
    // Null for a node that was not reached from the chosen roots. Doubles as the "already placed"
    // mark that stops cycles in readNodes.
    std::vector<SceneNode*> nodes_;  // the scene node of each glTF node, once placed
    // Null again when the deformers' budget refused the instance, so that no animation drives a
    // morph that is not drawn.
    std::vector<SceneMorph*> morphs_;  // the morph of each glTF node's mesh, if any
    std::vector<unsigned> textures_;  // GL name of each glTF texture, once loaded
    // Set before the first attempt, so a texture that fails is not tried and logged again for the
    // next material.
    std::vector<bool> textureTried_;
    bool pointsReported_ = false;
    bool dracoReported_ = false;
    bool meshoptReported_ = false;
    bool deformerLimitReported_ = false;
};

LoadOutcome Reader::run()
{
    model_.reset();
    model_.setName(path_);
    const std::size_t slash = path_.find_last_of('/');
    // Keeps the slash, as parseGltf wants: "a/b/c.gltf" gives "a/b/", and a bare name gives "./".
    const std::string directory = slash == std::string::npos ? std::string("./") : path_.substr(0, slash + 1);
    std::string why;
    bool parsed = false;
    {
        // The file's bytes are let go once tinygltf holds what it needs.
        MeshFile bytes;
        if (!bytes.load(path_)) return LoadOutcome::failed(kCannotOpenReason);
        fileSize_ = bytes.bytes().size();
        try {
            // An exception from parsing becomes a reason for refusing the document, except running
            // out of memory, which says nothing about the file and goes on to the caller.
            parsed = parseGltf(bytes.bytes(), directory, file_, why);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            why = std::string("not a glTF document (") + e.what() + ")";
        }
        // Asked after parsing but before its result is used: a file that changed meanwhile may
        // fail to parse, or parse into a mixture, and the change is then the reason to give.
        if (bytes.changed()) return LoadOutcome::failed(kFileChangedReason);
    }
    for (const std::string& url : file_.urls) log_.addError(2, "URL not fetched", url);
    if (!parsed) {
        // A buffer behind a URL is a likelier cause than tinygltf's message suggests, so the first
        // URL is named instead of that message.
        if (!file_.urls.empty()) return fail("a buffer's uri is a URL, which is not fetched: " + file_.urls.front());
        return fail(why);
    }
    model_.setYUp(true);
    model_.setUnitMeter(1.0);
    // A view that cannot be decoded refuses the whole document, unlike a Draco primitive, which is
    // left out on its own. The decoded bytes are keyed by view number, and these numbers survive
    // the next step because Draco's views are appended after them.
    if (!decodeCompressedViews(file_.model, decodedViews_, why)) return fail(why);
    // Has to come before counting, since it changes the counts, component types and modes that
    // countMeshes reads.
    decodeDracoPrimitives(file_.model);
    accessors_ = std::make_unique<GltfAccessors>(file_.model, &decodedViews_);
    // Comes before the meshes, because filling needs each material's entry, its texture coordinate
    // set and its transform.
    readMaterials();
    if (!countMeshes(why)) return fail(why);
    // Stands between counting and filling: countMeshes adds up the capacities, and fillMeshes
    // writes into the shapes.
    model_.allocateShapes();
    if (!fillMeshes(why)) return fail(why);
    // Morph targets are drawn only through their base shapes. Counted
    // before the nodes are read: the deformers' budget follows them.
    for (const MeshRecord& mesh : meshes_) {
        if (!mesh.shape) continue;
        model_.addTriangles(mesh.shape->cornerCount() / 3);
        model_.addLines(mesh.shape->lineCount());
    }
    // Follows the meshes, since skins need the vertex order of the filled shapes and deformed
    // copies are made from them.
    if (!readNodes(why)) return fail(why);
    model_.checkShapeIndices();
    model_.resolveInstances();
    readAnimations();  // after the morphs it may address are made
    model_.poseDeformers();
    // A document without anything to draw still loads; it gets an entry in the log, not a refusal.
    if (model_.totalTriangles() == 0 && model_.totalLines() == 0) log_.addError(2, "No triangles found", path_);
    return LoadOutcome::loaded(model_.totalTriangles());
}

// Gives the GL name of a glTF texture, loading its image on first use. Early returns leave the
// kNoTexture that readMaterials put in the table, so a repeated call for a failed texture gives
// the same answer without another entry.
unsigned Reader::loadTexture(int texture)
{
    const tinygltf::Model& m = file_.model;
    if (texture < 0 || static_cast<std::size_t>(texture) >= m.textures.size()) {
        log_.addError(2, "Texture not found", std::to_string(texture));
        return SceneMaterial::kNoTexture;
    }
    if (textureTried_[static_cast<std::size_t>(texture)]) return textures_[static_cast<std::size_t>(texture)];
    textureTried_[static_cast<std::size_t>(texture)] = true;
    const int source = m.textures[static_cast<std::size_t>(texture)].source;
    if (source < 0 || static_cast<std::size_t>(source) >= m.images.size()) {
        log_.addError(2, "Image not found", std::to_string(source));
        return SceneMaterial::kNoTexture;
    }
    const tinygltf::Image& image = m.images[static_cast<std::size_t>(source)];
    // A picture whose bytes are already in memory is used whatever its uri says; the URL test
    // concerns pictures that would have to be fetched.
    if (image.image.empty() && gltfUriIsUrl(image.uri)) {
        log_.addError(2, "URL not fetched", image.uri);
        return SceneMaterial::kNoTexture;
    }
    // Placed after the checks above, so bad references are logged even when no pictures are
    // wanted.
    if (!images_) return SceneMaterial::kNoTexture;
    // Named after the image, not the texture, so two textures that differ just in their sampler
    // ask for the same picture.
    const std::string name = path_ + "#image" + std::to_string(source);
    int made = 0;
    if (!image.image.empty()) {
        // A hint for pictures whose first bytes say nothing (TGA).
        const std::string hint = image.mimeType == "image/jpeg" ? "x.jpg" : image.mimeType == "image/png" ? "x.png" : image.uri;
        made = images_->loadBytes(name, image.image.data(), image.image.size(), hint, true);
    } else if (!image.uri.empty()) {
        // File names in a uri may be escaped, as in "my%20map.png" for "my map.png"; the log below
        // keeps the uri as the document wrote it.
        made = images_->load(name, gltfPercentDecoded(image.uri), true);
    }
    if (!made) {
        log_.addError(2, "Image file not found", image.uri.empty() ? name : image.uri);
        return SceneMaterial::kNoTexture;
    }
    textures_[static_cast<std::size_t>(texture)] = images_->find(name);
    return textures_[static_cast<std::size_t>(texture)];
}

// The texture's sampler as GL modes: wraps as given (repeat by default),
// filters as given with the mipmap ones taken as their level's filter (no
// mipmaps are made); a filter not given stays as uploaded.
void Reader::samplerOf(int texture, SceneMaterial& material) const
{
    const tinygltf::Model& m = file_.model;
    // Set before the range tests, so a texture without a valid sampler repeats in both directions
    // and keeps the material's own filters.
    material.wrapS = material.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
    if (texture < 0 || static_cast<std::size_t>(texture) >= m.textures.size()) return;
    const int index = m.textures[static_cast<std::size_t>(texture)].sampler;
    if (index < 0 || static_cast<std::size_t>(index) >= m.samplers.size()) return;
    const tinygltf::Sampler& sampler = m.samplers[static_cast<std::size_t>(index)];
    auto wrap = [](int mode) {
        // A mode other than clamp or mirror counts as repeat, so an unknown number never reaches
        // GL.
        return mode == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE || mode == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT
                   ? mode
                   : TINYGLTF_TEXTURE_WRAP_REPEAT;
    };
    auto filter = [](int mode) {
        switch (mode) {
        case TINYGLTF_TEXTURE_FILTER_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR: return TINYGLTF_TEXTURE_FILTER_NEAREST;
        case TINYGLTF_TEXTURE_FILTER_LINEAR:
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR: return TINYGLTF_TEXTURE_FILTER_LINEAR;
        // 0 stands for "not given", and an unknown number is treated the same way.
        default: return 0;
        }
    };
    material.wrapS = wrap(sampler.wrapS);
    material.wrapT = wrap(sampler.wrapT);
    material.magFilter = filter(sampler.magFilter);
    material.minFilter = filter(sampler.minFilter);
}

void Reader::readMaterials()
{
    const tinygltf::Model& m = file_.model;
    // Must be sized before the first loadTexture call, which indexes both tables without growing
    // them.
    textures_.assign(m.textures.size(), SceneMaterial::kNoTexture);
    textureTried_.assign(m.textures.size(), false);
    SceneMaterial grey;
    grey.name = "default";
    grey.red = grey.green = grey.blue = kDefaultWhite;
    // Added first so that it becomes entry 0, the number defaultMaterial_ and all unset records
    // carry.
    model_.addMaterial(grey, "default");
    defaultMaterial_.entry = 0;
    materials_.resize(m.materials.size(), defaultMaterial_);
    for (std::size_t i = 0; i < m.materials.size(); ++i) {
        const tinygltf::Material& source = m.materials[i];
        SceneMaterial material;
        material.name = source.name.empty() ? "material " + std::to_string(i) : source.name;
        const std::vector<double>& base = source.pbrMetallicRoughness.baseColorFactor;
        double rgba[4] = {1.0, 1.0, 1.0, 1.0};
        // A factor with the wrong number of values, or with one that is not finite, is ignored as
        // a whole, and the default stays.
        if (base.size() == 4 && finiteAll(base)) std::copy(base.begin(), base.end(), rgba);
        double emissive[3] = {0.0, 0.0, 0.0};
        if (source.emissiveFactor.size() == 3 && finiteAll(source.emissiveFactor))
            std::copy(source.emissiveFactor.begin(), source.emissiveFactor.end(), emissive);
        double strength = 1.0;
        const auto strong = source.extensions.find("KHR_materials_emissive_strength");
        if (strong != source.extensions.end()) strength = numberOr(strong->second, "emissiveStrength", 1.0);
        // The scene has one colour, so emitted light is added to the base colour and the sum is
        // cut at 1: a base of 0.5 with an emission of 0.2 at strength 2 gives 0.9.
        material.red = clamp01(rgba[0] + emissive[0] * strength);
        material.green = clamp01(rgba[1] + emissive[1] * strength);
        material.blue = clamp01(rgba[2] + emissive[2] * strength);
        material.twoSided = source.doubleSided;
        material.tintsTexture = true;
        material.unlit = source.extensions.count("KHR_materials_unlit") > 0;
        // The alpha matters in the BLEND and MASK branches alone; an opaque material keeps the
        // scene's default opacity whatever its fourth factor says.
        const float alpha = clamp01(rgba[3]);
        if (source.alphaMode == "BLEND") {
            material.blended = true;
            material.opacity = alpha;
        } else if (source.alphaMode == "MASK") {
            const double cutoff = std::isfinite(source.alphaCutoff) ? source.alphaCutoff : 0.5;
            material.alphaCutoff = static_cast<float>(cutoff);
            material.opacity = alpha;
        }
        MaterialRecord record;
        const tinygltf::TextureInfo& map = source.pbrMetallicRoughness.baseColorTexture;
        if (map.index >= 0) {
            material.texture = loadTexture(map.index);
            samplerOf(map.index, material);
            // A texture that could not be loaded leaves an untextured material in its plain
            // colour. The sampler and the coordinate set are recorded all the same.
            record.textured = material.texture != SceneMaterial::kNoTexture;
            material.textureAlpha = record.textured && images_ && images_->hasAlpha(material.texture);
            if (record.textured) material.textureName = path_ + "#texture" + std::to_string(map.index);
            record.texCoordSet = map.texCoord;
            const auto transform = map.extensions.find("KHR_texture_transform");
            if (transform != map.extensions.end()) {
                const tinygltf::Value& t = transform->second;
                UvTransform& uv = record.uv;
                pairOf(t, "offset", uv.offset);
                pairOf(t, "scale", uv.scale);
                uv.rotation = numberOr(t, "rotation", 0.0);
                if (!std::isfinite(uv.rotation)) uv.rotation = 0.0;
                uv.identity = false;
                // The extension may name another coordinate set than the texture does. Sets 0 and
                // 1 are taken from it; with any other value, or none (-1), the texture's own
                // choice stands.
                const double set = numberOr(t, "texCoord", -1.0);
                if (set == 0.0 || set == 1.0) record.texCoordSet = static_cast<int>(set);
            }
        }
        // When the model takes no more materials, the whole record goes back to the default,
        // transform and coordinate set included, so primitives never point at an entry that does
        // not exist.
        if (!model_.addMaterial(material, material.name)) {
            record = defaultMaterial_;
        } else {
            // Right after a successful add, the new material is the last entry.
            record.entry = model_.materialCount() - 1;
        }
        materials_[i] = record;
    }
}

// The triangles and line segments a primitive of `n` corners draws.
void primitiveCounts(int mode, std::int64_t n, std::int64_t& triangles, std::int64_t& lines)
{
    // These numbers must match what fillPrimitive emits for the same corners. Seven corners make 2
    // triangles, with one corner left over; a strip or fan of 5 makes 3 triangles; a line strip of
    // 5 makes 4 segments and a loop of 5 makes 5. A loop of 2 makes 2, the segment and its way
    // back.
    triangles = lines = 0;
    switch (mode) {
    case TINYGLTF_MODE_TRIANGLES: triangles = n / 3; break;
    case TINYGLTF_MODE_TRIANGLE_STRIP:
    case TINYGLTF_MODE_TRIANGLE_FAN: triangles = n >= 3 ? n - 2 : 0; break;
    case TINYGLTF_MODE_LINE: lines = n / 2; break;
    case TINYGLTF_MODE_LINE_STRIP: lines = n >= 2 ? n - 1 : 0; break;
    case TINYGLTF_MODE_LINE_LOOP: lines = n >= 2 ? n : 0; break;
    default: break;
    }
}

int attributeOf(const tinygltf::Primitive& p, const std::string& name)
{
    // Gives -1 for an absent attribute. A negative number in the document itself comes back as it
    // is, and callers treat both as absent.
    const auto found = p.attributes.find(name);
    return found == p.attributes.end() ? -1 : found->second;
}

// The first pass over the meshes: decides which primitives are drawn, checks the accessors that
// set their counts, and gives every shape its capacity. Nothing is written to a shape's arrays
// here, so a file that promises too much is turned away before the memory is asked for.
bool Reader::countMeshes(std::string& why)
{
    const tinygltf::Model& m = file_.model;
    meshes_.resize(m.meshes.size());
    for (std::size_t i = 0; i < m.meshes.size(); ++i) {
        const tinygltf::Mesh& mesh = m.meshes[i];
        MeshRecord& record = meshes_[i];
        // A primitive that leaves the loop early keeps -1 and is skipped by the later passes.
        record.firstVertex.assign(mesh.primitives.size(), -1);
        std::int64_t vertices = 0, normals = 0, texCoords = 0, colors = 0, triangles = 0, lines = 0;
        std::size_t targets = 0;
        for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
            const tinygltf::Primitive& primitive = mesh.primitives[p];
            const std::string where = "mesh " + std::to_string(i) + " primitive " + std::to_string(p);
            // A negative mode means the document gave none, and triangles are glTF's default.
            // fillPrimitive resolves it the same way, and the two must agree.
            const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
            if (!decodedDraco(primitive)) {
                if (!dracoReported_) log_.addError(2, "Draco-compressed mesh not decoded", where);
                dracoReported_ = true;
                // Left out before its accessors are looked at, because without the decoded data
                // they describe bytes that are not there.
                continue;
            }
            if (mode == TINYGLTF_MODE_POINTS) {
                if (!pointsReported_) log_.addError(3, "Points not drawn", where);
                pointsReported_ = true;
                continue;
            }
            // The modes run from points (0) to triangle fan (6), so anything above the fan is
            // unknown.
            if (mode > TINYGLTF_MODE_TRIANGLE_FAN) {
                why = where + " has an unknown mode " + std::to_string(mode);
                return false;
            }
            const int position = attributeOf(primitive, "POSITION");
            if (position < 0) continue;  // nothing to draw
            // The counts the arrays are reserved at must be what the
            // accessors' bytes hold.
            const std::int64_t n = accessors_->count(position);
            if (n < 0) {
                why = where + " names accessor " + std::to_string(position) + ", which does not exist";
                return false;
            }
            // A count is just a number in the document until this holds; a few bytes of JSON could
            // otherwise ask for billions of vertices.
            if (!accessors_->check(position, zeroLimit(), why)) return false;
            // Without indices each vertex is one corner. With them the index count decides, so a
            // cube of 24 vertices and 36 indices makes 12 triangles.
            std::int64_t corners = n;
            if (primitive.indices >= 0) {
                corners = accessors_->count(primitive.indices);
                if (corners < 0) {
                    why = where + " names index accessor " + std::to_string(primitive.indices) +
                          ", which does not exist";
                    return false;
                }
                if (!accessors_->check(primitive.indices, zeroLimit(), why)) return false;
            }
            std::int64_t t = 0, l = 0;
            primitiveCounts(mode, corners, t, l);
            // Where this primitive starts in the shared vertex array: with primitives of 4 and 10
            // vertices the second begins at 4. fillMeshes has to append them in the same order for
            // this to hold.
            record.firstVertex[p] = static_cast<int>(std::min<std::int64_t>(vertices, INT32_MAX));
            vertices += n;
            if (attributeOf(primitive, "NORMAL") >= 0) normals += n;
            // One coordinate for each vertex, even when both sets exist, because the material
            // reads a single set.
            if (attributeOf(primitive, "TEXCOORD_0") >= 0 || attributeOf(primitive, "TEXCOORD_1") >= 0) texCoords += n;
            if (attributeOf(primitive, "COLOR_0") >= 0) colors += n;
            triangles += t;
            lines += l;
            // Primitives may list different numbers of targets; the largest sets how many shapes
            // are made, and fillPrimitive uses the undisplaced base where a primitive has fewer.
            targets = std::max(targets, primitive.targets.size());
            // Tested after each primitive, so the sums stay small enough for the int that
            // firstVertex and record.vertices hold.
            if (vertices > INT32_MAX || triangles > MeshBuilder::kMaxTriangles || lines > INT32_MAX) {
                why = MeshBuilder::tooManyTriangles() + " in mesh " + std::to_string(i);
                return false;
            }
        }
        // No shape is made, and record.shape stays null.
        if (vertices == 0) continue;
        record.vertices = static_cast<int>(vertices);
        // What all the shapes reserve, morph targets included, stays in
        // proportion to the file.
        reserved_ += static_cast<std::int64_t>(targets + 1) * (vertices + 3 * triangles + 2 * lines);
        if (reserved_ > kReservePerByte * static_cast<std::int64_t>(fileSize_) + kReserveFree) {
            why = "mesh " + std::to_string(i) + ": the meshes ask for more than the file describes";
            return false;
        }
        // The base shape and one shape for each morph target, alike but for
        // their vertices and normals.
        for (std::size_t k = 0; k <= targets; ++k) {
            SceneShape* shape = model_.newShape();
            // The model has no room for more shapes. The base shape comes first in this loop, so
            // what is lost is targets before it is the mesh, and the weights below are sized by
            // the targets that were really made.
            if (!shape) break;
            shape->setId(mesh.name.empty() ? "mesh " + std::to_string(i) : mesh.name);
            shape->addVertexCapacity(vertices);
            shape->addNormalCapacity(normals);
            shape->addTexCoordCapacity(texCoords);
            shape->addColorCapacity(colors);
            shape->addTriangleCapacity(triangles);
            shape->addLineCapacity(lines);
            if (k == 0) record.shape = shape;
            else {
                record.targets.push_back(shape);
                record.targetShapes.push_back(shape);
            }
        }
        if (!record.targets.empty()) {
            // Weights missing from the mesh are 0, surplus ones are dropped, and one that is not
            // finite counts as 0.
            record.weights.assign(record.targets.size(), 0.0f);
            for (std::size_t w = 0; w < mesh.weights.size() && w < record.weights.size(); ++w)
                record.weights[w] = std::isfinite(mesh.weights[w]) ? static_cast<float>(mesh.weights[w]) : 0.0f;
        }
    }
    return true;
}

// The second pass. Each primitive goes to the base shape and then to every target shape in turn,
// so vertex or corner number k means the same in all of them; blending the targets depends on
// that.
bool Reader::fillMeshes(std::string& why)
{
    const tinygltf::Model& m = file_.model;
    for (std::size_t i = 0; i < meshes_.size(); ++i) {
        MeshRecord& record = meshes_[i];
        if (!record.shape) continue;
        for (std::size_t p = 0; p < m.meshes[i].primitives.size(); ++p) {
            if (record.firstVertex[p] < 0) continue;
            if (!fillPrimitive(static_cast<int>(i), static_cast<int>(p), *record.shape, -1, why)) return false;
            for (std::size_t t = 0; t < record.targets.size(); ++t)
                if (!fillPrimitive(static_cast<int>(i), static_cast<int>(p), *record.targetShapes[t],
                                   static_cast<int>(t), why))
                    return false;
        }
    }
    return true;
}

// Appends one primitive to a shape: the base when `target` is -1, otherwise the shape of that
// morph target with its displacements added in. Attributes are read into flat arrays and checked
// against the vertex count, then vertices are written, then corners. A false return refuses the
// whole document, so a partly filled shape does no harm.
bool Reader::fillPrimitive(int m, int p, SceneShape& shape, int target, std::string& why)
{
    const tinygltf::Primitive& primitive =
        file_.model.meshes[static_cast<std::size_t>(m)].primitives[static_cast<std::size_t>(p)];
    const std::string where = "mesh " + std::to_string(m) + " primitive " + std::to_string(p);
    const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
    const MaterialRecord& material =
        primitive.material >= 0 && static_cast<std::size_t>(primitive.material) < materials_.size()
            ? materials_[static_cast<std::size_t>(primitive.material)]
            : defaultMaterial_;
    // Logged for the base alone, or the same primitive would be reported again for each morph
    // target.
    if (primitive.material >= 0 && static_cast<std::size_t>(primitive.material) >= materials_.size() && target < 0)
        log_.addError(2, "Material not found", where);

    // The accessors' counts were checked against the shape's capacities:
    // what is read here must agree with them.
    const int position = attributeOf(primitive, "POSITION");
    const std::int64_t n = accessors_->count(position);
    // The same limit as check() had in countMeshes, so an accessor of zeros that passed there is
    // not refused here.
    const std::int64_t maxCount = zeroLimit();
    std::vector<float> positions, normals, texCoords, colors;
    if (!accessors_->readFloats(position, 3, positions, why, maxCount)) return false;
    // An absent attribute succeeds and leaves the array empty, which later code reads as "no such
    // attribute". A present one must match the positions one to one: for 4 vertices of width 3,
    // exactly 12 floats, or the loops below would read past its end.
    auto readMatching = [&](int accessor, int width, std::vector<float>& out, const char* what) {
        if (accessor < 0) return true;
        if (!accessors_->readFloats(accessor, width, out, why, maxCount)) return false;
        if (static_cast<std::int64_t>(out.size()) != n * width) {
            why = where + ": its " + what + " are not as many as its positions";
            return false;
        }
        return true;
    };
    const int normal = attributeOf(primitive, "NORMAL");
    // Depends on the material, since its map may use another set than 0. A primitive without that
    // set simply has no coordinates.
    const int texCoord = attributeOf(primitive, "TEXCOORD_" + std::to_string(material.texCoordSet));
    const int color = attributeOf(primitive, "COLOR_0");
    // Colours are read with three components, which drops the alpha of a four-component accessor.
    if (!readMatching(normal, 3, normals, "normals") || !readMatching(texCoord, 2, texCoords, "texture coordinates") ||
        !readMatching(color, 3, colors, "colours"))
        return false;
    if (target >= 0) {
        // A morph target: the base plus the target's displacements.
        const auto& displacements = primitive.targets;
        if (static_cast<std::size_t>(target) < displacements.size()) {
            auto add = [&](const char* attribute, std::vector<float>& values) {
                const auto found = displacements[static_cast<std::size_t>(target)].find(attribute);
                // Without normals in the base there is nothing to displace, so the target's normal
                // displacements are ignored.
                if (found == displacements[static_cast<std::size_t>(target)].end() || values.empty()) return true;
                std::vector<float> delta;
                if (!readMatching(found->second, 3, delta, "morph displacements")) return false;
                for (std::size_t k = 0; k < values.size(); ++k) values[k] += delta[k];
                return true;
            };
            if (!add("POSITION", positions) || !add("NORMAL", normals)) return false;
        }
    }
    // Checked after the displacements are added, because a finite base and a finite displacement
    // can still add up to infinity.
    for (float v : positions)
        if (!std::isfinite(v)) {
            why = where + " has a position that is not a number";
            return false;
        }

    // Taken before anything is appended. The four starts are separate because a primitive without
    // normals, coordinates or colours adds nothing to that array, and from then on the arrays
    // differ in length.
    const int first = shape.vertexCount();
    const int normalFirst = shape.normalCount();
    const int texFirst = shape.texCoordCount();
    const int colorFirst = shape.colorCount();
    for (std::int64_t v = 0; v < n; ++v) {
        const float* q = &positions[static_cast<std::size_t>(v) * 3];
        shape.addVertex(q[0], q[1], q[2]);
        if (!normals.empty()) {
            const float* k = &normals[static_cast<std::size_t>(v) * 3];
            const double s = SceneShape::kDocumentNormalScale;
            shape.addNormal(k[0] * s, k[1] * s, k[2] * s);
        }
        if (!texCoords.empty()) {
            double u = texCoords[static_cast<std::size_t>(v) * 2];
            double t = texCoords[static_cast<std::size_t>(v) * 2 + 1];
            // The transform works in glTF's uv space, so it has to come before v is turned over.
            material.uv.apply(u, t);
            // glTF's v runs down the picture; the scene's t runs up.
            shape.addTexCoord(u, 1.0 - t);
        }
        if (!colors.empty()) {
            const float* c = &colors[static_cast<std::size_t>(v) * 3];
            shape.addColor(c[0], c[1], c[2]);
        }
    }

    std::vector<std::uint32_t> indices;
    if (primitive.indices >= 0) {
        if (!accessors_->readIndices(primitive.indices, indices, why)) return false;
        // Checked once here, so the corner code below can index without tests and the cast to int
        // cannot overflow.
        for (std::uint32_t index : indices)
            if (static_cast<std::int64_t>(index) >= n) {
                why = where + ": index " + std::to_string(index) + " is past the " + std::to_string(n) +
                      " vertices of its accessor";
                return false;
            }
    } else {
        // Makes the numbers 0 to n - 1, so that indexed and plain primitives share the code below.
        indices.resize(static_cast<std::size_t>(n));
        for (std::int64_t v = 0; v < n; ++v) indices[static_cast<std::size_t>(v)] = static_cast<std::uint32_t>(v);
    }
    const std::size_t count = indices.size();
    // Turns a vertex number local to the primitive into one in the shape: with 24 vertices already
    // there, index 2 becomes 26. An absent attribute is marked as such, not given a number.
    auto corner = [&](std::uint32_t index) {
        const int i = static_cast<int>(index);
        shape.addCorner(first + i, normals.empty() ? SceneShape::kAbsent : normalFirst + i,
                        texCoords.empty() ? SceneShape::kAbsent : texFirst + i, material.entry,
                        colors.empty() ? SceneShape::kAbsent : colorFirst + i);
    };
    // Triangles, strips and fans have the higher mode numbers and lines the lower ones; points
    // never get here, as countMeshes leaves them out.
    if (mode >= TINYGLTF_MODE_TRIANGLES) {
        shape.beginRun(p, material.entry);
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            // One or two corners left at the end are dropped, in step with the n / 3 of
            // primitiveCounts. Writing k + 2 < count also avoids the wrap that count - 2 would
            // have for an empty list.
            for (std::size_t k = 0; k + 2 < count; k += 3) {
                corner(indices[k]);
                corner(indices[k + 1]);
                corner(indices[k + 2]);
            }
        } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            // Corners 0 1 2 3 give the triangles (0, 1, 2) and (1, 3, 2).
            for (std::size_t k = 0; k + 2 < count; ++k) {
                // Every second triangle turns round to keep the winding.
                const bool odd = k % 2 == 1;
                corner(indices[k]);
                corner(indices[odd ? k + 2 : k + 1]);
                corner(indices[odd ? k + 1 : k + 2]);
            }
        } else {
            // Every triangle shares the first corner: 0 1 2 3 gives (0, 1, 2) and (0, 2, 3).
            for (std::size_t k = 1; k + 1 < count; ++k) {
                corner(indices[0]);
                corner(indices[k]);
                corner(indices[k + 1]);
            }
        }
    } else {
        shape.beginLineRun(p, material.entry);
        // Segments take positions alone; normals, coordinates and colours of the primitive are not
        // linked to them.
        auto segment = [&](std::uint32_t a, std::uint32_t b) {
            shape.addLineSegment(first + static_cast<int>(a), first + static_cast<int>(b));
        };
        if (mode == TINYGLTF_MODE_LINE) {
            for (std::size_t k = 0; k + 1 < count; k += 2) segment(indices[k], indices[k + 1]);
        } else {
            for (std::size_t k = 0; k + 1 < count; ++k) segment(indices[k], indices[k + 1]);
            // Closes the loop. The test keeps count - 1 from wrapping when there are no corners
            // and agrees with primitiveCounts, which gives a loop of one corner no segment.
            if (mode == TINYGLTF_MODE_LINE_LOOP && count >= 2) segment(indices[count - 1], indices[0]);
        }
    }
    return true;
}

// The node's transform: its matrix, or translation * rotation * scale kept
// as three elements.
void Reader::placeNode(SceneNode& node, const tinygltf::Node& source)
{
    // A matrix of the wrong length, or with a number that is not finite, is ignored, and the node
    // is built from its three parts instead.
    if (source.matrix.size() == 16 && finiteAll(source.matrix)) {
        double rows[16];
        // glTF stores matrices by columns and setMatrix is given rows, so the array is transposed:
        // the x translation at 12 moves to rows[3].
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) rows[4 * r + c] = source.matrix[static_cast<std::size_t>(4 * c + r)];
        node.setMatrix(rows);
        NodeTransform element;
        element.kind = NodeTransform::Kind::Matrix;
        element.name = "matrix";
        std::copy(source.matrix.begin(), source.matrix.end(), element.matrix.begin());
        // A single element, where the other path adds three. readAnimations tells the two apart by
        // that number, since a node given by a matrix has no translation, rotation or scale to
        // drive.
        node.addTransformElement(element);
        return;
    }
    SceneMatrix local = identity();
    NodeTransform translate;
    translate.kind = NodeTransform::Kind::Translate;
    translate.name = "translation";
    translate.matrix = identity();
    if (source.translation.size() == 3 && finiteAll(source.translation)) {
        for (int k = 0; k < 3; ++k) {
            translate.values[static_cast<std::size_t>(k)] = source.translation[static_cast<std::size_t>(k)];
            // Elements 12 to 14 are the last column of a matrix stored by columns.
            translate.matrix[static_cast<std::size_t>(12 + k)] = source.translation[static_cast<std::size_t>(k)];
        }
    }
    NodeTransform rotate;
    rotate.kind = NodeTransform::Kind::Quaternion;
    rotate.name = "rotation";
    rotate.values = {0.0, 0.0, 0.0, 1.0};
    if (source.rotation.size() == 4 && finiteAll(source.rotation)) {
        const double x = source.rotation[0], y = source.rotation[1], z = source.rotation[2], w = source.rotation[3];
        const double length = std::sqrt(x * x + y * y + z * z + w * w);
        // Brought to length 1, so (0, 0, 2, 0) becomes (0, 0, 1, 0). A quaternion of length 0
        // cannot be, and the identity set above stays.
        if (length > 0.0 && std::isfinite(length)) rotate.values = {x / length, y / length, z / length, w / length};
    }
    rotate.matrix = elementMatrix(NodeTransform::Kind::Quaternion, rotate.values);
    NodeTransform scale;
    scale.kind = NodeTransform::Kind::Scale;
    scale.name = "scale";
    scale.matrix = identity();
    scale.values = {1.0, 1.0, 1.0, 0.0};
    if (source.scale.size() == 3 && finiteAll(source.scale)) {
        for (int k = 0; k < 3; ++k) {
            scale.values[static_cast<std::size_t>(k)] = source.scale[static_cast<std::size_t>(k)];
            scale.matrix[static_cast<std::size_t>(5 * k)] = source.scale[static_cast<std::size_t>(k)];
        }
    }
    // Scale acts first on a point, then rotation, then translation.
    local = multiplyMatrices(multiplyMatrices(translate.matrix, rotate.matrix), scale.matrix);
    double rows[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) rows[4 * r + c] = local[static_cast<std::size_t>(4 * c + r)];
    node.setMatrix(rows);
    // The order is fixed: readAnimations addresses translation, rotation and scale as elements 0,
    // 1 and 2. All three are added even when the document leaves them out, so that an animation
    // can drive them.
    node.addTransformElement(translate);
    node.addTransformElement(rotate);
    node.addTransformElement(scale);
}

// Builds the skin that binds one mesh to its joints; null with a reason when something does not
// fit. Callers must have checked both indices, and the nodes must all be placed, since joints are
// looked up in nodes_.
const SceneSkin* Reader::makeSkin(int skinIndex, int meshIndex, std::string& why)
{
    const tinygltf::Model& m = file_.model;
    const tinygltf::Skin& source = m.skins[static_cast<std::size_t>(skinIndex)];
    const MeshRecord& mesh = meshes_[static_cast<std::size_t>(meshIndex)];
    const std::string where = "skin " + std::to_string(skinIndex);
    // Built aside: the model takes only a skin that holds together.
    SceneSkin built;
    SceneSkin* skin = &built;
    for (int joint : source.joints) {
        // A joint outside the chosen scene has no node and so no pose to follow.
        if (joint < 0 || static_cast<std::size_t>(joint) >= nodes_.size() || !nodes_[static_cast<std::size_t>(joint)]) {
            why = where + " names joint node " + std::to_string(joint) + ", which is not in the scene";
            return nullptr;
        }
        skin->joints.push_back(nodes_[static_cast<std::size_t>(joint)]);
    }
    // Without an accessor for them, glTF takes the inverse bind matrices as identities.
    skin->inverseBindMatrices.assign(skin->joints.size(), identity());
    if (source.inverseBindMatrices >= 0) {
        std::vector<float> matrices;
        if (!accessors_->readFloats(source.inverseBindMatrices, 16, matrices, why)) return nullptr;
        if (matrices.size() < skin->joints.size() * 16) {
            why = where + " has fewer inverse bind matrices than joints";
            return nullptr;
        }
        // More matrices than joints are accepted and the rest ignored. Both sides keep a matrix by
        // columns, so the numbers are copied in order.
        for (std::size_t j = 0; j < skin->joints.size(); ++j)
            for (std::size_t k = 0; k < 16; ++k) skin->inverseBindMatrices[j][k] = matrices[j * 16 + k];
    }
    // One entry more than there are vertices: the influences of vertex v lie from vertexFirst[v]
    // up to vertexFirst[v + 1]. Vertices with 2, 0 and 3 influences give 0, 2, 2, 5.
    skin->vertexFirst.assign(static_cast<std::size_t>(mesh.vertices) + 1, 0);
    const tinygltf::Mesh& gltfMesh = m.meshes[static_cast<std::size_t>(meshIndex)];
    std::vector<std::vector<float>> joints(gltfMesh.primitives.size()), weights(gltfMesh.primitives.size());
    for (std::size_t p = 0; p < gltfMesh.primitives.size(); ++p) {
        if (mesh.firstVertex[p] < 0) continue;
        const tinygltf::Primitive& primitive = gltfMesh.primitives[p];
        const int j = attributeOf(primitive, "JOINTS_0"), w = attributeOf(primitive, "WEIGHTS_0");
        // A primitive with just one of the two attributes counts as unskinned; its vertices get no
        // influences.
        if (j < 0 || w < 0) continue;
        const std::int64_t n = accessors_->count(attributeOf(primitive, "POSITION"));
        if (!accessors_->readFloats(j, 4, joints[p], why) || !accessors_->readFloats(w, 4, weights[p], why))
            return nullptr;
        // Makes sure that the offsets computed from the vertex numbers below stay inside both
        // arrays.
        if (static_cast<std::int64_t>(joints[p].size()) != n * 4 || static_cast<std::int64_t>(weights[p].size()) != n * 4) {
            why = where + ": mesh " + std::to_string(meshIndex) + " has not one joint set for every vertex";
            return nullptr;
        }
    }
    // Influences vertex by vertex, in the shape's order.
    std::vector<int> owner(static_cast<std::size_t>(mesh.vertices), -1);
    for (std::size_t p = 0; p < gltfMesh.primitives.size(); ++p) {
        if (joints[p].empty()) continue;
        const std::size_t n = joints[p].size() / 4;
        for (std::size_t v = 0; v < n; ++v) owner[static_cast<std::size_t>(mesh.firstVertex[p]) + v] = static_cast<int>(p);
    }
    for (std::size_t v = 0; v < owner.size(); ++v) {
        skin->vertexFirst[v] = static_cast<std::int64_t>(skin->influences.size());
        const int p = owner[v];
        if (p < 0) continue;
        // Back to the primitive's own numbering: vertex 30 of a primitive that starts at 24 is
        // local vertex 6, whose four pairs begin at 24.
        const std::size_t local = v - static_cast<std::size_t>(mesh.firstVertex[static_cast<std::size_t>(p)]);
        for (int k = 0; k < 4; ++k) {
            const float weight = weights[static_cast<std::size_t>(p)][local * 4 + static_cast<std::size_t>(k)];
            const float joint = joints[static_cast<std::size_t>(p)][local * 4 + static_cast<std::size_t>(k)];
            // Drops zero and negative weights and those that are not a number. It comes before the
            // joint test, because an unused slot may hold any joint number.
            if (!(weight > 0.0f)) continue;
            if (!(joint >= 0.0f) || joint >= static_cast<float>(skin->joints.size())) {
                why = where + ": a vertex names joint " + std::to_string(static_cast<long long>(joint)) + " of " +
                      std::to_string(skin->joints.size());
                return nullptr;
            }
            skin->influences.push_back({static_cast<int>(joint), weight});
        }
    }
    // Closes the range of the last vertex.
    skin->vertexFirst[owner.size()] = static_cast<std::int64_t>(skin->influences.size());
    SceneSkin* kept = model_.newSkin();
    *kept = std::move(built);
    return kept;
}

// A skinned or morphed instance of the shape: a copy for the deformers to
// write, the work of posing it taken from the budget; false, with one entry
// for the document, when the budget has no room for it.
bool Reader::deforms(ShapeInstance& instance, const SceneShape& shape)
{
    const std::int64_t vertices = shape.vertexCount();
    // Estimates the work of one posing: 1000 vertices, 1800 triangles, 3000 influences and 2
    // targets come to 1000 + 1800 + 3000 + 2 * 1000 = 7800. The instance must already have its
    // skin and morph, or their share is missed.
    std::int64_t units = vertices + shape.cornerCount() / 3;
    if (instance.skin) units += static_cast<std::int64_t>(instance.skin->influences.size());
    if (instance.morph) units += static_cast<std::int64_t>(instance.morph->targets.size()) * vertices;
    if (!model_.takeDeformerWork(units)) {
        if (!deformerLimitReported_) log_.addError(2, "Deformer limit reached", path_);
        deformerLimitReported_ = true;
        return false;
    }
    instance.deformed = model_.newDeformedShape(shape);
    model_.addDeformer(instance, shape);
    return true;
}

// Each animation as a clip of its own (its name, or "animation N"), from
// time 0 to its last key, with a channel for each of its channels that
// drives a placed node's translation, rotation, scale or morph weights.
// Every channel is checked before any number is kept: its node and path,
// its sampler, the sampler's accessors (one time for each key, the values
// of each key, three times as many for a cubic spline's in-tangent, value
// and out-tangent), times that never go back and numbers that are all
// finite; one that fails records one entry and is left out. When the
// channels would keep more numbers than the work budget (or the file's
// size, when larger) allows, none is kept and one entry says so.
void Reader::readAnimations()
{
    using collada::AnimationLibrary;
    using Interpolation = SceneAnimationChannel::Interpolation;
    const tinygltf::Model& m = file_.model;
    if (m.animations.empty()) return;
    // What the first pass keeps of a channel that passed: where to find its sampler again, and the
    // target already resolved. The numbers are read in the second pass, after the total is known
    // to fit.
    struct Checked {
        int animation;
        int sampler;
        SceneAnimationChannel channel;  // its target and form, without keys
        bool cubic;
    };
    std::vector<Checked> accepted;
    std::int64_t kept = 0;
    for (std::size_t a = 0; a < m.animations.size(); ++a) {
        const tinygltf::Animation& animation = m.animations[a];
        for (std::size_t c = 0; c < animation.channels.size(); ++c) {
            const tinygltf::AnimationChannel& source = animation.channels[c];
            const std::string where = "animation " + std::to_string(a) + " channel " + std::to_string(c);
            SceneNode* node = source.target_node >= 0 && static_cast<std::size_t>(source.target_node) < nodes_.size()
                                  ? nodes_[static_cast<std::size_t>(source.target_node)]
                                  : nullptr;
            SceneAnimationChannel channel;
            const std::string& path = source.target_path;
            if (node && path == "weights") {
                channel.target = SceneAnimationChannel::Target::MorphWeight;
                channel.morph = morphs_[static_cast<std::size_t>(source.target_node)];
                // A node without a morph gives 0 and is reported below as a target that was not
                // found.
                channel.valuesPerKey = channel.morph ? static_cast<int>(channel.morph->targets.size()) : 0;
            } else if (node && node->transformElements().size() == 3) {
                // translation, rotation, scale as placeNode keeps them
                const int element = path == "translation" ? 0 : path == "rotation" ? 1 : path == "scale" ? 2 : -1;
                channel.node = node;
                channel.element = element;
                channel.valuesPerKey = element == 1 ? 4 : element >= 0 ? 3 : 0;
                channel.quaternion = element == 1;
            }
            if (channel.valuesPerKey <= 0) {
                log_.addError(2, AnimationLibrary::kTargetNotFound, where);
                continue;
            }
            const tinygltf::AnimationSampler* sampler =
                source.sampler >= 0 && static_cast<std::size_t>(source.sampler) < animation.samplers.size()
                    ? &animation.samplers[static_cast<std::size_t>(source.sampler)]
                    : nullptr;
            const std::string mode = sampler ? sampler->interpolation : std::string();
            const bool cubic = mode == "CUBICSPLINE";
            channel.interpolation = mode == "STEP" ? Interpolation::Step : cubic ? Interpolation::Hermite
                                                                                 : Interpolation::Linear;
            // Weights are scalars, one for each target a key; the others
            // one element of their width a key.
            const bool weights = channel.target == SceneAnimationChannel::Target::MorphWeight;
            // Weights come as separate scalars, so for 2 targets each key has 2 elements of width
            // 1; a rotation has 1 element of width 4. A cubic spline triples the number of
            // elements, not their width.
            const int width = weights ? 1 : channel.valuesPerKey;
            const std::int64_t perKey = (weights ? channel.valuesPerKey : 1) * (cubic ? 3 : 1);
            std::string why;
            const std::int64_t keys = sampler ? accessors_->count(sampler->input) : -1;
            const bool sound = sampler && (mode == "LINEAR" || mode == "STEP" || cubic) &&
                               accessors_->check(sampler->input, zeroLimit(), why) &&
                               accessors_->check(sampler->output, zeroLimit(), why) &&
                               accessors_->components(sampler->input) == 1 &&
                               accessors_->components(sampler->output) == width && keys > 0 &&
                               accessors_->count(sampler->output) == keys * perKey;
            if (!sound) {
                log_.addError(2, AnimationLibrary::kSamplerInvalid, where);
                continue;
            }
            // One time and its values for each key: 10 keys of a linear rotation count 10 * (1 +
            // 4) = 50, of a cubic one 10 * (1 + 12) = 130.
            kept += keys * (1 + perKey * width);
            accepted.push_back({static_cast<int>(a), source.sampler, std::move(channel), cubic});
        }
    }
    const std::int64_t budget = std::max(model_.instanceBudget(), static_cast<std::int64_t>(fileSize_));
    if (kept > budget) {
        log_.addError(2, AnimationLibrary::kLimitReached, path_);
        return;
    }

    // One for each animation, so that channels find theirs by the animation's number; those left
    // empty are dropped at the end.
    std::vector<SceneAnimationClip> clips(m.animations.size());
    for (Checked& checked : accepted) {
        const tinygltf::Animation& animation = m.animations[static_cast<std::size_t>(checked.animation)];
        const tinygltf::AnimationSampler& sampler = animation.samplers[static_cast<std::size_t>(checked.sampler)];
        SceneAnimationChannel& channel = checked.channel;
        std::vector<float> times, values;
        std::string why;
        const std::size_t width = static_cast<std::size_t>(channel.valuesPerKey);
        const bool read = accessors_->readFloats(sampler.input, 1, times, why, zeroLimit()) &&
                          accessors_->readFloats(sampler.output, channel.quaternion ? 4 : channel.morph ? 1 : 3,
                                                 values, why, zeroLimit());
        const std::size_t keys = times.size();
        const bool finite = std::all_of(times.begin(), times.end(), [](float t) { return std::isfinite(t); }) &&
                            std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
        // Finiteness is tested before the order, as times that are not numbers cannot be ordered.
        // Equal times pass, since they do not go back.
        if (!read || keys == 0 || !finite || !std::is_sorted(times.begin(), times.end()) ||
            values.size() != keys * width * (checked.cubic ? 3 : 1)) {
            log_.addError(2, AnimationLibrary::kSamplerInvalid,
                          "animation " + std::to_string(checked.animation) + " sampler " +
                              std::to_string(checked.sampler));
            continue;
        }
        channel.times.assign(times.begin(), times.end());
        if (!checked.cubic) {
            channel.values.assign(values.begin(), values.end());
        } else {
            // In-tangent, value and out-tangent of each key; the tangents
            // become slopes over the stretch they shape: an out-tangent
            // times the stretch after its key, an in-tangent the one before.
            channel.values.resize(keys * width);
            channel.inTangents.resize(keys * width);
            channel.outTangents.resize(keys * width);
            for (std::size_t k = 0; k < keys; ++k) {
                // With keys at 0, 0.5 and 2, the middle one has 0.5 before it and 1.5 after it, so
                // an in-tangent of 4 becomes 2. The first key has no stretch before it and the
                // last none after, which makes those tangents 0.
                const double before = k > 0 ? channel.times[k] - channel.times[k - 1] : 0.0;
                const double after = k + 1 < keys ? channel.times[k + 1] - channel.times[k] : 0.0;
                // Each key takes three blocks of `width` numbers. With a width of 3, key 2 starts
                // at 18, its value at 21 and its out-tangent at 24.
                const float* key = values.data() + 3 * k * width;
                for (std::size_t i = 0; i < width; ++i) {
                    channel.inTangents[k * width + i] = before * key[i];
                    channel.values[k * width + i] = key[width + i];
                    channel.outTangents[k * width + i] = after * key[2 * width + i];
                }
            }
        }
        SceneAnimationClip& clip = clips[static_cast<std::size_t>(checked.animation)];
        clip.start = std::min(clip.start, channel.times.front());
        clip.end = std::max(clip.end, channel.times.back());
        // The number the channel is about to get, so it has to be taken before the channel is
        // added.
        clip.channels.push_back(static_cast<int>(model_.animationChannels().size()));
        model_.addAnimationChannel(std::move(channel));
    }
    for (std::size_t a = 0; a < clips.size(); ++a) {
        if (clips[a].channels.empty()) continue;
        // The fallback name uses the animation's number in the document, so it does not shift when
        // an earlier animation was left out.
        clips[a].name = m.animations[a].name.empty() ? "animation " + std::to_string(a) : m.animations[a].name;
        model_.addAnimationClip(std::move(clips[a]));
    }
}

// Places the nodes first and binds skinned, morphed and plain meshes afterwards, since a skin may
// name joints that come later in the tree than the mesh.
bool Reader::readNodes(std::string& why)
{
    const tinygltf::Model& m = file_.model;
    nodes_.assign(m.nodes.size(), nullptr);
    morphs_.assign(m.nodes.size(), nullptr);
    std::vector<int> roots;
    if (!m.scenes.empty()) {
        // A default scene that is absent or out of range gives way to the first one.
        const int scene = m.defaultScene >= 0 && static_cast<std::size_t>(m.defaultScene) < m.scenes.size()
                              ? m.defaultScene
                              : 0;
        roots = m.scenes[static_cast<std::size_t>(scene)].nodes;
    } else {
        // Without a scene, every node that is nobody's child.
        std::vector<bool> child(m.nodes.size(), false);
        for (const tinygltf::Node& node : m.nodes)
            for (int c : node.children)
                if (c >= 0 && static_cast<std::size_t>(c) < child.size()) child[static_cast<std::size_t>(c)] = true;
        // Nodes that form a closed cycle are all somebody's child, so none of them becomes a root
        // and they are not placed.
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            if (!child[i]) roots.push_back(static_cast<int>(i));
    }
    bool cycleReported = false, depthReported = false;
    std::vector<std::unique_ptr<SceneNode>> placedRoots;
    // Nodes with a skinned or morphed mesh, bound once every node exists.
    std::vector<std::pair<SceneNode*, int>> meshNodes;
    auto make = [&](int index) -> std::unique_ptr<SceneNode> {
        const tinygltf::Node& source = m.nodes[static_cast<std::size_t>(index)];
        auto node = std::make_unique<SceneNode>(source.name.empty() ? "node " + std::to_string(index) : source.name, log_);
        placeNode(*node, source);
        // Entered before the children are visited, so a node that names itself or an ancestor as
        // its child is found to be placed already.
        nodes_[static_cast<std::size_t>(index)] = node.get();
        if (source.mesh >= 0) {
            if (static_cast<std::size_t>(source.mesh) >= meshes_.size()) log_.addError(2, "Mesh not found", node->name());
            else meshNodes.push_back({node.get(), index});
        }
        if (source.camera >= 0) {
            if (static_cast<std::size_t>(source.camera) >= m.cameras.size()) {
                log_.addError(2, "Camera not found", node->name());
            } else {
                const tinygltf::Camera& c = m.cameras[static_cast<std::size_t>(source.camera)];
                SceneCamera camera;
                camera.name = c.name;
                if (c.type == "orthographic") {
                    camera.perspective = false;
                    // Values that are not finite or not positive are skipped one by one, and the
                    // scene camera's defaults stand in their place.
                    if (std::isfinite(c.orthographic.ymag) && c.orthographic.ymag > 0) camera.magnifyY = c.orthographic.ymag;
                    if (std::isfinite(c.orthographic.znear)) camera.nearPlane = c.orthographic.znear;
                    if (std::isfinite(c.orthographic.zfar) && c.orthographic.zfar > 0) camera.farPlane = c.orthographic.zfar;
                } else {
                    // glTF gives the angle in radians and the scene takes degrees: 0.7854 becomes
                    // about 45. Angles of 0 or of 180 and more cannot make a perspective view.
                    const double fov = c.perspective.yfov * 180.0 / M_PI;
                    if (std::isfinite(fov) && fov > 0 && fov < 180) camera.fieldOfViewY = fov;
                    if (std::isfinite(c.perspective.aspectRatio) && c.perspective.aspectRatio > 0)
                        camera.aspect = c.perspective.aspectRatio;
                    if (std::isfinite(c.perspective.znear) && c.perspective.znear > 0) camera.nearPlane = c.perspective.znear;
                    if (std::isfinite(c.perspective.zfar) && c.perspective.zfar > 0) camera.farPlane = c.perspective.zfar;
                }
                node->attachments().cameras.push_back(camera);
            }
        }
        return node;
    };
    // Each node is placed once: a node reached again (a second parent, or a
    // cycle) is left out there, with one entry.
    for (int root : roots) {
        if (root < 0 || static_cast<std::size_t>(root) >= m.nodes.size()) {
            log_.addError(2, "Node not found", std::to_string(root));
            continue;
        }
        // The root was already placed, as another root's child or by being listed twice.
        if (nodes_[static_cast<std::size_t>(root)]) continue;
        std::unique_ptr<SceneNode> top = make(root);
        struct Open {
            SceneNode* node;
            int index;
            std::size_t next;
            int depth;
        };
        // The walk goes depth first with its own stack, where `next` remembers which child comes
        // next for each open node.
        std::vector<Open> stack{{top.get(), root, 0, 1}};
        while (!stack.empty()) {
            Open& open = stack.back();
            const std::vector<int>& children = m.nodes[static_cast<std::size_t>(open.index)].children;
            if (open.next >= children.size()) {
                stack.pop_back();
                continue;
            }
            // Advanced before any test, so that every `continue` below moves on to the next child
            // and the loop ends.
            const int c = children[open.next++];
            if (c < 0 || static_cast<std::size_t>(c) >= m.nodes.size()) {
                log_.addError(2, "Node not found", std::to_string(c));
                continue;
            }
            if (nodes_[static_cast<std::size_t>(c)]) {
                if (!cycleReported) log_.addError(2, "Node placed twice or in a cycle, left out", open.node->name());
                cycleReported = true;
                continue;
            }
            if (open.depth >= kMaxDepth) {
                if (!depthReported) log_.addError(2, "Node hierarchy too deep, deeper nodes left out", open.node->name());
                depthReported = true;
                continue;
            }
            std::unique_ptr<SceneNode> child = make(c);
            SceneNode* raw = child.get();
            const int depth = open.depth + 1;
            // Parent and depth are copied, as `open` refers into the stack and is no longer valid
            // once push_back makes it grow.
            SceneNode* parent = open.node;
            if (!parent->addChild(child)) {
                nodes_[static_cast<std::size_t>(c)] = nullptr;
                continue;
            }
            stack.push_back({raw, c, 0, depth});
        }
        placedRoots.push_back(std::move(top));
    }
    // Meshes, with their skins and morphs, once every joint node exists.
    for (const auto& [node, index] : meshNodes) {
        const tinygltf::Node& source = m.nodes[static_cast<std::size_t>(index)];
        const MeshRecord& mesh = meshes_[static_cast<std::size_t>(source.mesh)];
        if (!mesh.shape) continue;
        // Stays null for a mesh without skin or targets, whose nodes then share the one shape
        // without a copy.
        ShapeInstance* instance = nullptr;
        if (source.skin >= 0) {
            if (static_cast<std::size_t>(source.skin) >= m.skins.size()) {
                log_.addError(2, "Skin not found", node->name());
            } else {
                // A skin that does not hold together is left out: the mesh
                // is drawn as it is.
                std::string skinWhy;
                const SceneSkin* skin = makeSkin(source.skin, source.mesh, skinWhy);
                if (!skin) {
                    // A long reason is cut to 200 characters for the log.
                    log_.addError(2, "Skin left out: " + skinWhy.substr(0, 200), node->name());
                } else {
                    instance = model_.newShapeInstance();
                    instance->skin = skin;
                }
            }
        }
        if (!mesh.targets.empty()) {
            SceneMorph* morph = model_.newMorph();
            morph->method = SceneMorph::Method::Normalized;  // its targets are made whole
            morph->weightsId = node->name();
            morph->targets = mesh.targets;
            morph->weights = mesh.weights;
            // Weights given on the node replace the mesh's own one by one; where the node gives
            // fewer, the mesh's remain.
            for (std::size_t w = 0; w < source.weights.size() && w < morph->weights.size(); ++w)
                if (std::isfinite(source.weights[w])) morph->weights[w] = static_cast<float>(source.weights[w]);
            // With a skin as well, both go on the same instance and are posed together.
            if (!instance) instance = model_.newShapeInstance();
            instance->morph = morph;
            // Lets readAnimations find the morph by the number of the node that a "weights"
            // channel names.
            morphs_[static_cast<std::size_t>(index)] = morph;
        }
        if (instance && !deforms(*instance, *mesh.shape)) {
            // Drawn as the mesh is.
            instance->skin = nullptr;
            instance->morph = nullptr;
            morphs_[static_cast<std::size_t>(index)] = nullptr;
        }
        // The deformed copy when there is one, otherwise the shared shape.
        node->addShape(instance && instance->deformed ? instance->deformed : mesh.shape, instance);
    }
    for (auto& root : placedRoots)
        if (!model_.addRootNode(root)) break;
    return true;
}

}  // namespace

LoadOutcome readGltf(const std::string& path, SceneModel& model, ErrorLog& log, DocumentImages* images)
{
    Reader reader(path, model, log, images);
    LoadOutcome outcome = reader.run();
    // A load that stopped part way leaves materials, shapes or nodes behind, so the model is
    // emptied before the caller gets it back.
    if (!outcome.isLoaded()) model.reset();
    return outcome;
}

LoadOutcome readGltfScene(const std::string& path, SceneModel& model, ErrorLog& log)
{
    // Without an image store no picture is loaded, and materials keep their plain colours;
    // geometry, nodes and animations are read as usual.
    return readGltf(path, model, log, nullptr);
}
