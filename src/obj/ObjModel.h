// The in-memory Wavefront OBJ model shared by both OBJ readers, the normal
// computation, the drawing and the renderer's model slots, with the small
// glm helpers around it (groups, materials, the model's directory, freeing)
// and the MTL material library reader.
//
// The model is a plain structure; every function is a free function taking
// the model first. Arrays of the format are 1-based: entry 0 of vertices,
// normals, texCoords and facetNormals exists but is not used. Each count
// excludes that entry, so e.g. vertices.size() == (vertexCount + 1) * 3.
// An absent array (no texture coordinates in the file) is an empty vector.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/GlBuffers.h"
#include "base/ShortText.h"
#include "base/ZeroedArray.h"
#include "visibility/Octree.h"

using ZeroedFloats = ZeroedVector<float>;

// One triangle; all indices are 1-based into the model's arrays and corner k
// uses entry k of each triple. An index a face format does not give is 0.
struct ObjTriangle {
    std::int32_t vertexIndices[3] = {0, 0, 0};
    std::int32_t normalIndices[3] = {0, 0, 0};
    std::int32_t texCoordIndices[3] = {0, 0, 0};
    std::int32_t facetNormalIndex = 0;
};

// A model's smooth, coloured drawing as vertex arrays, made once at load.
// Each group (in list order) has its own run of vertices, one per normal
// index its triangles use (each normal the normal computation makes belongs
// to the corners of one vertex), so that a draw of one group hands GL only
// the vertices it uses; its indices count from the start of its run.
struct ObjDrawArrays {
    bool ready = false;
    ZeroedFloats positions;  // x, y, z per vertex
    ZeroedFloats normals;    // per vertex
    ZeroedVector<std::uint32_t> indices;
    // The triangles drawn with one colour: all groups of one material, or
    // a single group. Indices count from the run's first vertex.
    struct Run {
        std::uint32_t material;  // the colour's material; none when beyond the list
        std::size_t vertexStart;
        std::size_t indexEnd;  // end of the run's indices
    };
    std::vector<Run> runs;
    // The material of the group drawn last, whose colour stays current.
    std::uint32_t lastMaterial = 0;
};

// Colours are RGBA; shininess is on OpenGL's 0..128 scale.
struct ObjMaterial {
    ShortText name;
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 65.0f;
    // The file of the material's colour map (map_Kd), as a path to open: the
    // name as written, with "\\" turned into "/", after the directory of the
    // MTL file unless it is absolute. Empty when the material has none.
    ShortText diffuseMap;
};

// The triangles drawn with one material: the readers make one group per
// material name met after usemtl, plus "default" (these are not OBJ g groups).
struct ObjGroup {
    std::string name;
    // Triangles stored so far; the first pass counts into it, then resets it.
    std::uint32_t triangleCount = 0;
    // 0-based indices into ObjModel::triangles. Sized by the first pass; only
    // the first triangleCount entries are used.
    ZeroedVector<std::int32_t> triangles;
    std::uint32_t material = 0;  // index into ObjModel::materials
    std::unique_ptr<ObjGroup> next;
    float bounds[6] = {0, 0, 0, 0, 0, 0};  // min x, y, z, max x, y, z
};

struct ObjModel {
    ObjModel() = default;
    // Releases the group list without recursion (a file may name many groups).
    ~ObjModel();
    ObjModel(const ObjModel&) = delete;
    ObjModel& operator=(const ObjModel&) = delete;

    std::string path;             // the OBJ file path given to the reader
    std::string materialLibrary;  // library named by mtllib, or "dummy.mtl"

    std::uint32_t vertexCount = 0;
    ZeroedFloats vertices;  // (vertexCount + 1) * 3: x, y, z

    // Optimized path only: 3 floats per entry, indexed by normal index.
    // Sized for every possible normal index, of which a model mostly uses
    // far fewer: the unused tail stays untouched zero pages.
    ZeroedFloats cornerPositions;
    // Optimized path only: the group diffuse colour (r, g, b) of each
    // cornerPositions entry, the colour array of the octree's drawing.
    ZeroedFloats cornerColors;
    // Optimized path, and only for a model with texture coordinates whose
    // materials name colour maps: the texture coordinate (u, v) of each
    // cornerPositions entry, and the material whose map it is drawn with
    // (-1: drawn untextured, its triangle has no texture coordinates).
    std::vector<float> cornerTexCoords;
    std::vector<std::int32_t> cornerMaterials;

    std::uint32_t normalCount = 0;
    ZeroedFloats normals;  // (normalCount + 1) * 3, unit vectors

    std::uint32_t texCoordCount = 0;
    ZeroedFloats texCoords;  // (texCoordCount + 1) * 2, empty = absent

    std::uint32_t facetNormalCount = 0;
    ZeroedFloats facetNormals;  // (facetNormalCount + 1) * 3

    std::uint32_t triangleCount = 0;
    ZeroedVector<ObjTriangle> triangles;  // triangleCount entries, file order

    // Optimized path only: one record per triangle until the octree is built.
    ZeroedVector<OctreeTriangle> octreeTriangles;
    // Optimized path only: the leaf size its octree was built with.
    double octreeLeafSize = Octree::kDefaultLeafSize;

    std::uint32_t materialCount = 0;
    std::vector<ObjMaterial> materials;  // entry 0 is always "default"
    // Name to index of the first material of that name: made at the first
    // lookup after the materials were read, once per library. A table of
    // material index + 1 (0: a free slot), found by the name's hash and the
    // slots after it; between 1.5 and 3 slots a material.
    std::vector<std::uint32_t> materialIndex;
    bool materialIndexMade = false;

    std::uint32_t groupCount = 0;
    std::unique_ptr<ObjGroup> groups;  // singly linked, newest group first

    float bounds[6] = {0, 0, 0, 0, 0, 0};  // min x, y, z, max x, y, z

    // GL display list holding the recorded drawing of a model with colour
    // maps; 0 = none. Made and deleted by the renderer, which owns the GL
    // context.
    unsigned displayList = 0;
    // The drawing of a model without colour maps, drawn from these arrays
    // each frame; not ready = none.
    ObjDrawArrays drawArrays;
    // The GL buffers drawArrays (or the octree slot's corner arrays) are
    // drawn from where the context has buffer objects; made at the first
    // drawing, deleted with the model (context current).
    GlBufferSet drawBuffers;
    // GL texture of each material's colour map (0 = none), parallel to
    // materials; empty when the model is drawn untextured. Made and deleted
    // by the renderer with displayList.
    std::vector<unsigned> materialTextures;

    // Lookup of groups by name for glmGroupByName; kept by glmNewGroup.
    std::unordered_map<std::string, ObjGroup*> groupIndex;
};

// The first group in list order named exactly `name`, or null.
ObjGroup* glmGroupByName(ObjModel* model, const std::string& name);
// The group named `name`; a new one (no triangles, material 0, zero bounds)
// is put at the front of the list when there is none yet.
ObjGroup* glmNewGroup(ObjModel* model, const std::string& name);
// Index of the first material named exactly `name`; otherwise prints
// "glmFindMaterial():  can't find material \"%s\".\n" on stdout and returns 0.
std::uint32_t glmFindMaterial(ObjModel* model, const std::string& name);
// The same without a word: `found` says whether there is one.
std::uint32_t glmLookUpMaterial(ObjModel* model, const std::string& name, bool& found);
// `path` cut just after its last '/' (or, when it has none, its last '\\');
// empty when it has neither.
std::string glmModelDirectory(const std::string& path);
// Replaces the model's materials by those of the library `name`, looked up
// in the model's directory. A library that cannot be opened is reported on
// stderr with its full name and leaves the single material "default".
void glmReadMTL(ObjModel* model, const std::string& name);

// The material libraries one read of an OBJ file names. Every glmReadMTL
// replaces the whole material table, so only the library named last decides
// the model's materials: naming a library only checks, once per distinct
// file, that it opens (and reports it on stderr, at every naming, when it
// does not, as glmReadMTL would); glmFinishMTL then reads the last one.
struct ObjLibraryMemo {
    std::unordered_map<std::string, bool> opens;  // full file name -> opens
    std::string last;                             // full file name named last
    bool any = false;
};
// What glmReadMTL(model, name) does to the model and the streams, deferred
// as described at ObjLibraryMemo.
void glmNameMTL(ObjModel* model, ObjLibraryMemo& memo, const std::string& name);
// Reads the library named last into the model's materials (nothing when no
// library was named).
void glmFinishMTL(ObjModel* model, ObjLibraryMemo& memo);

// The file a map_Kd line names, from the text after the keyword: options
// (-blendu, -blendv, -boost, -mm, -o, -s, -t, -texres, -clamp, -bm,
// -imfchan, -cc, -type with their values) skipped, the rest of the line
// trimmed, "\\" turned into "/", then put after `libraryDirectory` unless
// absolute. Empty when no name is left.
std::string glmDiffuseMapPath(std::string_view text, const std::string& libraryDirectory);
// Releases the model and everything it owns; null is ignored. Does not touch
// GL: the owner deletes displayList first.
void glmFreeModel(ObjModel* model);
