// glmDraw's mode checks and the GL state it leaves; drawBoxOutline.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "obj/ObjDraw.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "visibility/BoxOutline.h"

namespace {

using test::ModelPtr;

// Writes the material file first, since the models name it in mtllib, then reads the model and
// throws away what the reader prints. googletest allows one stdout capture at a time, so this one
// must be closed before a test opens its own around glmDraw.
ModelPtr read(const std::string& name, const std::string& text)
{
    test::writeFile("draw.mtl", "newmtl red\nKd 1 0 0\n");
    testing::internal::CaptureStdout();
    ModelPtr m(glmReadOBJNotOptimized(test::writeFile(name, text)));
    testing::internal::GetCapturedStdout();
    return m;
}

// These texts are compared with the whole output, so they must match glmDraw's to the last
// character, line end included.
const std::string kWarnFlat = "glmDraw() warning: flat render mode requested with no facet normals defined.\n";
const std::string kWarnSmooth = "glmDraw() warning: smooth render mode requested with no normals defined.\n";
const std::string kWarnTexture =
    "glmDraw() warning: texture render mode requested with no texture coordinates defined.\n";
const std::string kWarnBoth =
    "glmDraw() warning: flat render mode requested and smooth render mode requested (using smooth).\n";
const std::string kWarnColor = "glmDraw() warning: color render mode requested with no materials defined.\n";
const std::string kWarnMaterial = "glmDraw() warning: material render mode requested with no materials defined.\n";
const std::string kWarnColorMaterial =
    "glmDraw() warning: color and material render mode requested using only material mode.\n";

// The modes are sums of bits: 1 flat, 2 smooth, 4 texture, 8 color, 16 material. So 10 is smooth
// with color, 24 is color with material, and 31 is all five. Each case checks the output and the
// state of GL_COLOR_MATERIAL.
TEST(ObjDraw, WarnsOfModesItCannotHonour)
{
    test::OsMesaSurface surface;
    const std::string triangle = "mtllib draw.mtl\nv 0 0 -1\nv 1 0 -1\nv 0 1 -1\nusemtl red\n";
    ModelPtr textured = read("textured.obj", triangle + "vt 0 0\nf 1/1 2/1 3/1\n");
    // The file has no normals, yet the smooth cases on this model expect no warning about them, so
    // the reader must have supplied some.
    ModelPtr plain = read("plain.obj", triangle + "f 1 2 3\n");
    ModelPtr noMaterials = read("nomat.obj", triangle + "f 1 2 3\n");
    // Cleared after reading, so the model keeps its triangles and normals and differs from the
    // plain one only in having no materials.
    noMaterials->materials.clear();
    ObjModel bare;
    // Stops here if a read failed, because the table below takes the raw pointers.
    ASSERT_TRUE(textured && plain && noMaterials);

    enum ColorMaterial { Off, On };
    // Color mode is expected to switch color material on and material mode to switch it off, with
    // material winning when both are asked for. Where the model has no materials, or neither mode
    // is asked for, the state must stay as it was.
    struct Case {
        const char* name;
        ObjModel* model;
        unsigned mode;
        std::string out;
        ColorMaterial before, after;
    };
    const std::vector<Case> cases = {
        {"smooth + color, no texcoords: silent", plain.get(), 10, "", Off, On},
        {"flat + smooth draws smooth", plain.get(), 3, kWarnBoth, On, On},
        {"texture without texcoords", plain.get(), 4, kWarnTexture, On, On},
        {"texture with texcoords: silent", textured.get(), 6, "", Off, Off},
        {"flat + smooth + texture with texcoords", textured.get(), 7, kWarnBoth, Off, Off},
        {"color and material", plain.get(), 24, kWarnColorMaterial, On, Off},
        {"material alone switches color material off", plain.get(), 16, "", On, Off},
        {"color without materials", noMaterials.get(), 8, kWarnColor, Off, Off},
        {"material without materials", noMaterials.get(), 16, kWarnMaterial, On, On},
        {"everything on a bare model", &bare, 31, kWarnFlat + kWarnSmooth + kWarnTexture + kWarnColor + kWarnMaterial,
         On, On},
        {"smooth on a bare model", &bare, 2, kWarnSmooth, Off, Off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for every case, since the one before may have changed it.
        c.before == On ? glEnable(GL_COLOR_MATERIAL) : glDisable(GL_COLOR_MATERIAL);
        testing::internal::CaptureStdout();
        glmDraw(c.model, c.mode);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE, c.after == On);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Triangles of a model built by hand whose indices name nothing are skipped.
TEST(ObjDraw, SkipsTrianglesWithBadIndices)
{
    test::OsMesaSurface surface(32, 32);
    ObjModel m;
    // Indices count from 1, so the first triple is a filler: twelve numbers hold three usable
    // vertices. The normals are laid out the same way.
    m.vertices = {0, 0, 0, -1, -1, 0, 1, -1, 0, 0, 1, 0};
    m.vertexCount = 3;
    m.normals = {0, 0, 0, 0, 0, 1};
    m.normalCount = 1;
    m.materials.resize(1);
    m.triangles.resize(2);
    m.triangles[0] = {{1, 2, 3}, {1, 1, 1}, {0, 0, 0}, 1};
    // Vertex 99 and normal 7 lie beyond the 3 vertices and 1 normal.
    m.triangles[1] = {{1, 2, 99}, {1, 1, 7}, {0, 0, 0}, 2};
    m.triangleCount = 2;
    ObjGroup* g = glmNewGroup(&m, "default");
    // Number 5 names no triangle, as only 0 and 1 exist.
    g->triangles = {0, 1, 5};
    g->triangleCount = 3;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glmDraw(&m, ModeSmooth);
    EXPECT_EQ(surface.pixel(16, 12), (std::array<int, 3>{255, 255, 255}));  // the good triangle
}

TEST(ObjDraw, BoxOutlineDrawsBlueEdgesAndRestoresPolygonMode)
{
    test::OsMesaSurface surface(64, 64);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Two units across 64 pixels put the box's left edge, x = -0.5, at column (1 - 0.5) * 32 = 16.
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Lighting is on before the call, so the pure blue below shows that the outline is not shaded
    // by it, and the state must be on again afterwards.
    glEnable(GL_LIGHTING);
    drawBoxOutline(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
    GLint mode[2];
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // Outline only: an edge is blue, the middle stays clear.
    bool blueEdge = false;
    // Searches two columns to each side of 16, because the exact column of a line on a pixel
    // border depends on rasterisation.
    for (int x = 14; x <= 18; ++x) blueEdge = blueEdge || surface.pixel(x, 32) == std::array<int, 3>{0, 0, 255};
    EXPECT_TRUE(blueEdge);
    EXPECT_EQ(surface.pixel(32, 32), (std::array<int, 3>{0, 0, 0}));
}

}  // namespace
