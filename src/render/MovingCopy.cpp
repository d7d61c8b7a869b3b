/*
 * Turns a loaded model into a lighter copy and draws it, its triangles grouped into runs by
 * material or colour. Three functions take the copy, from an OBJ model, from an octree over one
 * and from a scene; they check the source's indices and fill a CopyMesh with vertices of its own.
 * simplifyCopy then welds each run and reduces it to its share of a triangle target. CopyBuild
 * runs that step on a thread, sharing one state with it: a cancel flag going in, the result and a
 * done flag coming out. Once done is set, take hands the result over, and drawCopyRun draws a run
 * from client memory with fixed-function OpenGL.
 */
#include "render/MovingCopy.h"

#include <GL/gl.h>

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

#include "base/GlStateGuard.h"
#include "obj/ObjModel.h"
#include "scene/SceneModel.h"
#include "visibility/Octree.h"

namespace {

using Vec3 = std::array<double, 3>;

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The vector at unit length; zero stays zero.
Vec3 unit(const Vec3& v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated test so that a NaN length also ends here instead of spreading through
    // the division.
    if (!(length > 0.0)) return {0.0, 0.0, 0.0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The unit normal on the side from which a, b, c run counterclockwise: (0,0,0), (1,0,0), (0,1,0)
// give (0,0,1). Swapping two corners flips it; a triangle without area gives zero.
Vec3 facetNormal(const float* a, const float* b, const float* c)
{
    const Vec3 ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vec3 ac{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return unit(cross(ab, ac));
}

// Fills in fixed values for what a corner lacks: white for a null colour, (0, 0) for null texture
// coordinates. Welding compares whole vertices, so corners without these attributes must agree in
// them to be merged.
void setVertex(CopyVertex& v, const float* position, const Vec3& normal, const float* texCoord, const float* color)
{
    for (int k = 0; k < 3; ++k) {
        v.position[k] = position[k];
        v.normal[k] = static_cast<float>(normal[k]);
        v.color[k] = color ? color[k] : 1.0f;
    }
    v.texCoord[0] = texCoord ? texCoord[0] : 0.0f;
    v.texCoord[1] = texCoord ? texCoord[1] : 0.0f;
}

// Runs by key, in the order their keys first come.
template <typename Key>
class RunTable {
public:
    explicit RunTable(CopyMesh& mesh) : mesh_(mesh) {}
    // The key alone picks the run; material and textured count only when the key is new, so
    // callers must derive them from the key. The reference points into mesh.runs and holds until a
    // new key makes that list grow, which is why the index keeps positions and not pointers.
    CopyRun& at(const Key& key, int material, bool textured)
    {
        auto found = index_.find(key);
        if (found == index_.end()) {
            found = index_.emplace(key, mesh_.runs.size()).first;
            CopyRun run;
            run.material = material;
            run.textured = textured;
            mesh_.runs.push_back(std::move(run));
        }
        return mesh_.runs[found->second];
    }

private:
    CopyMesh& mesh_;
    std::map<Key, std::size_t> index_;
};

// Appends the triangle with three vertices of its own (simplifyCopy welds
// those alike).
void addTriangle(CopyRun& run, const CopyVertex (&corners)[3])
{
    // Taken before the insert, so it is the place of the first new vertex: a run holding 6
    // vertices gets the indices 6, 7, 8.
    const auto first = static_cast<std::uint32_t>(run.vertices.size());
    run.vertices.insert(run.vertices.end(), corners, corners + 3);
    run.indices.insert(run.indices.end(), {first, first + 1, first + 2});
}

// Corners the model itself indexes, each made once a run: the first
// triangle of a run to use corner `key` adds its vertex, later ones reuse it.
// The copy then holds each shared corner once instead of once a triangle.
class SharedCorners {
public:
    // Keys must lie below this size, as index() does not check them. The stamp 0 means that no run
    // has made the corner yet, so run numbers start at 1.
    explicit SharedCorners(std::size_t keys) : run_(keys, 0), place_(keys, 0) {}
    template <typename Make>
    std::uint32_t index(CopyRun& run, std::uint32_t runNumber, std::size_t key, Make make)
    {
        // A stamp per key saves clearing the table for each run, but it remembers the last run
        // only. A key used by run 1, then run 2, then run 1 again gets a second vertex in run 1;
        // simplifyCopy welds the two.
        if (run_[key] != runNumber) {
            run_[key] = runNumber;
            place_[key] = static_cast<std::uint32_t>(run.vertices.size());
            run.vertices.push_back(make());
        }
        return place_[key];
    }

private:
    std::vector<std::uint32_t> run_;  // the run (number + 1) that made it last
    std::vector<std::uint32_t> place_;
};

// Works by the run's place in the list, so the reference must be to an element of this mesh's own
// runs. The 1 added keeps 0 free for SharedCorners' "none yet".
std::uint32_t runNumber(const CopyMesh& mesh, const CopyRun& run)
{
    return static_cast<std::uint32_t>(&run - mesh.runs.data()) + 1;
}

// A 4 x 4 matrix in OpenGL column order.
using Matrix = std::array<double, 16>;

// The product a * b, which applies b to a point first and a after it. The entry at a row and
// column lies at column * 4 + row, so a translation sits in elements 12 to 14.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix m{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            m[column * 4 + row] = sum;
        }
    return m;
}

// Transforms of a placed shape: its points, and its normals by the cofactor
// matrix of the upper 3 x 3 (the inverse transpose up to a scale, turned
// round for a mirror so that normals keep their side).
struct Placing {
    Matrix m;
    double normal[9];  // row-major
    bool mirrors;

    explicit Placing(const Matrix& matrix) : m(matrix)
    {
        // Reads m by row and column, so that the cofactors below can be written as on paper
        // although m is stored by columns.
        const auto a = [&](int row, int column) { return m[column * 4 + row]; };
        const double c[9] = {
            a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1), a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2),
            a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0), a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2),
            a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0), a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1),
            a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1), a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2),
            a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)};
        // Expanded along the first row from the cofactors already made. A negative determinant
        // means that the placing turns the shape inside out.
        const double det = a(0, 0) * c[0] + a(0, 1) * c[1] + a(0, 2) * c[2];
        mirrors = det < 0.0;
        // For a scale of (-1, 1, 1) the cofactors are 1, -1, -1 on the diagonal and the
        // determinant is -1. Negated they are -1, 1, 1: a normal along y stays as it is and one
        // along x turns with the mirror.
        for (int i = 0; i < 9; ++i) normal[i] = mirrors ? -c[i] : c[i];
    }
    // Takes the matrix as affine: the point's fourth coordinate counts as 1 and the bottom row is
    // not read.
    void point(const std::array<float, 3>& p, float* out) const
    {
        for (int row = 0; row < 3; ++row)
            out[row] = static_cast<float>(m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row]);
    }
    // Leaves the translation out, since a normal has no place. The scale left in the cofactors
    // goes when the result is brought to unit length; a normal that the matrix reduces to zero
    // stays zero.
    Vec3 direction(const std::array<float, 3>& n) const
    {
        return unit({normal[0] * n[0] + normal[1] * n[1] + normal[2] * n[2],
                     normal[3] * n[0] + normal[4] * n[1] + normal[5] * n[2],
                     normal[6] * n[0] + normal[7] * n[1] + normal[8] * n[2]});
    }
};

// Collects the leaves depth first, children 0 to 7 in turn, which fixes the order in which
// copyOfOctreeModel meets triangles and so the order of its runs. The pointers refer into the
// tree, which must outlive the list.
void gatherLeaves(const Octree& node, std::vector<const Octree*>& leaves, int depth)
{
    if (node.isLeaf()) {
        leaves.push_back(&node);
        return;
    }
    // Bounds the recursion. The leaf test comes first, so a leaf just past this depth is still
    // taken, while an inner node there is dropped with all below it.
    if (depth > Octree::kMaxDepth + 1) return;
    for (int k = 0; k < 8; ++k)
        if (const Octree* child = node.child(k)) gatherLeaves(*child, leaves, depth + 1);
}

}  // namespace

// A run without indices counts three vertices to a triangle. Each run is divided by itself, so
// leftover corners of two runs do not add up to a triangle.
std::int64_t CopyMesh::triangles() const
{
    std::int64_t total = 0;
    for (const CopyRun& run : runs)
        total += static_cast<std::int64_t>(run.indices.empty() ? run.vertices.size() : run.indices.size()) / 3;
    return total;
}

namespace {

// The plain slot's copy; with `share`, the untextured corners are made once
// a run by their normal index, unless a normal index turns out to name two
// positions (`conflict`: the caller takes the copy again without sharing).
CopyMesh takeObj(const ObjModel& model, const std::vector<unsigned>& materialTextures, bool share, bool& conflict)
{
    CopyMesh mesh;
    // The key holds the texture flag beside the group, because one group can mix triangles with
    // and without usable texture coordinates. It then gives two runs of the same material.
    RunTable<std::pair<const ObjGroup*, bool>> runs(mesh);
    const std::size_t vertices = model.vertices.size() / 3;
    const std::size_t normals = model.normals.size() / 3;
    const std::size_t texCoords = model.texCoords.size() / 2;
    // Sharing goes by normal index, so a model without normals has nothing to share by and gets a
    // facet normal for each triangle instead.
    share = share && normals != 0;
    SharedCorners shared(share ? normals : 0);
    std::vector<std::int32_t> vertexOf(share ? normals : 0, 0);  // per normal index, 0: none yet
    // Groups in the order drawing takes them.
    for (const ObjGroup* group = model.groups.get(); group; group = group->next.get()) {
        // Texture name 0 stands for no texture. Such a group, or one whose material lies outside
        // the list, is copied with colours.
        const bool mapped = !model.texCoords.empty() && group->material < materialTextures.size() &&
                            materialTextures[group->material] != 0;
        // Null for a material outside the list, which setVertex turns into white.
        const float* diffuse =
            group->material < model.materials.size() ? model.materials[group->material].diffuse : nullptr;
        // The smaller of the recorded count and the list's real length, so that a count larger
        // than the list does not read past its end.
        const std::size_t stored = std::min<std::size_t>(group->triangleCount, group->triangles.size());
        for (std::size_t i = 0; i < stored; ++i) {
            const std::size_t t = static_cast<std::size_t>(group->triangles[i]);
            if (t >= model.triangles.size()) continue;
            const ObjTriangle& triangle = model.triangles[t];
            bool drawable = true;
            bool hasTexCoords = mapped;
            for (int k = 0; k < 3; ++k) {
                const std::int32_t v = triangle.vertexIndices[k];
                const std::int32_t n = triangle.normalIndices[k];
                const std::int32_t tc = triangle.texCoordIndices[k];
                // Position and texture coordinate index 0 count as missing, while normal index 0
                // is accepted. With 12 floats there are 4 positions, of which 1 to 3 can be used.
                // One bad position or normal drops the whole triangle.
                drawable = drawable && v > 0 && static_cast<std::size_t>(v) < vertices;
                drawable = drawable && (normals == 0 || (n >= 0 && static_cast<std::size_t>(n) < normals));
                // One corner without a valid texture coordinate takes the texture from all three:
                // the triangle then goes to the group's coloured run.
                hasTexCoords = hasTexCoords && tc > 0 && static_cast<std::size_t>(tc) < texCoords;
            }
            if (!drawable) continue;
            CopyRun& run = runs.at({group, hasTexCoords}, static_cast<int>(group->material), hasTexCoords);
            // Textured corners are left out of the sharing, as a normal index says nothing about
            // their texture coordinates.
            if (share && !hasTexCoords) {
                for (int k = 0; k < 3; ++k) {
                    const std::int32_t v = triangle.vertexIndices[k];
                    const auto n = static_cast<std::size_t>(triangle.normalIndices[k]);
                    // 0 can mean "none yet" because the check above lets only positions from 1 up
                    // through. The table spans all groups: if normal 5 comes with position 2 in
                    // one group and position 9 in another, that is a conflict too.
                    if (vertexOf[n] == 0) vertexOf[n] = v;
                    if (vertexOf[n] != v) {
                        conflict = true;
                        // What has been gathered so far is thrown away, since corners already
                        // shared cannot be taken apart again here.
                        return CopyMesh();
                    }
                    // The normal index is enough as a key: it fixes the position by the check
                    // above, and the colour is the same for the whole group and so for the run.
                    run.indices.push_back(shared.index(run, runNumber(mesh, run), n, [&] {
                        CopyVertex made;
                        const float* normal = &model.normals[3 * n];
                        setVertex(made, &model.vertices[3 * static_cast<std::size_t>(v)],
                                  {normal[0], normal[1], normal[2]}, nullptr, diffuse);
                        return made;
                    }));
                }
                continue;
            }
            const float* p[3];
            for (int k = 0; k < 3; ++k) p[k] = &model.vertices[3 * static_cast<std::size_t>(triangle.vertexIndices[k])];
            // Stands in for all three corners when the model has no normals, which gives flat
            // shading.
            const Vec3 facet = facetNormal(p[0], p[1], p[2]);
            CopyVertex corners[3];
            for (int k = 0; k < 3; ++k) {
                Vec3 normal = facet;
                if (normals != 0) {
                    const float* n = &model.normals[3 * static_cast<std::size_t>(triangle.normalIndices[k])];
                    normal = {n[0], n[1], n[2]};
                }
                const float* tc =
                    hasTexCoords ? &model.texCoords[2 * static_cast<std::size_t>(triangle.texCoordIndices[k])] : nullptr;
                setVertex(corners[k], p[k], normal, tc, hasTexCoords ? nullptr : diffuse);
            }
            addTriangle(run, corners);
        }
    }
    return mesh;
}

}  // namespace

// Tries the shared form first, for its smaller arrays, and starts over without sharing on a
// conflict. The second pass cannot meet one, as the check is part of the sharing.
CopyMesh copyOfObjModel(const ObjModel& model, const std::vector<unsigned>& materialTextures)
{
    bool conflict = false;
    CopyMesh mesh = takeObj(model, materialTextures, true, conflict);
    if (conflict) mesh = takeObj(model, materialTextures, false, conflict);
    return mesh;
}

CopyMesh copyOfOctreeModel(const ObjModel& model, const Octree& root)
{
    CopyMesh mesh;
    std::vector<const Octree*> leaves;
    gatherLeaves(root, leaves, 0);
    // The shortest of the three arrays sets the limit, so that one test of a corner index below
    // covers position, colour and normal alike.
    const std::size_t entries =
        std::min({model.cornerPositions.size() / 3, model.cornerColors.size() / 3, model.normals.size() / 3});
    // Texturing is decided for the whole model: if materials or texture coordinates do not reach
    // every corner entry, all triangles are copied with colours.
    const bool mapped = !model.materialTextures.empty() && model.cornerMaterials.size() >= entries &&
                        model.cornerTexCoords.size() >= entries * 2;
    // A triangle straddling cells is held by each: its ordinal marks it taken.
    std::vector<bool> taken;
    SharedCorners shared(entries);
    // Key: the material with a map (-1 for none), then the colour's bits.
    using Key = std::tuple<int, std::uint32_t, std::uint32_t, std::uint32_t>;
    RunTable<Key> runs(mesh);
    // Comparing bits gives the map an exact order for any float, NaN included, and merges only
    // colours that are identical.
    const auto bits = [](float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    for (const Octree* leaf : leaves) {
        for (const OctreeTriangle& record : leaf->triangles()) {
            if (record.ordinal < 0) continue;
            const std::size_t ordinal = static_cast<std::size_t>(record.ordinal);
            // Grows at least twofold to keep repeated growth cheap: with 8 flags, ordinal 10 makes
            // 16 of them. The new flags start as not taken.
            if (ordinal >= taken.size()) taken.resize(std::max(ordinal + 1, taken.size() * 2), false);
            if (taken[ordinal]) continue;
            taken[ordinal] = true;
            bool inside = true;
            for (int k = 0; k < 3; ++k)
                inside = inside && record.corner[k] >= 0 && static_cast<std::size_t>(record.corner[k]) < entries;
            if (!inside) continue;
            // The first corner decides material and run for the whole triangle. In a coloured run
            // the other corners still bring their own colours.
            const std::size_t c0 = static_cast<std::size_t>(record.corner[0]);
            int material = -1;
            if (mapped) {
                const std::int32_t m = model.cornerMaterials[c0];
                if (m >= 0 && static_cast<std::size_t>(m) < model.materialTextures.size() &&
                    model.materialTextures[static_cast<std::size_t>(m)] != 0)
                    material = m;
            }
            const float* color = &model.cornerColors[3 * c0];
            // A textured run gathers its material's triangles whatever their colour; the others
            // are parted by the first corner's colour. The -1 keeps the two kinds of key from
            // meeting.
            const Key key = material >= 0 ? Key{material, 0, 0, 0} : Key{-1, bits(color[0]), bits(color[1]), bits(color[2])};
            CopyRun& run = runs.at(key, material, material >= 0);
            // Taken once here, as no run is added while the three corners are placed.
            const std::uint32_t number = runNumber(mesh, run);
            // A corner index stands for one position, normal, colour and
            // texture coordinate: the copy shares it as the tree does.
            for (int k = 0; k < 3; ++k) {
                const std::size_t c = static_cast<std::size_t>(record.corner[k]);
                run.indices.push_back(shared.index(run, number, c, [&] {
                    CopyVertex made;
                    const float* n = &model.normals[3 * c];
                    setVertex(made, &model.cornerPositions[3 * c], {n[0], n[1], n[2]},
                              material >= 0 ? &model.cornerTexCoords[2 * c] : nullptr,
                              material >= 0 ? nullptr : &model.cornerColors[3 * c]);
                    return made;
                }));
            }
        }
    }
    return mesh;
}

CopyMesh copyOfScene(const SceneModel& scene)
{
    CopyMesh mesh;
    mesh.placed = true;
    // The copy holds positions fixed at the time it is taken and could not follow animation,
    // skinning or morphing. Such a scene gives a mesh without runs.
    if (!scene.animationChannels().empty() || scene.skinCount() > 0 || scene.morphCount() > 0) return mesh;
    const std::vector<SceneMaterial>& materials = scene.materials();
    RunTable<int> runs(mesh);
    scene.forEachPlacedEntry([&](const PlacedEntry& entry) {
        const SceneShape* shape = entry.shape;
        if (!shape || !entry.world) return;
        const ShapeInstance* instance = entry.instance;
        // The instance's own transform applies to the shape first, the world matrix after it.
        const Placing placing(instance && instance->transformed ? multiply(*entry.world, instance->transform)
                                                                : *entry.world);
        const RunBinding* binding = entry.runMaterials();
        if (binding && binding->empty()) binding = nullptr;
        const std::vector<SceneShape::Run>& shapeRuns = shape->runs();
        const int positions = shape->vertexCount();
        const int normals = shape->normalCount();
        const int texCoords = shape->texCoordCount();
        const int colors = shape->colorCount();
        const std::size_t triangles = static_cast<std::size_t>(shape->cornerCount()) / 3;
        // Moves forward only, as the corners do, and so relies on runs sorted by their first
        // corner. With runs starting at corners 0 and 6, triangle 1 (corner 3) is in the first and
        // triangle 2 (corner 6) in the second.
        std::size_t r = 0;
        for (std::size_t t = 0; t < triangles; ++t) {
            while (r + 1 < shapeRuns.size() && shapeRuns[r + 1].firstCorner <= 3 * t) ++r;
            // False for triangles that come before the first run starts; they keep the material
            // their corner names.
            const bool inRun = !shapeRuns.empty() && shapeRuns[r].firstCorner <= 3 * t;
            int materialEntry = shape->corner(static_cast<int>(3 * t)).material;
            if (binding && inRun) {
                // A negative answer means no binding for this symbol, and the corner's own
                // material stands.
                const int bound = binding->materialOf(shapeRuns[r].symbolNumber);
                if (bound >= 0) materialEntry = bound;
            }
            if (materialEntry < 0 || materialEntry >= static_cast<int>(materials.size())) continue;
            const SceneMaterial& material = materials[static_cast<std::size_t>(materialEntry)];
            const bool textured = material.texture != SceneMaterial::kNoTexture;
            const SceneShape::Corner* c[3];
            bool complete = true;
            for (int k = 0; k < 3; ++k) {
                c[k] = &shape->corner(static_cast<int>(3 * t) + k);
                complete = complete && c[k]->position >= 0 && c[k]->position < positions;
            }
            if (!complete) continue;
            float p[3][3];
            for (int k = 0; k < 3; ++k) placing.point(shape->vertex(c[k]->position), p[k]);
            // Placed under a mirror, the faces wind the other way round.
            const int order[3] = {0, placing.mirrors ? 2 : 1, placing.mirrors ? 1 : 2};
            // Made from the placed points in the order they are stored, so it needs no transform
            // and agrees with the winding even under a mirror.
            const Vec3 facet = facetNormal(p[order[0]], p[order[1]], p[order[2]]);
            CopyVertex corners[3];
            for (int i = 0; i < 3; ++i) {
                const int k = order[i];
                const SceneShape::Corner& corner = *c[k];
                const Vec3 normal = corner.normal >= 0 && corner.normal < normals
                                        ? placing.direction(shape->normal(corner.normal))
                                        : facet;
                float st[2] = {0.0f, 0.0f};
                if (textured && corner.texCoord >= 0 && corner.texCoord < texCoords) {
                    const std::array<double, 2> tc = shape->texCoord(corner.texCoord);
                    st[0] = static_cast<float>(tc[0]);
                    st[1] = static_cast<float>(tc[1]);
                }
                // A corner's own colour tints the material's instead of replacing it: red 0.5 with
                // an own red of 0.8 gives 0.4. Textured faces take neither and get white.
                float rgb[3] = {material.red, material.green, material.blue};
                const int color = shape->cornerColor(static_cast<int>(3 * t) + k);
                if (!textured && color >= 0 && color < colors) {
                    const std::array<float, 3> own = shape->color(color);
                    for (int j = 0; j < 3; ++j) rgb[j] *= own[static_cast<std::size_t>(j)];
                }
                // i is the place in the winding to be stored, k the corner in the shape: position,
                // normal and colour must all come from the same k.
                setVertex(corners[i], p[k], normal, textured ? st : nullptr, textured ? nullptr : rgb);
            }
            // The material alone is key enough, since whether a triangle is textured follows from
            // its material.
            addTriangle(runs.at(materialEntry, materialEntry, textured), corners);
        }
    });
    return mesh;
}

namespace {

// The simplifier's own scratch memory, as the copies' arrays: large blocks
// mapped on their own and given back when freed. Each block starts with its
// length (the simplifier frees by pointer alone).
constexpr std::size_t kBlockHeader = 16;

// Returns the address just past the header: 100 bytes asked for make a block of 116, with the
// pointer 16 bytes in. scratchRelease steps back by the same 16.
void* scratchAllocate(std::size_t bytes)
{
    const std::size_t total = bytes + kBlockHeader;
    void* block = zeroed::allocate(total);
    *static_cast<std::size_t*>(block) = total;
    return static_cast<char*>(block) + kBlockHeader;
}

void scratchRelease(void* p)
{
    if (!p) return;
    char* block = static_cast<char*>(p) - kBlockHeader;
    zeroed::release(block, *reinterpret_cast<std::size_t*>(block));
}

// The allocator is one setting for the whole process, and builds may start on several threads,
// hence the single call. It must come before the simplifier allocates, as a block has to be freed
// by the pair that made it.
void useScratchMemory()
{
    static std::once_flag once;
    std::call_once(once, [] { meshopt_setAllocator(scratchAllocate, scratchRelease); });
}

}  // namespace

CopyMesh simplifyCopy(CopyMesh mesh, std::int64_t targetTriangles, const std::atomic<bool>* cancelled)
{
    useScratchMemory();
    // Relaxed order is enough: the flag carries no other data, and seeing it a little late only
    // costs some work.
    const auto stop = [&] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    // Counted before the loop, which empties the runs as it goes; the shares must all refer to the
    // full count.
    const std::int64_t total = mesh.triangles();
    CopyMesh result;
    result.placed = mesh.placed;
    for (CopyRun& run : mesh.runs) {
        if (stop()) return CopyMesh();
        // Unindexed runs (as taken) get their indices first.
        if (run.indices.empty()) {
            // Rounded down to whole triangles: 8 vertices give 6 indices.
            run.indices.resize(run.vertices.size() / 3 * 3);
            for (std::size_t i = 0; i < run.indices.size(); ++i) run.indices[i] = static_cast<std::uint32_t>(i);
        }
        const std::size_t count = run.indices.size();
        if (count == 0) continue;
        // Weld vertices alike in every attribute: what the simplifier moves
        // along are the mesh's shared edges.
        ZeroedVector<unsigned> remap(run.vertices.size());
        const std::size_t unique = meshopt_generateVertexRemap(remap.data(), run.indices.data(), count,
                                                               run.vertices.data(), run.vertices.size(),
                                                               sizeof(CopyVertex));
        ZeroedVector<CopyVertex> welded(unique);
        meshopt_remapVertexBuffer(welded.data(), run.vertices.data(), run.vertices.size(), sizeof(CopyVertex),
                                  remap.data());
        ZeroedVector<unsigned> indices(count);
        meshopt_remapIndexBuffer(indices.data(), run.indices.data(), count, remap.data());
        // Swapping with an empty vector gives the memory back at once, where clear() would keep
        // it. The source arrays then do not add to those the simplifier needs.
        ZeroedVector<CopyVertex>().swap(run.vertices);
        ZeroedVector<std::uint32_t>().swap(run.indices);
        if (stop()) return CopyMesh();

        // This run's share of the target, in whole triangles.
        const std::int64_t runTriangles = static_cast<std::int64_t>(count / 3);
        // Of a target of 100 from 1000 triangles, a run of 300 gets 30. A run of 5 would round
        // down to 0 and is given 1, so that small parts are not lost by rounding; the sum may thus
        // pass the target a little.
        const std::int64_t share =
            total > 0 ? std::max<std::int64_t>(1, targetTriangles * runTriangles / total) : runTriangles;
        ZeroedVector<unsigned> simplified(count);
        std::size_t kept = count;
        if (share < runTriangles) {
            const std::size_t target = static_cast<std::size_t>(share) * 3;
            // Any error: only the share decides where the collapses end.
            kept = meshopt_simplify(simplified.data(), indices.data(), count, welded[0].position, unique,
                                    sizeof(CopyVertex), target, 1.0f, 0, nullptr);
            // Up to a twentieth over is accepted: for a target of 3000 indices, 3150 will do.
            // Beyond that the coarser method is tried, which does not keep the topology.
            if (kept > target + target / 20) {
                // Its topology (borders, seams) held the simplifier back.
                ZeroedVector<unsigned> sloppy(count);
                const std::size_t coarse = meshopt_simplifySloppy(sloppy.data(), indices.data(), count,
                                                                  welded[0].position, unique, sizeof(CopyVertex),
                                                                  target, 1.0f, nullptr);
                // The coarse method can collapse a run to nothing, so its result counts only if
                // something is left and it is smaller than the first one.
                if (coarse > 0 && coarse < kept) {
                    simplified.swap(sloppy);
                    kept = coarse;
                }
            }
        } else {
            simplified = indices;
        }
        simplified.resize(kept);
        if (kept == 0) continue;
        ZeroedVector<unsigned>().swap(indices);
        // Only the vertices the simplified triangles use, in the order they use them.
        CopyRun out;
        out.material = run.material;
        out.textured = run.textured;
        out.vertices.resize(unique);
        // Also rewrites the indices in place to match the new vertex order. The target array must
        // have room for all unique vertices beforehand and is cut to those used afterwards.
        const std::size_t used = meshopt_optimizeVertexFetch(out.vertices.data(), simplified.data(), kept,
                                                             welded.data(), unique, sizeof(CopyVertex));
        out.vertices.resize(used);
        out.indices.swap(simplified);
        result.runs.push_back(std::move(out));
    }
    return result;
}

CopyBuild::CopyBuild(CopyMesh mesh, std::int64_t targetTriangles) : state_(std::make_shared<State>())
{
    // The thread holds its own reference to the state and takes the mesh by move, so it touches
    // nothing of the CopyBuild object itself.
    thread_ = std::thread([state = state_, input = std::move(mesh), targetTriangles]() mutable {
        try {
            state->result = simplifyCopy(std::move(input), targetTriangles, &state->cancelled);
        } catch (const std::bad_alloc&) {
            // No copy: the model is drawn in full while moving too.
            state->result = CopyMesh();
        }
        // Stored last and with release order, so that a reader who sees it with acquire order also
        // sees the finished result. It is set after a failure or a cancel too: done does not mean
        // that there is a copy.
        state->done.store(true, std::memory_order_release);
    });
}

// Cancels first to keep the join short. The flag is looked at between the steps of a run, so a
// simplifier call under way is still waited for. A std::thread destroyed unjoined would end the
// program.
CopyBuild::~CopyBuild()
{
    state_->cancelled.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
}

// Lets the build finish instead of cancelling it. Calling it again returns at once, as the thread
// is no longer joinable.
void CopyBuild::wait()
{
    if (thread_.joinable()) thread_.join();
}

// Does not block for the build: before it is done the answer is an empty mesh and the result stays
// for a later call. Afterwards the result is moved out, so it can be had once.
CopyMesh CopyBuild::take()
{
    if (!done()) return CopyMesh();
    if (thread_.joinable()) thread_.join();
    return std::move(state_->result);
}

void drawCopyRun(const CopyRun& run, unsigned texture, double normalFactor)
{
    // The pointers below take the address of the first vertex, which an empty run does not have.
    if (run.indices.empty() || run.vertices.empty()) return;
    GlStateGuard state;
    state.keepTextureBinding();
    state.keep(GL_TEXTURE_2D);
    state.enableArray(GL_VERTEX_ARRAY);
    state.enableArray(GL_NORMAL_ARRAY);
    // Makes the current colour and the colour array feed the lit material, without which lighting
    // would ignore them.
    glEnable(GL_COLOR_MATERIAL);
    const GLsizei stride = sizeof(CopyVertex);
    // An address in client memory, read when glDrawElements runs: the run must stay unchanged
    // until then, and no vertex buffer may be bound, or it would be taken as an offset.
    glVertexPointer(3, GL_FLOAT, stride, run.vertices[0].position);
    // Normals at another length than unit are handed over from a scratch
    // array: the copy keeps its own as they are.
    static thread_local std::vector<float> scaled;
    if (normalFactor != 1.0) {
        scaled.resize(run.vertices.size() * 3);
        const float f = static_cast<float>(normalFactor);
        for (std::size_t i = 0; i < run.vertices.size(); ++i)
            for (int k = 0; k < 3; ++k) scaled[3 * i + static_cast<std::size_t>(k)] = run.vertices[i].normal[k] * f;
        // Stride 0 means tightly packed: this array holds normals alone, three floats to a vertex.
        glNormalPointer(GL_FLOAT, 0, scaled.data());
    } else {
        glNormalPointer(GL_FLOAT, stride, run.vertices[0].normal);
    }
    // The texture passed in decides, not the run's own flag: with 0 a textured run is drawn in its
    // vertex colours, which are white.
    if (texture != 0) {
        state.disableArray(GL_COLOR_ARRAY);
        state.enableArray(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, run.vertices[0].texCoord);
        // With the colour array off this one colour holds for the whole run; white leaves the
        // texture untinted.
        glColor3f(1.0f, 1.0f, 1.0f);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
    } else {
        state.enableArray(GL_COLOR_ARRAY);
        state.disableArray(GL_TEXTURE_COORD_ARRAY);
        glColorPointer(3, GL_FLOAT, stride, run.vertices[0].color);
        glDisable(GL_TEXTURE_2D);
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.indices.size()), GL_UNSIGNED_INT, run.indices.data());
}
