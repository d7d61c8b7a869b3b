// The OBJ reader of the octree path and the renderer's octree slot.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Viewer.h"
#include "obj/ObjModel.h"
#include "obj/ObjReaderOptimized.h"
#include "render/Renderer.h"
#include "visibility/Octree.h"

namespace {

using test::ModelPtr;

struct Read {
    ModelPtr model;
    std::string err;
};

// Runs the read inside captureOutput to get at the reader's messages and takes over the returned
// raw pointer with reset, so the model is freed with the Read. The model is null when the file is
// refused. A successful read also replaces the octree that root() returns.
Read readPath(const std::string& path)
{
    Read r;
    // Through the renderer's slot reader: the viewer's octree is rebuilt and
    // the renderer keeps the model's leaf size.
    Renderer& renderer = test::engine();
    r.err = test::captureOutput([&] { r.model.reset(renderer.readOctreeModel(path)); }).err;
    return r;
}

// Writes the text first and reads the path that writeFile returns. Calls with the default name
// overwrite the same file, so each text must be read before the next one is written.
Read readText(const std::string& text, const std::string& path = "model.obj")
{
    return readPath(test::writeFile(path, text));
}

// Asks the viewer at each call instead of keeping a reference, because a successful read rebuilds
// the octree. It dereferences without a check, so a tree must exist before the first call.
const Octree& root() { return *Viewer::instance().octree(); }

// Pure red and pure green let a corner's colour tell which group its face came from; faces outside
// both keep the default grey of 0.8.
const char* kMaterials = R"(newmtl A
Kd 1 0 0
newmtl B
Kd 0 1 0
)";

// Two coplanar triangles under different materials share the edge 2-3, so
// their corners there share smoothed normals; plus faces of "default" and
// a second run of A.
const char* kGroupedModel = R"(mtllib m.mtl
v 0 0 0
v 1 0 0
v 0 1 0
v 1 1 0
v 5 0 0
v 6 0 0
v 5 1 0
f 5 6 7
usemtl A
f 1 2 3
usemtl B
f 2 4 3
usemtl A
f 6 7 5
)";

}  // namespace

TEST(ObjReaderOptimized, GrowsTheModelBoxIntoACubeAndSetsTheLeafSize)
{
    Renderer& renderer = test::engine();
    // The box takes in the origin as well as the vertices, and its longest edge becomes the cube's
    // side. y grows upward from its minimum while z grows both ways from its middle: in the second
    // case x spans 0 to 110, so y becomes 0 to 110 and z, 0 to 1 with middle 0.5, becomes -54.5 to
    // 55.5.
    const struct {
        const char* name;
        const char* obj;
        float bounds[6];
        double leafSize;
    } cases[] = {
        {"grown upward in y", "v 0 0 -5\nv 10 0 5\nv 0 2 0\nf 1 2 3\n", {0, 0, -5, 10, 10, 5}, 1},
        {"origin inside the box", "v 100 0 0\nv 110 1 0\nv 100 0 1\nf 1 2 3\n",
         {0, 0, -54.5f, 110, 110, 55.5f}, 1},
        {"one triangle across the axes", "v 10 0 0\nv 0 10 0\nv 0 0 10\nf 1 2 3\n",
         {0, 0, 0, 10, 10, 10}, 2},
        {"flat model", "v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n", {0, 0, -5, 10, 10, 5}, 0},
        {"1000 units each way", "v 1000 0 0\nv 0 1000 0\nv 0 0 1000\nf 1 2 3\n",
         {0, 0, 0, 1000, 1000, 1000}, 215},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that none of the cases expects, so a leaf size left over from the previous case
        // cannot pass for a fresh result.
        renderer.setOctreeLeafSize(50);
        Read r = readText(c.obj);
        ASSERT_TRUE(r.model);
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(r.model->bounds[i], c.bounds[i]) << i;
        EXPECT_EQ(r.model->octreeLeafSize, c.leafSize);
        EXPECT_EQ(renderer.octreeLeafSize(), c.leafSize);
        EXPECT_EQ(root().triangleCount(), 1);
        EXPECT_FLOAT_EQ(root().minX(), c.bounds[0]);
        EXPECT_FLOAT_EQ(root().maxX(), c.bounds[3]);
        EXPECT_TRUE(r.model->octreeTriangles.empty());
    }
}

TEST(ObjReaderOptimized, RecordsFollowTheGroupListWithTheirCornerArrays)
{
    test::engine();
    test::writeFile("m.mtl", kMaterials);
    Read r = readText(kGroupedModel);
    ASSERT_TRUE(r.model);
    const ObjModel& m = *r.model;
    ASSERT_TRUE(root().isLeaf());
    const OctreeRecords& records = root().triangles();
    ASSERT_EQ(records.size(), 4u);

    // Newest group first: B, then A (both of its faces in order), then default.
    const struct {
        float corner0[3];
        float colour[3];
    } expected[] = {
        {{1, 0, 0}, {0, 1, 0}},        // B: f 2 4 3
        {{0, 0, 0}, {1, 0, 0}},        // A: f 1 2 3
        {{6, 0, 0}, {1, 0, 0}},        // A: f 6 7 5
        {{5, 0, 0}, {0.8f, 0.8f, 0.8f}},  // default: f 5 6 7
    };
    // Twelve corners and the entry at index 0, which no corner may use. No two corners share an
    // index here, because the faces that meet at a vertex differ in material and an index holds
    // one colour.
    const std::size_t entries = m.cornerPositions.size() / 3;
    EXPECT_EQ(entries, 3 * 4 + 1u);
    ASSERT_EQ(m.cornerColors.size(), m.cornerPositions.size());
    for (std::size_t t = 0; t < records.size(); ++t) {
        SCOPED_TRACE(t);
        const OctreeTriangle& rec = records[t];
        EXPECT_EQ(rec.ordinal, static_cast<int>(t));
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(rec.position[0][i], expected[t].corner0[i]);
        for (int k = 0; k < 3; ++k) {
            const int n = rec.corner[k];
            ASSERT_GT(n, 0);
            ASSERT_LT(static_cast<std::size_t>(n), entries);
            ASSERT_LE(static_cast<std::uint32_t>(n), m.normalCount);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(m.cornerPositions[3 * n + i], rec.position[k][i]);
                EXPECT_EQ(m.cornerColors[3 * n + i], expected[t].colour[i]);
                // All faces lie in z = 0: every normal is +z.
                EXPECT_FLOAT_EQ(m.normals[3 * n + i], i == 2 ? 1.0f : 0.0f);
            }
        }
    }
    // The corners of A and B on their shared edge no longer share indices.
    EXPECT_NE(records[0].corner[0], records[1].corner[1]);  // vertex 2
    EXPECT_NE(records[0].corner[2], records[1].corner[2]);  // vertex 3
}

// With colour maps each corner index carries one texture coordinate: a seam
// (one vertex, two texture coordinates) splits the index; corners without
// texture coordinates are marked untextured. Without maps nothing changes.
TEST(ObjReaderOptimized, ColourMapsGiveEveryCornerIndexItsTextureCoordinate)
{
    test::engine();
    // Vertex 2 is used with texture coordinates 2 and 4, so it needs two indices; vertex 3 is used
    // twice with coordinate 3 and keeps one. The third face is also read under "painted", but has
    // no texture coordinates.
    const std::string obj = "mtllib maps.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 3 0 0\nv 4 0 0\nv 3 1 0\n"
                            "vt 0 0\nvt 1 0\nvt 0 1\nvt 0.5 0.5\nusemtl painted\n"
                            "f 1/1 2/2 3/3\nf 2/4 4/2 3/3\nf 5 6 7\n";
    test::writeFile("maps.mtl", "newmtl painted\nKd 0.5 0.5 0.5\n");
    Read plain = readText(obj, "unmapped.obj");
    ASSERT_TRUE(plain.model);
    EXPECT_TRUE(plain.model->cornerTexCoords.empty());
    EXPECT_TRUE(plain.model->cornerMaterials.empty());

    // Only the library changes between the two reads, so the difference in the results comes from
    // map_Kd. The test writes no absent.png: the name in the material is enough to bring in the
    // extra arrays.
    test::writeFile("maps.mtl", "newmtl painted\nKd 0.5 0.5 0.5\nmap_Kd absent.png\n");
    Read r = readText(obj, "mapped.obj");
    ASSERT_TRUE(r.model);
    const ObjModel& m = *r.model;
    EXPECT_EQ(m.normalCount, plain.model->normalCount + 1);  // vertex 2 split
    const std::size_t entries = m.cornerPositions.size() / 3;
    ASSERT_EQ(m.cornerTexCoords.size(), entries * 2);
    ASSERT_EQ(m.cornerMaterials.size(), entries);
    const OctreeRecords& records = root().triangles();
    ASSERT_EQ(records.size(), 3u);
    // Group "painted" first: its two faces, then "default"'s face.
    const float expected[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{0.5f, 0.5f}, {1, 0}, {0, 1}}};
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(t * 3 + k);
            const int n = records[t].corner[k];
            EXPECT_EQ(m.cornerMaterials[n], 1);
            EXPECT_FLOAT_EQ(m.cornerTexCoords[2 * n], expected[t][k][0]);
            EXPECT_FLOAT_EQ(m.cornerTexCoords[2 * n + 1], expected[t][k][1]);
        }
    }
    EXPECT_NE(records[0].corner[1], records[1].corner[0]);  // vertex 2, two texture coordinates
    EXPECT_EQ(records[0].corner[2], records[1].corner[2]);  // vertex 3, one
    // The -1 comes from the missing texture coordinates, not from another material: this face
    // follows usemtl painted like the two before it.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.cornerMaterials[records[2].corner[k]], -1);
}

TEST(ObjReaderOptimized, FailedReadLeavesTheOctreeAsItWas)
{
    Renderer& renderer = test::engine();
    // A model that no failing case could be mistaken for: two triangles and a cube reaching x =
    // 1000, where bad-index.obj has one face and vertices only up to x = 1.
    ASSERT_TRUE(readText("v 0 0 0\nv 1000 0 0\nv 0 1000 1000\nf 1 2 3\nf 3 2 1\n").model);
    const double leafSize = renderer.octreeLeafSize();
    ASSERT_EQ(root().triangleCount(), 2);

    const struct {
        const char* name;
        const char* obj;
        const char* path;
        const char* err;
    } cases[] = {
        {"missing file", nullptr, "no-such-model.obj",
         "glmReadOBJOptimized() failed: can't open data file \"no-such-model.obj\".\n"},
        {"face beyond the vertices", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "bad-index.obj",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null obj means that the file is not written at all, which gives the missing file; a
        // null err leaves the message unchecked.
        Read r = c.obj ? readText(c.obj, c.path) : readPath(c.path);
        EXPECT_FALSE(r.model);
        if (c.err) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(root().triangleCount(), 2);
        EXPECT_EQ(root().maxX(), 1000.0f);
        EXPECT_EQ(renderer.octreeLeafSize(), leafSize);
    }
}

TEST(ObjReaderOptimized, EveryPrefixOfAFileReadsSafely)
{
    test::engine();
    test::writeFile("m.mtl", kMaterials);
    const std::string text = std::string(kGroupedModel) +
                             "vn 0 0 1\nvt 0.5 0.5\nf 1/1/1 2/1/1 4/1/1 3/1/1\nf 5//1 6//1 7//1\n";
    // Starts with the empty text and ends with the whole one. A cut can fall inside a number or a
    // face, so a prefix may be refused; what is accepted must have all its triangles in the tree
    // and every corner index inside the arrays.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        SCOPED_TRACE(n);
        Read r = readText(text.substr(0, n), "prefix.obj");
        if (!r.model) continue;
        const int entries = static_cast<int>(r.model->cornerPositions.size() / 3);
        EXPECT_EQ(root().triangleCount(), static_cast<int>(r.model->triangleCount));
        EXPECT_LT(root().maxCornerIndex(), entries);
        EXPECT_LE(root().maxCornerIndex(), static_cast<int>(r.model->normalCount));
    }
}

TEST(ObjReaderOptimized, LoadModelFillsTheSlotOrReportsAnInvalidFile)
{
    Renderer& renderer = test::engine();
    test::MessageRecorder messages;
    test::writeFile("two.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 3 2\n");
    test::writeFile("three.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3 4\nf 1 3 2\n");

    // Results are taken into locals while the output is captured and compared after it ends, since
    // a failure printed in between would be swallowed with the captured text.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    renderer.loadModel("two.obj");
    const int firstCount = renderer.triangleCount();
    const bool firstLoaded = renderer.octreeModel() != nullptr;
    renderer.loadModel("three.obj");
    const int secondCount = renderer.triangleCount();
    const bool secondLoaded = renderer.octreeModel() != nullptr;
    const bool noMessageYet = messages.messages().empty();
    renderer.loadModel("missing.obj");
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    EXPECT_TRUE(firstLoaded);
    EXPECT_EQ(firstCount, 2);
    EXPECT_TRUE(secondLoaded);
    EXPECT_EQ(secondCount, 3);
    EXPECT_TRUE(noMessageYet);
    // The failed load empties the slot instead of keeping the model of three.obj, so the count
    // drops from 3 to 0.
    EXPECT_EQ(renderer.octreeModel(), nullptr);
    EXPECT_EQ(renderer.triangleCount(), 0);
    EXPECT_EQ(root().triangleCount(), 3);  // the tree of the last good load stays
    ASSERT_EQ(messages.messages().size(), 1u);
    const platform::Message& box = messages.messages()[0];
    EXPECT_EQ(box.text, "Not a valid model file!");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.icon, platform::MessageIcon::Error);
    EXPECT_EQ(box.owner, platform::MessageOwner::Focus);
}
