#include "obj/ObjReaderOptimized.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/ParallelWork.h"
#include "obj/ObjReader.h"
#include "visibility/Octree.h"

namespace {

// Larger leaf sizes mean "never split" just as well, and stay clear of the
// int range the renderer truncates them into.
constexpr double kMaxLeafSize = 1.0e9;

// Exact comparison of the diffuse colour alone, so materials that differ only in other fields can
// go on sharing a normal index.
bool sameColour(const ObjMaterial& a, const ObjMaterial& b)
{
    return a.diffuse[0] == b.diffuse[0] && a.diffuse[1] == b.diffuse[1] &&
           a.diffuse[2] == b.diffuse[2];
}

// Gives every normal index one colour: where corners of groups with
// different diffuse colours share an averaged normal, the corners of every
// group but the first (in list order) get a copy of it under a new index.
// Returns false when an index lies outside what the model holds.
bool separateColours(ObjModel* model)
{
    const std::uint32_t materialCount = static_cast<std::uint32_t>(model->materials.size());
    // One entry more than normalCount because index 0 is unused and the highest index equals the
    // count. The table is not grown for copies, so a triangle listed twice is refused if its
    // corner already moved to a copy.
    std::vector<std::int32_t> owner(model->normalCount + 1, -1);  // material per index
    std::unordered_map<std::uint64_t, std::int32_t> copies;       // (index, material) -> copy
    for (ObjGroup* g = model->groups.get(); g; g = g->next.get()) {
        if (g->material >= materialCount || g->triangleCount > g->triangles.size()) return false;
        const std::int32_t material = static_cast<std::int32_t>(g->material);
        for (std::uint32_t i = 0; i < g->triangleCount; ++i) {
            std::int32_t t = g->triangles[i];
            if (t < 0 || static_cast<std::size_t>(t) >= model->triangles.size()) return false;
            // Three floats per vertex must exist: v = 4 needs at least 15 floats.
            for (std::int32_t v : model->triangles[t].vertexIndices)
                if (v < 0 || (static_cast<std::size_t>(v) + 1) * 3 > model->vertices.size()) return false;
            for (std::int32_t& n : model->triangles[t].normalIndices) {
                if (n < 0 || static_cast<std::size_t>(n) >= owner.size()) return false;
                if (owner[n] < 0) {
                    owner[n] = material;
                    continue;
                }
                if (owner[n] == material || sameColour(model->materials[owner[n]], model->materials[material]))
                    continue;
                // The index fills the upper 32 bits and the material the lower, so no two pairs
                // collide. Later corners with the same pair reuse one copy instead of adding
                // another.
                std::uint64_t key = (static_cast<std::uint64_t>(n) << 32) | static_cast<std::uint32_t>(material);
                auto found = copies.find(key);
                if (found == copies.end()) {
                    // With normalCount 10 the copy becomes index 11 and the array grows to 36
                    // floats. The resize comes before the addresses are taken, since it may move
                    // the storage.
                    std::int32_t copy = static_cast<std::int32_t>(model->normalCount + 1);
                    model->normals.resize(static_cast<std::size_t>(copy + 1) * 3);
                    std::copy_n(&model->normals[static_cast<std::size_t>(n) * 3], 3,
                                &model->normals[static_cast<std::size_t>(copy) * 3]);
                    ++model->normalCount;
                    found = copies.emplace(key, copy).first;
                }
                n = found->second;
            }
        }
    }
    return true;
}

bool hasColourMaps(const ObjModel* model)
{
    if (model->texCoords.empty()) return false;
    for (const ObjMaterial& m : model->materials)
        if (!m.diffuseMap.empty()) return true;
    return false;
}

// Gives every normal index one texture coordinate and one material: where
// corners with different texture coordinates or materials share an index
// (a seam of the map), the corners met later get a copy of that normal under
// a new index. Runs after separateColours, on the indices it left.
void separateTexCoords(ObjModel* model)
{
    using Key = std::pair<std::int32_t, std::uint32_t>;  // texture coordinate, material
    // A negative texture coordinate marks an unclaimed index; 0 counts as a claim like any other.
    std::vector<Key> owner(model->normalCount + 1, Key{-1, 0});
    std::map<std::tuple<std::int32_t, std::int32_t, std::uint32_t>, std::int32_t> copies;
    for (ObjGroup* g = model->groups.get(); g; g = g->next.get()) {
        for (std::uint32_t i = 0; i < g->triangleCount; ++i) {
            ObjTriangle& triangle = model->triangles[g->triangles[i]];
            for (int k = 0; k < 3; ++k) {
                std::int32_t& n = triangle.normalIndices[k];
                const Key key{triangle.texCoordIndices[k], g->material};
                if (owner[n].first < 0) {
                    owner[n] = key;
                    continue;
                }
                if (owner[n] == key) continue;
                const auto copyKey = std::make_tuple(n, key.first, key.second);
                auto found = copies.find(copyKey);
                if (found == copies.end()) {
                    const std::int32_t copy = static_cast<std::int32_t>(model->normalCount + 1);
                    model->normals.resize(static_cast<std::size_t>(copy + 1) * 3);
                    std::copy_n(&model->normals[static_cast<std::size_t>(n) * 3], 3,
                                &model->normals[static_cast<std::size_t>(copy) * 3]);
                    ++model->normalCount;
                    // Keeps the table at one entry per normal index, so the new copy can be looked
                    // up too.
                    owner.push_back(key);
                    found = copies.emplace(copyKey, copy).first;
                }
                n = found->second;
            }
        }
    }
}

// The leaf size of a model box with these extents; 0 for a flat model.
float leafSizeFor(float dx, float dy, float dz)
{
    // Widened to double first, so large extents don't overflow float. A 10 x 10 x 10 box gives
    // 1000 * 0.01 = 10, cube root about 2.15, leaf size 2; volumes below 100 truncate to 0.
    double v = std::pow(static_cast<double>(dx) * dy * dz * 0.01, 0.3333333333333333);
    // Written as a negation so that NaN, which pow gives for a negative product, also ends up as
    // 0.
    if (!(v >= 0.0)) return 0.0f;
    return static_cast<float>(std::trunc(std::min(v, kMaxLeafSize)));
}

}  // namespace

ObjModel* glmReadOBJOptimized(const std::string& path, Octree& tree)
{
    ObjModel* model = nullptr;
    readObjOptimized(path, tree, model);
    return model;
}

LoadOutcome readObjOptimized(const std::string& path, Octree& tree, ObjModel*& model)
{
    return readObjCommon(path, "glmReadOBJOptimized", [&tree](ObjModel* read, ObjSource& source) {
        return glmDataPassOptimized(read, source, tree);
    }, model);
}

int glmDataPassOptimized(ObjModel* model, ObjSource& source, Octree& tree)
{
    if (!glmDataPassTriangles(model, source)) return 0;
    if (!separateColours(model)) {
        std::fprintf(stderr, "glmDataPassOptimized(): inconsistent model \"%s\".\n",
                     model->path.c_str());
        source.refuse("its faces and groups do not fit together");
        return 0;
    }

    const bool textured = hasColourMaps(model);
    if (textured) separateTexCoords(model);

    const std::size_t triangleCount = model->triangleCount;
    const std::size_t entries = std::max<std::size_t>(3 * triangleCount, model->normalCount) + 1;
    assignZeroed(model->octreeTriangles, triangleCount);
    assignZeroed(model->cornerPositions, entries * 3);
    assignZeroed(model->cornerColors, entries * 3);
    // Every record is written below, and the corner entries up to the
    // highest normal index: their pages are mapped on every core first.
    parallel::touchPages(model->octreeTriangles.data(), triangleCount * sizeof(OctreeTriangle));
    const std::size_t usedEntries = std::min<std::size_t>(entries, std::size_t{model->normalCount} + 1);
    parallel::touchPages(model->cornerPositions.data(), usedEntries * 3 * sizeof(float));
    parallel::touchPages(model->cornerColors.data(), usedEntries * 3 * sizeof(float));
    if (textured) {
        model->cornerTexCoords.assign(entries * 2, 0.0f);
        model->cornerMaterials.assign(entries, -1);
    }

    // The records, each its own, in runs of the groups' triangles on
    // several threads; then the corner entries in order, as corners of
    // several triangles share them.
    struct GroupRun {
        const ObjGroup* group;
        std::size_t first;  // the group's first record
    };
    std::vector<GroupRun> groupRuns;
    std::size_t recorded = 0;
    for (ObjGroup* g = model->groups.get(); g && recorded < triangleCount; g = g->next.get()) {
        groupRuns.push_back({g, recorded});
        recorded += std::min<std::size_t>(g->triangleCount, triangleCount - recorded);
    }
    const unsigned pieces = static_cast<unsigned>(std::min<std::size_t>(
        parallel::piecesFor(triangleCount * sizeof(OctreeTriangle)), std::max<std::size_t>(recorded, 1)));
    parallel::runPieces(pieces, [&](unsigned piece) {
        const std::size_t from = recorded / pieces * piece;
        const std::size_t to = piece + 1 == pieces ? recorded : recorded / pieces * (piece + 1);
        // The run holding `from`: the last that starts at or before it.
        std::size_t r = static_cast<std::size_t>(
            std::upper_bound(groupRuns.begin(), groupRuns.end(), from,
                             [](std::size_t at, const GroupRun& run) { return at < run.first; }) -
            groupRuns.begin());
        r = r == 0 ? 0 : r - 1;
        for (std::size_t t = from; t < to; ++t) {
            while (r + 1 < groupRuns.size() && groupRuns[r + 1].first <= t) ++r;
            const ObjTriangle& tri = model->triangles[groupRuns[r].group->triangles[t - groupRuns[r].first]];
            OctreeTriangle& record = model->octreeTriangles[t];
            record.ordinal = static_cast<std::int32_t>(t);
            for (int k = 0; k < 3; ++k) {
                const float* position = &model->vertices[static_cast<std::size_t>(tri.vertexIndices[k]) * 3];
                record.corner[k] = tri.normalIndices[k];
                record.position[k][0] = position[0];
                record.position[k][1] = position[1];
                record.position[k][2] = position[2];
            }
        }
    });

    std::size_t t = 0;
    for (ObjGroup* g = model->groups.get(); g; g = g->next.get()) {
        const float* colour = model->materials[g->material].diffuse;
        for (std::uint32_t i = 0; i < g->triangleCount && t < triangleCount; ++i, ++t) {
            const ObjTriangle& tri = model->triangles[g->triangles[i]];
            for (int k = 0; k < 3; ++k) {
                const std::int32_t n = tri.normalIndices[k];
                const std::int32_t v = tri.vertexIndices[k];
                const float* position = &model->vertices[static_cast<std::size_t>(v) * 3];
                float* cornerPosition = &model->cornerPositions[static_cast<std::size_t>(n) * 3];
                cornerPosition[0] = position[0];
                cornerPosition[1] = position[1];
                cornerPosition[2] = position[2];
                std::copy_n(colour, 3, &model->cornerColors[static_cast<std::size_t>(n) * 3]);
                const std::int32_t texCoord = tri.texCoordIndices[k];
                if (textured && texCoord > 0) {
                    std::copy_n(&model->texCoords[static_cast<std::size_t>(texCoord) * 2], 2,
                                &model->cornerTexCoords[static_cast<std::size_t>(n) * 2]);
                    model->cornerMaterials[n] = static_cast<std::int32_t>(g->material);
                }
            }
        }
    }
    glmDataPassBounds(model);

    float* b = model->bounds;
    const float dx = b[3] - b[0];
    const float dy = b[4] - b[1];
    const float dz = b[5] - b[2];
    const float size = std::max({0.0f, dx, dy, dz});
    if (dy < size) b[4] += size - dy;  // the box grows upward only
    if (dx < size) {
        b[0] -= (size - dx) / 2;
        b[3] += (size - dx) / 2;
    }
    if (dz < size) {
        b[2] -= (size - dz) / 2;
        b[5] += (size - dz) / 2;
    }

    model->octreeLeafSize = leafSizeFor(dx, dy, dz);
    tree.build(static_cast<int>(triangleCount), model->octreeTriangles.data(), b[0], b[1], b[2],
               b[3], b[4], b[5], model->octreeLeafSize);

    model->octreeTriangles.clear();
    model->octreeTriangles.shrink_to_fit();
    return 1;
}
