/*
 * Turns a model file into the viewer's own scene, leaving the parsing to assimp. readWithAssimp
 * empties and names the model, has an importer read and triangulate the file, and hands the
 * aiScene to readAssimpScene, which works in passes: check the limits, add the materials, declare
 * each shape's capacities, allocate, fill, and build the node tree. Two tables tie the passes
 * together, from assimp's material index to a material entry and from its mesh index to a shape or
 * null. What the scene can do without goes to the log; a broken limit, a bad index or a non-finite
 * position refuses the file.
 */
#include "assimp/AssimpReader.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>

#include "base/ErrorLog.h"
#include "base/LoadFailure.h"
#include "scene/MeshBuilder.h"
#include "scene/SceneModel.h"

namespace {

std::string lowerCase(std::string text)
{
    // The cast to unsigned char is needed: tolower is undefined for the negative values a plain
    // char can hold, as in names with UTF-8 bytes.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Formats with a reader of their own here, whatever assimp also reads.
bool ownReaderTakes(const std::string& extension)
{
    // Compared exactly, so the caller passes the ending in lower case and with its dot, as
    // assimpExtensions does.
    static const char* const kOwn[] = {".dae", ".obj", ".stl", ".ply", ".off", ".gltf", ".glb", ".scr", ".pdms"};
    for (const char* own : kOwn)
        if (extension == own) return true;
    return false;
}

bool fileOpens(const std::string& path)
{
    // A trial open, closed again at once; a file that exists but may not be read counts as one
    // that does not open.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // "models/a.fbx" gives "models" and "a.fbx" gives "."; for "/a.fbx" the slash itself is kept,
    // giving "/".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// assimp's message on one line, without the blanks it may end with.
std::string oneLine(std::string text)
{
    // Line breaks and tabs become blanks before the end is trimmed, so a final newline goes too. A
    // message of nothing but blanks ends up empty, and readWithAssimp then puts its own reason in.
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.size() > ErrorLog::kMaxText) text.resize(ErrorLog::kMaxText);
    return text;
}

// The texture a material names, as a path beside the file: the path as
// written when it leads to a file from the model's folder, else its last
// part (exporters often keep the folder the picture had on their machine).
std::string texturePath(const std::string& folder, std::string written)
{
    // Backslashes are turned first, so that the search for the last part also works on Windows
    // paths: "C:\tex\wood.png" becomes "C:/tex/wood.png", does not open under the model's folder,
    // and ends as "wood.png".
    std::replace(written.begin(), written.end(), '\\', '/');
    static const std::string kScheme = "file://";
    if (written.compare(0, kScheme.size(), kScheme) == 0) written.erase(0, kScheme.size());
    // The result is relative to the model's folder, so an absolute path is not tried even where it
    // exists: "/pics/wood.png" goes on as "wood.png", while "maps/wood.png" stays whole if it
    // opens.
    if (!written.empty() && written[0] != '/' && fileOpens(folder + "/" + written)) return written;
    const std::size_t slash = written.find_last_of('/');
    return slash == std::string::npos ? written : written.substr(slash + 1);
}

float unitColor(ai_real value)
{
    // Tested before the clamp, because a NaN would pass through max and min unchanged. An infinite
    // value gives 0 as well, not 1; of the finite ones, 1.7 gives 1 and -0.2 gives 0.
    if (!std::isfinite(value)) return 0.0f;
    return static_cast<float>(std::min<ai_real>(std::max<ai_real>(value, 0), 1));
}

// For normals and texture coordinates, where a bad number is replaced and the file still loads;
// fillShape refuses the file for a bad position.
double finiteOrZero(ai_real value) { return std::isfinite(value) ? static_cast<double>(value) : 0.0; }

// The scene's material entries, one for each of assimp's materials; the
// entry of each of them (0 for one the table had no room for).
std::vector<int> readMaterials(const aiScene& scene, SceneModel& model, ErrorLog& log, const std::string& path)
{
    const std::string folder = folderOf(path);
    std::vector<int> entries(scene.mNumMaterials, 0);
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
        const aiMaterial* material = scene.mMaterials ? scene.mMaterials[i] : nullptr;
        SceneMaterial entry;
        // The grey stands unless the material gives a diffuse colour. A null material also gets an
        // entry, grey and named by its number.
        entry.red = entry.green = entry.blue = MeshBuilder::kDefaultGrey;
        if (material) {
            aiString name;
            if (material->Get(AI_MATKEY_NAME, name) == AI_SUCCESS) entry.name = name.C_Str();
            aiColor4D diffuse;
            if (material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS) {
                entry.red = unitColor(diffuse.r);
                entry.green = unitColor(diffuse.g);
                entry.blue = unitColor(diffuse.b);
            }
            int twoSided = 0;
            if (material->Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS) entry.twoSided = twoSided != 0;
            aiString texture;
            if (material->GetTextureCount(aiTextureType_DIFFUSE) > 0 &&
                material->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS && texture.length > 0) {
                // A leading '*' is assimp's way to name an embedded texture by its index, such as
                // "*0". It is tested on its own so that such a name is not taken for a file when
                // GetEmbeddedTexture finds nothing.
                if (scene.GetEmbeddedTexture(texture.C_Str()) || texture.C_Str()[0] == '*')
                    log.addError(3, "Embedded texture not read", entry.name.empty() ? path : entry.name);
                else
                    entry.textureName = texturePath(folder, texture.C_Str());
            }
        }
        // Taken before the made-up name goes in, so that a message about a nameless third material
        // gives the file's path and not "material 3".
        const std::string logName = entry.name.empty() ? path : entry.name;
        if (entry.name.empty()) entry.name = "material " + std::to_string(i + 1);
        if (model.addMaterial(entry, logName)) entries[i] = model.materialCount() - 1;
    }
    // Shapes fall back on entry 0 when their material has no entry of its own, so the table must
    // not stay empty.
    if (model.materialCount() == 0) {
        SceneMaterial grey;
        grey.name = "default";
        grey.red = grey.green = grey.blue = MeshBuilder::kDefaultGrey;
        model.addMaterial(grey, "default");
    }
    return entries;
}

struct MeshCounts {
    std::int64_t triangles = 0;
    std::int64_t lines = 0;
};

// The triangle limit, the capacities and the runs in fillShape all go by this count, so they agree
// on what is a triangle (three indices) and a line (two). Faces of any other size are not counted:
// ten faces of three indices and four of one give 10 and 0.
MeshCounts countFaces(const aiMesh& mesh)
{
    MeshCounts counts;
    if (!mesh.mFaces) return counts;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        if (mesh.mFaces[f].mNumIndices == 3) ++counts.triangles;
        if (mesh.mFaces[f].mNumIndices == 2) ++counts.lines;
    }
    return counts;
}

std::string meshName(const aiMesh& mesh, unsigned index)
{
    return mesh.mName.length > 0 ? std::string(mesh.mName.C_Str()) : "mesh " + std::to_string(index + 1);
}

// Fills the shape from the mesh, whose capacities were set from it; a
// refusal when a face names a vertex the mesh does not have or a position
// is no finite number.
LoadOutcome fillShape(const aiMesh& mesh, unsigned index, int material, SceneShape& shape)
{
    const unsigned vertices = mesh.mNumVertices;
    const double s = SceneShape::kDocumentNormalScale;
    const aiVector3D* uv = mesh.mTextureCoords[0];
    const aiColor4D* colors = mesh.mColors[0];
    // Each array the mesh has gets one element per vertex, in step, so that one index means the
    // same vertex in all of them. The corners added below depend on that.
    for (unsigned v = 0; v < vertices; ++v) {
        const aiVector3D& p = mesh.mVertices[v];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return LoadOutcome::refused(meshName(mesh, index) + ": vertex " + std::to_string(v) +
                                        " is not a finite position");
        shape.addVertex(p.x, p.y, p.z);
        if (mesh.mNormals) {
            const aiVector3D& n = mesh.mNormals[v];
            shape.addNormal(finiteOrZero(n.x) * s, finiteOrZero(n.y) * s, finiteOrZero(n.z) * s);
        }
        if (uv) shape.addTexCoord(finiteOrZero(uv[v].x), finiteOrZero(uv[v].y));
        if (colors) shape.addColor(unitColor(colors[v].r), unitColor(colors[v].g), unitColor(colors[v].b));
    }
    const MeshCounts counts = countFaces(mesh);
    // A mesh has a single material, so one run of each kind covers it; a run is begun only when
    // faces of its kind exist.
    if (counts.triangles > 0) shape.beginRun(0, material);
    if (counts.lines > 0) shape.beginLineRun(0, material);
    for (unsigned f = 0; mesh.mFaces && f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3 && face.mNumIndices != 2) continue;
        if (!face.mIndices) continue;
        // All indices of a face are checked before any of it is added, so no part of a triangle
        // goes in. With 4 vertices the indices 0 to 3 pass and 4 refuses the file. readAssimpScene
        // has kept the vertex count within INT_MAX, so the casts to int below cannot overflow.
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            if (face.mIndices[k] >= vertices)
                return LoadOutcome::refused(meshName(mesh, index) + ": face " + std::to_string(f + 1) +
                                            " names vertex " + std::to_string(face.mIndices[k]) + " of " +
                                            std::to_string(vertices));
        if (face.mNumIndices == 2) {
            shape.addLineSegment(static_cast<int>(face.mIndices[0]), static_cast<int>(face.mIndices[1]));
            continue;
        }
        for (unsigned k = 0; k < 3; ++k) {
            const int i = static_cast<int>(face.mIndices[k]);
            // The conditions are those under which the arrays were filled above, so an index is
            // given only where an element exists for it.
            shape.addCorner(i, mesh.mNormals ? i : SceneShape::kAbsent, uv ? i : SceneShape::kAbsent, material,
                            colors ? i : SceneShape::kAbsent);
        }
    }
    return LoadOutcome::loaded(counts.triangles);
}

// The node tree under the root, walked without recursion; each node visited
// once however assimp links them.
std::unique_ptr<SceneNode> readNodes(const aiScene& scene, const std::vector<SceneShape*>& shapes, ErrorLog& log)
{
    // Must not be null; readAssimpScene has refused a scene without a root before this.
    const aiNode* top = scene.mRootNode;
    auto root = std::make_unique<SceneNode>(top->mName.C_Str(), log);
    std::vector<std::pair<const aiNode*, SceneNode*>> open{{top, root.get()}};
    // Holds the root from the start, so a link back to it is dropped like any other repeat. A node
    // linked from two parents stays under the one that is reached first.
    std::unordered_set<const aiNode*> seen{top};
    while (!open.empty()) {
        // Copied, not bound by reference, because pop_back destroys the element.
        const auto [from, to] = open.back();
        open.pop_back();
        const aiMatrix4x4& m = from->mTransformation;
        // Row by row, with the translation in the last column: a4, b4 and c4 land at 3, 7 and 11.
        const double rows[16] = {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
                                 m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
        to->setMatrix(rows);
        for (unsigned i = 0; from->mMeshes && i < from->mNumMeshes; ++i) {
            const unsigned mesh = from->mMeshes[i];
            // An index out of range, or a mesh that got no shape, is passed over and the node
            // stays for its children. Nodes that name the same mesh share its shape.
            if (mesh < shapes.size() && shapes[mesh]) to->addShape(shapes[mesh]);
        }
        for (unsigned i = 0; from->mChildren && i < from->mNumChildren; ++i) {
            const aiNode* child = from->mChildren[i];
            if (!child || !seen.insert(child).second) continue;
            auto node = std::make_unique<SceneNode>(child->mName.C_Str(), log);
            // Kept as a plain pointer because addChild may take the node over and leave `node`
            // empty. A child that is not accepted is not pushed, so its whole subtree is left out.
            // Siblings are added in assimp's order, although the stack visits the last one first.
            SceneNode* made = node.get();
            if (to->addChild(node)) open.emplace_back(child, made);
        }
    }
    return root;
}

}  // namespace

LoadOutcome readAssimpScene(const aiScene& scene, const std::string& path, SceneModel& model, ErrorLog& log)
{
    if (!scene.mRootNode) return LoadOutcome::refused("cannot be read: the file holds no scene");
    std::int64_t triangles = 0;
    // The limits are checked before anything is added to the model, so an oversized scene is
    // refused without building any of it. The total runs over all meshes and the loop stops at the
    // first that exceeds it.
    for (unsigned i = 0; scene.mMeshes && i < scene.mNumMeshes; ++i) {
        const aiMesh* mesh = scene.mMeshes[i];
        if (!mesh) continue;
        if (mesh->mNumVertices > static_cast<unsigned>(INT_MAX))
            return LoadOutcome::refused("more than " + std::to_string(INT_MAX) + " vertices");
        triangles += countFaces(*mesh).triangles;
        if (triangles > MeshBuilder::kMaxTriangles) return LoadOutcome::refused(MeshBuilder::tooManyTriangles());
    }

    const std::vector<int> materials = readMaterials(scene, model, log, path);
    // Keeps assimp's mesh numbering, with null for a mesh without a shape, because readNodes looks
    // shapes up by mesh index; closing the gaps would attach the wrong ones. With no mesh array
    // the size is 0, which keeps the loops below from touching mMeshes.
    std::vector<SceneShape*> shapes(scene.mMeshes ? scene.mNumMeshes : 0, nullptr);
    bool pointsSkipped = false;
    for (unsigned i = 0; i < shapes.size(); ++i) {
        const aiMesh* mesh = scene.mMeshes[i];
        if (!mesh || !mesh->mVertices) continue;
        const MeshCounts counts = countFaces(*mesh);
        if (counts.triangles == 0 && counts.lines == 0) {
            // Noted once for the file, however many meshes it concerns. A mesh with no faces at
            // all is passed over without a message.
            pointsSkipped = pointsSkipped || mesh->mNumFaces > 0;
            continue;
        }
        SceneShape* shape = model.newShape();
        // The remaining meshes keep their null, and the scene loads without them.
        if (!shape) break;  // the model's shape limit, recorded once
        shape->setId(meshName(*mesh, i));
        // All capacities have to be declared before allocateShapes, hence one loop to declare and
        // a second to fill. Each is declared under the same condition as fillShape adds that
        // datum; a change to one needs the same change in the other.
        shape->addVertexCapacity(mesh->mNumVertices);
        if (mesh->mNormals) shape->addNormalCapacity(mesh->mNumVertices);
        if (mesh->mTextureCoords[0]) shape->addTexCoordCapacity(mesh->mNumVertices);
        if (mesh->mColors[0]) shape->addColorCapacity(mesh->mNumVertices);
        shape->addTriangleCapacity(counts.triangles);
        shape->addLineCapacity(counts.lines);
        shapes[i] = shape;
    }
    model.allocateShapes();
    for (unsigned i = 0; i < shapes.size(); ++i) {
        if (!shapes[i]) continue;
        const aiMesh& mesh = *scene.mMeshes[i];
        const unsigned slot = mesh.mMaterialIndex;
        // A material index beyond the table falls back on entry 0, which readMaterials has seen
        // to.
        const int material = slot < materials.size() ? materials[slot] : 0;
        const LoadOutcome filled = fillShape(mesh, i, material, *shapes[i]);
        // The model keeps what was added so far; emptying it is left to the caller, as
        // readWithAssimp does.
        if (!filled.isLoaded()) return filled;
        // Taken from the corners that went in, not from countFaces, which also counts a face
        // without an index array that fillShape passes over.
        model.addTriangles(shapes[i]->cornerCount() / 3);
        model.addLines(shapes[i]->lineCount());
    }
    if (pointsSkipped) log.addError(3, "Point primitives skipped", path);

    std::unique_ptr<SceneNode> root = readNodes(scene, shapes, log);
    model.setYUp(true);
    model.addRootNode(root);
    model.checkShapeIndices();
    model.resolveInstances();
    // An entry in the log, not a refusal: a drawing made of lines alone still loads, with 0
    // triangles.
    if (model.totalTriangles() == 0) log.addError(2, "No triangles found", path);
    return LoadOutcome::loaded(model.totalTriangles());
}

const std::vector<std::string>& assimpExtensions()
{
    // Built at the first call and kept, so that assimp is asked once and the returned reference
    // stays valid.
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> list;
        std::string all;
        Assimp::Importer().GetExtensionList(all);
        std::size_t start = 0;
        // The list has the form "*.3ds;*.ac". After the last pattern end is the size and start one
        // more, which ends the loop. An empty list makes one round, whose empty pattern the size
        // test drops.
        while (start <= all.size()) {
            std::size_t end = all.find(';', start);
            if (end == std::string::npos) end = all.size();
            std::string pattern = lowerCase(all.substr(start, end - start));
            if (pattern.compare(0, 1, "*") == 0) pattern.erase(0, 1);
            // The dot is required because assimpReads compares endings: a bare "fbx" would also
            // match a file named "notfbx".
            if (pattern.size() > 1 && pattern[0] == '.' && !ownReaderTakes(pattern) &&
                std::find(list.begin(), list.end(), pattern) == list.end())
                list.push_back(pattern);
            start = end + 1;
        }
        return list;
    }();
    return extensions;
}

bool assimpReads(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // The whole ending is compared, not just the part after the last dot, so that one with two
    // dots such as ".mesh.xml" can match.
    const std::string name = lowerCase(slash == std::string::npos ? path : path.substr(slash + 1));
    for (const std::string& extension : assimpExtensions())
        if (name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            return true;
    return false;
}

LoadOutcome readWithAssimp(const std::string& path, SceneModel& model, ErrorLog& log)
{
    // Done before the first check, so that even a file that does not open leaves nothing of the
    // previous model.
    model.reset();
    model.setName(path);
    if (!fileOpens(path)) return LoadOutcome::failed(kCannotOpenReason);

    // Triangulated, the vertices alike in every datum joined, checked (every
    // index within its array), and each mesh of one kind of primitive.
    // assimp reads local files only, through its default file system.
    const unsigned steps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                           aiProcess_ValidateDataStructure | aiProcess_SortByPType;
    // Owns the scene and frees it when destroyed, so it stands outside the try block and lives
    // until readAssimpScene is done with the scene.
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
    std::string reason;
    try {
        scene = importer.ReadFile(path, steps);
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the file, so it goes on to the caller and does
        // not become a refusal.
        throw;
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = "the importer failed";
    }
    // Only when nothing was thrown; the text of an exception is kept as the reason.
    if (!scene && reason.empty()) reason = importer.GetErrorString();
    if (!scene || !scene->mRootNode) {
        reason = oneLine(reason);
        if (reason.empty()) reason = "the file holds no scene";
        return LoadOutcome::refused("cannot be read: " + reason);
    }
    LoadOutcome outcome = readAssimpScene(*scene, path, model, log);
    // A refusal can come halfway through the shapes, with materials and some geometry already
    // added.
    if (!outcome.isLoaded()) model.reset();
    return outcome;
}
