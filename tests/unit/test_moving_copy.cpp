// The simplified copies drawn while the view moves: taken from each kind of
// slot (plain OBJ, octree OBJ, document), they keep their material runs and
// texture coordinates, are placed as the scene places its shapes, and
// simplify to their budget; the background build gives what the direct
// call gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "obj/ObjReaderOptimized.h"
#include "render/MovingCopy.h"
#include "scene/SceneModel.h"
#include "visibility/Octree.h"

namespace {

constexpr int kCells = 40;  // a grid of kCells x kCells quads, two triangles each
constexpr std::int64_t kGridTriangles = 2LL * kCells * kCells;

double height(double x, double y) { return 0.05 * std::sin(6.0 * x) * std::cos(5.0 * y); }

// A wavy grid over the unit square: its left half in material "red", its
// right half in "blue", which has a colour map; every corner has a texture
// coordinate (its x, y) and a normal.
std::string gridObj()
{
    std::string text = "mtllib grid.mtl\n";
    char line[160];
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const double x = double(i) / kCells, y = double(j) / kCells;
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn 0 0 1\n", x, y, height(x, y), x, y);
            text += line;
        }
    const auto at = [](int i, int j) { return j * (kCells + 1) + i + 1; };
    for (int half = 0; half < 2; ++half) {
        text += half == 0 ? "usemtl red\n" : "usemtl blue\n";
        for (int j = 0; j < kCells; ++j)
            for (int i = half * kCells / 2; i < (half + 1) * kCells / 2; ++i) {
                const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a,
                              a, b, b, b, c, c, c, a, a, a, c, c, c, d, d, d);
                text += line;
            }
    }
    return text;
}

const char* kGridMtl = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\nmap_Kd blue.png\n";

// The same grid as a document shape with a red and a textured material,
// placed by a node 100 units along x under the y-up base transform (scale
// 0.01), a second node mirroring it in x.
void fillScene(SceneModel& scene, ErrorLog& log)
{
    scene.setYUp(true);
    SceneMaterial red;
    red.name = "red";
    red.red = 1.0f;
    SceneMaterial textured;
    textured.name = "textured";
    textured.texture = 7;
    scene.addMaterial(red, "red");
    scene.addMaterial(textured, "textured");
    SceneShape* shape = scene.newShape();
    const int vertices = (kCells + 1) * (kCells + 1);
    shape->addVertexCapacity(vertices);
    shape->addNormalCapacity(1);
    shape->addTexCoordCapacity(vertices);
    shape->addTriangleCapacity(kGridTriangles);
    scene.allocateShapes();
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const double x = double(i) / kCells, y = double(j) / kCells;
            shape->addVertex(x, y, height(x, y));
            shape->addTexCoord(x, y);
        }
    shape->addNormal(0.0, 0.0, SceneShape::kDocumentNormalScale);
    const auto at = [](int i, int j) { return j * (kCells + 1) + i; };
    for (int half = 0; half < 2; ++half) {
        shape->beginRun(half, half);
        for (int j = 0; j < kCells; ++j)
            for (int i = half * kCells / 2; i < (half + 1) * kCells / 2; ++i) {
                for (int v : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                    shape->addCorner(v, 0, v, half);
            }
    }
    scene.addTriangles(kGridTriangles);
    const double moved[16] = {1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double mirrored[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const double* rows : {moved, mirrored}) {
        auto node = std::make_unique<SceneNode>("n", log);
        node->setMatrix(rows);
        node->addShape(shape);
        scene.addRootNode(node);
    }
    scene.resolveInstances();
}

struct Taken {
    CopyMesh mesh;
    std::int64_t fullTriangles;
    // (material, textured) of every run the slot draws.
    std::set<std::pair<int, bool>> runs;
    // The placed box in x the copy's positions must lie in.
    float minX, maxX;
    // Shared corners are taken once (a vertex a grid point and run, about
    // half a vertex a triangle), not once a triangle.
    bool shared;
};

std::set<std::pair<int, bool>> runsOf(const CopyMesh& mesh)
{
    std::set<std::pair<int, bool>> runs;
    for (const CopyRun& run : mesh.runs) runs.insert({run.material, run.textured});
    return runs;
}

}  // namespace

TEST(MovingCopy, SimplifiedCopiesKeepRunsTextureCoordinatesAndPlaces)
{
    test::writeFile("grid.mtl", kGridMtl);
    const std::string obj = test::writeFile("grid.obj", gridObj());

    ObjModel* plainRead = nullptr;
    ASSERT_TRUE(readObjPlain(obj, plainRead).isLoaded());
    test::ModelPtr plain(plainRead);
    ASSERT_EQ(plain->materials.size(), 3u);  // default, red, blue
    // The reader gives each position normals of its own; here every corner
    // names normal 1, as no corner index can be shared by.
    ObjModel* flatRead = nullptr;
    ASSERT_TRUE(readObjPlain(obj, flatRead).isLoaded());
    test::ModelPtr flat(flatRead);
    for (std::size_t t = 0; t < flat->triangles.size(); ++t)
        for (std::int32_t& n : flat->triangles[t].normalIndices) n = 1;
    Octree tree;
    ObjModel* octreeRead = nullptr;
    ASSERT_TRUE(readObjOptimized(obj, tree, octreeRead).isLoaded());
    test::ModelPtr octree(octreeRead);
    ErrorLog log("moving_copy_log.txt");
    SceneModel scene(log);
    fillScene(scene, log);
    ASSERT_EQ(scene.drawnTriangles(), 2 * kGridTriangles);

    // The plain slot draws blue (material 2) with its map: a made-up GL name.
    const std::vector<unsigned> blueMapped{0, 0, 9};
    struct Case {
        const char* name;
        std::function<Taken()> take;
    };
    const Case cases[] = {
        {"plain OBJ, blue mapped",
         [&] {
             return Taken{copyOfObjModel(*plain, blueMapped), kGridTriangles, {{1, false}, {2, true}}, 0.0f, 1.0f,
                          true};
         }},
        {"plain OBJ, no maps",
         [&] { return Taken{copyOfObjModel(*plain, {}), kGridTriangles, {{1, false}, {2, false}}, 0.0f, 1.0f, true}; }},
        // One normal index for every position: nothing is shared by index.
        {"plain OBJ, one normal",
         [&] { return Taken{copyOfObjModel(*flat, {}), kGridTriangles, {{1, false}, {2, false}}, 0.0f, 1.0f, false}; }},
        // The octree slot without maps: one run per diffuse colour.
        {"octree OBJ",
         [&] { return Taken{copyOfOctreeModel(*octree, tree), kGridTriangles, {{-1, false}}, 0.0f, 1.0f, true}; }},
        // Placed at x 1 (100 x 0.01) and mirrored to -0.01 .. 0.
        {"document, two placements",
         [&] { return Taken{copyOfScene(scene), 2 * kGridTriangles, {{0, false}, {1, true}}, -0.01f, 1.01f, false}; }},
    };
    constexpr std::int64_t kBudget = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Taken taken = c.take();
        EXPECT_EQ(taken.mesh.triangles(), taken.fullTriangles);
        EXPECT_EQ(runsOf(taken.mesh), taken.runs);
        std::size_t vertices = 0;
        for (const CopyRun& run : taken.mesh.runs) vertices += run.vertices.size();
        if (taken.shared) {
            EXPECT_LT(vertices, static_cast<std::size_t>(2 * taken.fullTriangles));
        } else {
            EXPECT_EQ(vertices, static_cast<std::size_t>(3 * taken.fullTriangles));
        }
        const CopyMesh simplified = simplifyCopy(taken.mesh, kBudget);
        EXPECT_EQ(simplified.placed, taken.mesh.placed);
        EXPECT_LE(simplified.triangles(), kBudget + kBudget / 10);
        EXPECT_GE(simplified.triangles(), kBudget / 4);
        EXPECT_EQ(runsOf(simplified), taken.runs);
        std::set<std::vector<float>> colors;
        for (const CopyRun& run : simplified.runs) {
            ASSERT_FALSE(run.indices.empty());
            ASSERT_EQ(run.indices.size() % 3, 0u);
            float minS = 1.0f, maxS = 0.0f;
            for (std::uint32_t i : run.indices) {
                ASSERT_LT(i, run.vertices.size());
                const CopyVertex& v = run.vertices[i];
                EXPECT_GE(v.position[0], taken.minX - 1e-4f);
                EXPECT_LE(v.position[0], taken.maxX + 1e-4f);
                EXPECT_NEAR(std::hypot(v.normal[0], v.normal[1], v.normal[2]), 1.0, 1e-3);
                minS = std::min(minS, v.texCoord[0]);
                maxS = std::max(maxS, v.texCoord[0]);
                if (!run.textured) colors.insert({v.color[0], v.color[1], v.color[2]});
            }
            if (run.textured) {
                // Texture coordinates kept: the half's own span of s.
                EXPECT_LT(minS, maxS);
                EXPECT_GE(minS, 0.0f);
                EXPECT_LE(maxS, 1.0f);
            } else {
                EXPECT_EQ(maxS, 0.0f);
            }
        }
        // The untextured triangles keep their materials' colours.
        std::set<std::vector<float>> expected;
        for (const auto& [material, textured] : taken.runs)
            if (!textured) expected.insert(material == 2 ? std::vector<float>{0, 0, 1} : std::vector<float>{1, 0, 0});
        if (std::string(c.name) == "octree OBJ") expected = {{1, 0, 0}, {0, 0, 1}};
        EXPECT_EQ(colors, expected);
    }
}

TEST(MovingCopy, BackgroundBuildGivesTheDirectResultAndADiscardedOneStops)
{
    test::writeFile("grid.mtl", kGridMtl);
    const std::string obj = test::writeFile("grid.obj", gridObj());
    ObjModel* read = nullptr;
    ASSERT_TRUE(readObjPlain(obj, read).isLoaded());
    test::ModelPtr model(read);
    const CopyMesh taken = copyOfObjModel(*model, {});
    const CopyMesh direct = simplifyCopy(taken, 300);

    CopyBuild build(taken, 300);
    build.wait();
    ASSERT_TRUE(build.done());
    const CopyMesh built = build.take();
    ASSERT_EQ(built.runs.size(), direct.runs.size());
    for (std::size_t r = 0; r < direct.runs.size(); ++r) {
        EXPECT_EQ(built.runs[r].indices, direct.runs[r].indices);
        EXPECT_EQ(built.runs[r].vertices.size(), direct.runs[r].vertices.size());
    }
    EXPECT_TRUE(build.take().runs.empty());  // taken once

    // Discarded at once: the thread is told to stop and joined; what it
    // owned goes with it (the sanitizer builds check).
    { CopyBuild discarded(taken, 300); }

    // A copy already within its budget is only welded.
    const CopyMesh whole = simplifyCopy(taken, 10 * kGridTriangles);
    EXPECT_EQ(whole.triangles(), kGridTriangles);
}
