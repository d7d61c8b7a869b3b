// Facet and crease-angle vertex normals, on models read from inline files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "obj/ObjModel.h"
#include "obj/ObjNormals.h"
#include "obj/ObjReader.h"

namespace {

struct ModelFree {
    void operator()(ObjModel* m) const { glmFreeModel(m); }
};
using ModelPtr = std::unique_ptr<ObjModel, ModelFree>;
using Vec = std::array<float, 3>;

// Reads the text; `err` receives what went to stderr.
ModelPtr read(const std::string& text, std::string* err = nullptr)
{
    test::writeFile("dummy.mtl", "");
    test::writeFile("n.obj", text);
    testing::internal::CaptureStderr();
    ModelPtr m(glmReadOBJNotOptimized("n.obj"));
    std::fflush(stderr);
    const std::string captured = testing::internal::GetCapturedStderr();
    if (err) *err = captured;
    return m;
}

Vec normalAt(const ObjModel& m, int index)
{
    return {m.normals[3 * index], m.normals[3 * index + 1], m.normals[3 * index + 2]};
}

void expectVec(const Vec& a, const Vec& b)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-6) << i;
}

TEST(ObjNormals, TwoFacesAtRightAnglesGiveSixNormals)
{
    // t0 in the plane z = 0 (normal +z), t1 in y = 0 (normal +y), sharing the
    // edge from vertex 1 to vertex 2.
    ModelPtr m = read("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 2 1 4\n");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->normalCount, 6u);
    // Vertex by vertex: the newest face's averaged normal, then the copies.
    const Vec y{0, 1, 0}, z{0, 0, 1};
    const Vec expected[] = {y, z, y, z, z, y};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i + 1);
        expectVec(normalAt(*m, i + 1), expected[i]);
    }
    const ObjTriangle& t0 = m->triangles[0];
    const ObjTriangle& t1 = m->triangles[1];
    EXPECT_EQ((std::array<int, 3>{t0.normalIndices[0], t0.normalIndices[1], t0.normalIndices[2]}),
              (std::array<int, 3>{2, 4, 5}));
    EXPECT_EQ((std::array<int, 3>{t1.normalIndices[0], t1.normalIndices[1], t1.normalIndices[2]}),
              (std::array<int, 3>{3, 1, 6}));
    EXPECT_EQ(m->facetNormalCount, 2u);
    expectVec({m->facetNormals[3], m->facetNormals[4], m->facetNormals[5]}, z);
}

TEST(ObjNormals, FlatGridGetsOneNormalPerVertex)
{
    // 3 x 3 vertices in the plane y = 0, counter-clockwise from above.
    std::string text;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x) text += "v " + std::to_string(x) + " 0 " + std::to_string(-z) + "\n";
    for (int z = 0; z < 2; ++z) {
        for (int x = 0; x < 2; ++x) {
            const int a = 1 + z * 3 + x, b = a + 1, c = a + 4, d = a + 3;
            text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                    std::to_string(d) + "\n";
        }
    }
    ModelPtr m = read(text);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->triangleCount, 8u);
    ASSERT_EQ(m->normalCount, 9u);
    for (int i = 1; i <= 9; ++i) expectVec(normalAt(*m, i), {0, 1, 0});
    for (const ObjTriangle& t : m->triangles)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(t.normalIndices[k], t.vertexIndices[k]);
}

TEST(ObjNormals, CreaseAngleDecidesSharing)
{
    // Two faces hinged on the z axis, the second tilted by `degrees`.
    for (double degrees : {20.0, 40.0}) {
        SCOPED_TRACE(degrees);
        const double r = degrees * 3.14159265 / 180.0;
        char text[256];
        std::snprintf(text, sizeof text, "v 0 0 0\nv 0 0 -1\nv -1 0 0\nv %.9f %.9f 0\nf 1 2 3\nf 2 1 4\n",
                      std::cos(r), std::sin(r));
        ModelPtr m = read(text);
        ASSERT_TRUE(m);
        const bool shared = degrees < 30.0;
        // The hinge vertices 1 and 2 get one normal each when shared, two else.
        EXPECT_EQ(m->normalCount, shared ? 4u : 6u);
        EXPECT_EQ(m->triangles[0].normalIndices[0] == m->triangles[1].normalIndices[1], shared);
        if (shared) {
            const Vec n = normalAt(*m, m->triangles[0].normalIndices[0]);
            expectVec(n, {static_cast<float>(-std::sin(r / 2)), static_cast<float>(std::cos(r / 2)), 0});
        }
    }
}

TEST(ObjNormals, CubeCornerAveragesOnlyTheReferencePlane)
{
    // A unit cube whose six faces are all split by a diagonal through vertex
    // 1, so that vertex 1 has two triangles in each of three planes.
    ModelPtr m = read("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                      "f 1 3 2\nf 1 4 3\n"   // z = 0
                      "f 1 2 6\nf 1 6 5\n"   // y = 0
                      "f 1 5 8\nf 1 8 4\n"   // x = 0
                      "f 5 6 7\nf 5 7 8\nf 2 3 7\nf 2 7 6\nf 4 8 7\nf 4 7 3\n");
    ASSERT_TRUE(m);
    std::vector<int> atVertex1;
    for (const ObjTriangle& t : m->triangles)
        for (int k = 0; k < 3; ++k)
            if (t.vertexIndices[k] == 1) atVertex1.push_back(t.normalIndices[k]);
    ASSERT_EQ(atVertex1.size(), 6u);
    // The newest triangle at vertex 1 is "f 1 8 4" in x = 0: its twin in that
    // plane shares the averaged normal 1; the four others have copies.
    EXPECT_EQ(atVertex1[4], 1);
    EXPECT_EQ(atVertex1[5], 1);
    expectVec(normalAt(*m, 1), {-1, 0, 0});
    EXPECT_EQ(std::set<int>(atVertex1.begin(), atVertex1.end()).size(), 5u);
    expectVec(normalAt(*m, atVertex1[0]), {0, 0, -1});
    expectVec(normalAt(*m, atVertex1[1]), {0, 0, -1});
    expectVec(normalAt(*m, atVertex1[2]), {0, -1, 0});
}

TEST(ObjNormals, UnusedVertexIsWarnedOnceEach)
{
    for (int unused : {1, 2}) {
        SCOPED_TRACE(unused);
        std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
        for (int i = 0; i < unused; ++i) text += "v 5 5 5\n";
        std::string err;
        ModelPtr m = read(text + "f 1 2 3\n", &err);
        ASSERT_TRUE(m);
        std::string expected;
        for (int i = 0; i < unused; ++i) expected += "glmVertexNormals(): vertex w/o a triangle\n";
        EXPECT_EQ(err, expected);
        EXPECT_EQ(m->normalCount, 3u);
    }
}

TEST(ObjNormals, ZeroAreaTrianglesNeverSpoilNormals)
{
    struct Case {
        const char* name;
        std::string faces;
    };
    // Vertex 1 is shared by two coplanar proper faces (normal +z) and,
    // newest, a face of zero area, which must not keep the two apart.
    const std::vector<Case> cases = {
        {"repeated vertex", "f 1 2 2\n"},
        {"collinear corners", "f 1 2 4\n"},
        {"not-a-number corner", "f 1 5 2\n"},
        {"infinite corner", "f 1 6 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        ModelPtr m = read("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nv nan 0 0\nv 1e39 1 1\nv -1 1 0\n"
                          "f 1 2 3\nf 1 3 7\n" + c.faces, &err);
        ASSERT_TRUE(m);
        for (float n : m->normals) ASSERT_TRUE(std::isfinite(n));
        for (float n : m->facetNormals) ASSERT_TRUE(std::isfinite(n));
        expectVec({m->facetNormals[9], m->facetNormals[10], m->facetNormals[11]}, {0, 0, 0});
        EXPECT_EQ(m->triangles[0].normalIndices[0], m->triangles[1].normalIndices[0]);
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k) expectVec(normalAt(*m, m->triangles[t].normalIndices[k]), {0, 0, 1});
        // Every corner of the zero-area face has a normal of its own.
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(m->triangles[2].normalIndices[k], 1);
            EXPECT_LE(static_cast<std::uint32_t>(m->triangles[2].normalIndices[k]), m->normalCount);
        }
    }
}

TEST(ObjNormals, VectorHelpers)
{
    float u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, out[3];
    glmVecCross(u, v, out);
    expectVec({out[0], out[1], out[2]}, {0, 0, 1});
    float w[3] = {3, 0, 4};
    glmVecUnit(w);
    expectVec({w[0], w[1], w[2]}, {0.6f, 0, 0.8f});
    EXPECT_FLOAT_EQ(glmVecDot(u, w), 0.6f);
    float zero[3] = {0, 0, 0};
    glmVecUnit(zero);
    expectVec({zero[0], zero[1], zero[2]}, {0, 0, 0});
}

}  // namespace
