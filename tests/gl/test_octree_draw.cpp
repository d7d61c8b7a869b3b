// The octree slot drawn offscreen: what the octree gathers is what shows.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "obj/ObjModel.h"
#include "render/Renderer.h"
#include "visibility/Frustum.h"
#include "visibility/Octree.h"

namespace {

using Image = std::vector<std::uint8_t>;

test::DrawingEngine& scene()
{
    return test::drawingEngine();
}

// The viewer's octree, whose counters hold the last frame's gathering.
const Octree& viewerOctree()
{
    return *Viewer::instance().octree();
}

using test::placeEyeAtOrigin;

Image frame() { return test::drawnFrame(); }

// A grid of cells x cells squares (two triangles each) over [-half, half]^2
// at depth z, facing +z, with a gentle bump; material "red" left of x = 0
// and "green" right of it, sharing the vertices of the middle column.
std::string gridObj(int cells, float half, float z, float bump)
{
    std::string s = "mtllib grid.mtl\n";
    char line[128];
    // Writes (cells + 1) x (cells + 1) vertices row by row from the bottom left; the face indices
    // below rely on this order.
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            // With 24 cells and a half width of 6, i = 0, 12 and 24 give x = -6, 0 and 6.
            float x = -half + 2 * half * i / cells;
            float y = -half + 2 * half * j / cells;
            std::snprintf(line, sizeof line, "v %g %g %g\n", x, y,
                          z + bump * std::sin(x * 0.3f) * std::cos(y * 0.2f));
            s += line;
        }
    }
    for (int side = 0; side < 2; ++side) {
        s += side == 0 ? "usemtl red\n" : "usemtl green\n";
        for (int j = 0; j < cells; ++j) {
            // Side 0 takes the left half of the columns and side 1 the rest: for 24 cells, 0 to 11
            // and 12 to 23. The colours meet at x = 0 only for an even number of cells.
            for (int i = side * cells / 2; i < (side + 1) * cells / 2; ++i) {
                // OBJ indices start at 1. The corners run counter-clockwise seen from +z, starting
                // at the lower left. For 24 cells a row has 25 vertices, so the first square is 1,
                // 2, 27, 26 and splits into 1 2 27 and 1 27 26.
                int a = j * (cells + 1) + i + 1, b = a + 1, c = a + cells + 2, d = a + cells + 1;
                std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
                s += line;
            }
        }
    }
    return s;
}

// The grids name grid.mtl, so this has to run before they are loaded. Pure red and pure green let
// a test tell the halves apart by one channel.
void writeMaterials()
{
    test::writeFile("grid.mtl", "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n");
}

void load(bool octree, const std::string& path)
{
    Renderer& r = scene().renderer;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Empties every slot first, so the plain and octree models are never drawn together. A path
    // that doesn't exist therefore leaves an empty scene, which the tests use as their background
    // picture.
    r.clearModels();
    if (octree)
        r.loadModel(path);
    else
        r.loadPlainModel(path);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

std::array<int, 3> pixelOf(const Image& img, int x, int y)
{
    // Four bytes per pixel, row after row: (60, 128) in a picture 256 wide starts at (128 * 256 +
    // 60) * 4 = 131312.
    std::size_t at = (static_cast<std::size_t>(y) * scene().surface.width() + x) * 4;
    return {img[at], img[at + 1], img[at + 2]};
}

}  // namespace

TEST(OctreeDraw, ModelBehindTheEyeGathersAndDrawsNothing)
{
    placeEyeAtOrigin();
    writeMaterials();
    // 45000 triangles: more than one leaf holds, so the root splits.
    const std::string path = test::writeFile("behind.obj", gridObj(150, 50, 50, 1));
    load(true, "no-model-yet.obj");
    const Image empty = frame();

    load(true, path);
    ASSERT_NE(scene().renderer.octreeModel(), nullptr);
    ASSERT_FALSE(Viewer::instance().octree()->isLeaf());
    const Image behind = frame();
    EXPECT_EQ(viewerOctree().getNodesInView(), 0);
    EXPECT_EQ(viewerOctree().gatheredIndexCount(), 0);
    EXPECT_TRUE(behind == empty);
}

TEST(OctreeDraw, ModelInViewIsDrawnInItsColours)
{
    placeEyeAtOrigin();
    writeMaterials();
    load(true, test::writeFile("ahead.obj", gridObj(150, 50, -50, 1)));
    ASSERT_NE(scene().renderer.octreeModel(), nullptr);
    const Image img = frame();
    EXPECT_GT(viewerOctree().getNodesInView(), 0);
    EXPECT_EQ(viewerOctree().getTrianglesInView(), viewerOctree().gatheredIndexCount() / 3);

    const struct {
        const char* name;
        int x, y;
        bool red;
    } probes[] = {{"left", 60, 128, true}, {"right", 196, 128, false},
                  {"lower left", 30, 20, true}, {"upper right", 230, 240, false}};
    for (const auto& p : probes) {
        SCOPED_TRACE(p.name);
        std::array<int, 3> c = pixelOf(img, p.x, p.y);
        EXPECT_GT(p.red ? c[0] : c[1], 150);
        EXPECT_LT(p.red ? c[1] : c[0], 60);
        EXPECT_LT(c[2], 60);
    }

    // The gathered cells' outlines show in blue on request.
    scene().renderer.toggleOctreeBoxes();
    const Image boxes = frame();
    scene().renderer.toggleOctreeBoxes();
    int blue = 0;
    for (std::size_t i = 0; i < boxes.size(); i += 4)
        blue += boxes[i + 2] > 150 && boxes[i] < 80 && boxes[i + 1] < 80;
    EXPECT_GT(blue, 100);
}

TEST(OctreeDraw, OctreePictureEqualsThePlainPicture)
{
    placeEyeAtOrigin();
    writeMaterials();
    // Small, wholly in view, smoothly curved across its two materials.
    const std::string path = test::writeFile("small.obj", gridObj(24, 6, -30, 1.5f));
    load(false, path);
    ASSERT_NE(scene().renderer.plainModel(), nullptr);
    const Image plain = frame();
    load(true, path);
    ASSERT_NE(scene().renderer.octreeModel(), nullptr);
    const Image octree = frame();
    ASSERT_EQ(viewerOctree().getTrianglesInView(), 24 * 24 * 2);

    int differing = 0, modelPixels = 0;
    const Image empty = [] {
        load(true, "none.obj");
        return frame();
    }();
    for (std::size_t i = 0; i < plain.size(); i += 4) {
        bool model = false;
        for (int k = 0; k < 3; ++k) {
            if (std::abs(plain[i + k] - octree[i + k]) > 2) ++differing;
            model = model || plain[i + k] != empty[i + k];
        }
        modelPixels += model;
    }
    EXPECT_GT(modelPixels, 5000);  // the model covers a good part of the picture
    EXPECT_EQ(differing, 0);
}

TEST(OctreeDraw, ExtractReadsTheCurrentMatrices)
{
    // Called for its effect, not its result: the GL calls below need the engine's context.
    scene();
    glMatrixMode(GL_PROJECTION);
    // Both matrices are saved here and restored below, so the odd frustum and rotation don't reach
    // later drawing.
    glPushMatrix();
    glLoadIdentity();
    glFrustum(-1, 1, -0.5, 0.5, 1, 50);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(30, 0, 1, 0);
    glTranslatef(-3, 1, 2);
    float proj[16], modl[16];
    // Reading back what GL holds gives both extractions the same numbers, which is why the planes
    // can be compared exactly.
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, modl);
    Frustum fromGl, fromArrays;
    fromGl.extract();
    fromArrays.extractFrom(proj, modl);
    // The modelview matrix is still the current one, so it is popped before switching to the
    // projection.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fromGl.plane(i).a, fromArrays.plane(i).a);
        EXPECT_EQ(fromGl.plane(i).b, fromArrays.plane(i).b);
        EXPECT_EQ(fromGl.plane(i).c, fromArrays.plane(i).c);
        EXPECT_EQ(fromGl.plane(i).d, fromArrays.plane(i).d);
    }
    // Two frustums left at zero would also agree; this rules that out.
    EXPECT_NE(fromGl.plane(Frustum::Near).d, 0.0f);
}

// Over 100,000 tiny triangles far away: the size classes keep none of them
// and the renderer says far detail is hidden; under full detail every leaf
// gives all its triangles and the model shows.
TEST(OctreeDraw, FullDetailShowsWhatTheSizeClassesLeaveOutFarAway)
{
    placeEyeAtOrigin();
    writeMaterials();
    load(true, test::writeFile("far.obj", gridObj(230, 50, -700, 1)));
    Renderer& r = scene().renderer;
    ASSERT_NE(r.octreeModel(), nullptr);
    ASSERT_GT(r.triangleCount(), Octree::kFullDetailTriangles);
    ASSERT_FALSE(r.fullDetail());

    const Image hidden = frame();
    EXPECT_GT(viewerOctree().getNodesInView(), 0);
    EXPECT_GT(viewerOctree().farTrianglesLeftOut(), viewerOctree().leafTrianglesInView() / 2);
    EXPECT_TRUE(r.farDetailHidden());
    EXPECT_EQ(r.trianglesInView(), viewerOctree().gatheredIndexCount() / 3);

    r.toggleFullDetail();
    const Image full = frame();
    r.toggleFullDetail();
    EXPECT_FALSE(r.farDetailHidden());
    EXPECT_EQ(viewerOctree().farTrianglesLeftOut(), 0);
    EXPECT_GE(r.trianglesInView(), 230 * 230 * 2);
    EXPECT_EQ(r.trianglesInView(), viewerOctree().gatheredIndexCount() / 3);
    int modelPixels = 0;
    for (std::size_t i = 0; i < full.size(); i += 4)
        modelPixels += full[i] != hidden[i] || full[i + 1] != hidden[i + 1] || full[i + 2] != hidden[i + 2];
    EXPECT_GT(modelPixels, 500);

    // Near, the rule keeps every class and says nothing.
    load(true, test::writeFile("near.obj", gridObj(230, 50, -60, 1)));
    frame();
    EXPECT_FALSE(r.farDetailHidden());
    EXPECT_GT(r.trianglesInView(), 0);
}

// The most triangles a model may have, 500,000, on a grid whose bumps cross
// the root cell's centre plane: the leaves on both sides hold the triangles
// that straddle it, more ints than the renderer's usual index list. Under
// full detail, framed whole, every leaf is drawn whole and the picture is
// the plain reader's, the far corner included.
TEST(OctreeDraw, FullDetailDrawsEveryLeafWhenCopiesPassTheUsualIndexList)
{
    placeEyeAtOrigin();
    writeMaterials();
    const std::string path = test::writeFile("copies.obj", gridObj(500, 20, -100, 1));
    load(false, path);
    Renderer& r = scene().renderer;
    ASSERT_NE(r.plainModel(), nullptr);
    const Image plain = frame();
    load(true, path);
    ASSERT_NE(r.octreeModel(), nullptr);
    ASSERT_EQ(r.triangleCount(), 500 * 500 * 2);
    ASSERT_GT(viewerOctree().leafIndexCount(), Renderer::kVisibleIndexCapacity);

    ASSERT_FALSE(r.fullDetail());
    r.setFullDetail(true);
    const Image octree = frame();
    r.setFullDetail(false);
    EXPECT_EQ(viewerOctree().gatheredIndexCount(), viewerOctree().leafIndexCount());
    EXPECT_EQ(r.trianglesInView(), viewerOctree().leafIndexCount() / 3);

    const Image empty = [] {
        load(true, "none.obj");
        return frame();
    }();
    int differing = 0, modelPixels = 0;
    for (std::size_t i = 0; i < plain.size(); i += 4) {
        bool model = false;
        for (int k = 0; k < 3; ++k) {
            if (std::abs(plain[i + k] - octree[i + k]) > 2) ++differing;
            model = model || plain[i + k] != empty[i + k];
        }
        modelPixels += model;
    }
    EXPECT_GT(modelPixels, 5000);
    EXPECT_EQ(differing, 0);
}
