// The arrays a document shape is drawn from: made in time linear in its
// corners however many of them share a position, one vertex for corners
// alike in every datum (those drawn with their facet normal too), the same
// picture as direct drawing, and memory in proportion to the document.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Bounded.h"
#include "DrawingEngine.h"
#include "TestSupport.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

// One test draws in a forked child, where llvmpipe's worker threads do not
// exist: render on the calling thread, before the first context is made.
[[maybe_unused]] const int kRenderOnOneThread = setenv("LP_NUM_THREADS", "0", 1);

using Pixels = std::vector<std::uint8_t>;

test::OsMesaSurface& surface()
{
    return test::drawingEngine().surface;
}

// A red document of one geometry: the mesh's sources, then one triangles
// element per index list with these inputs, `stride` numbers a corner.
std::string document(const std::string& sources, const std::string& inputs, const std::vector<std::string>& lists,
                     int stride = 1)
{
    std::string text = "<?xml version=\"1.0\"?>\n<COLLADA>\n" +
                       test::colladaLibrary("effects", "    <effect id=\"red-fx\">\n          <diffuse>\n"
                                                       "            <color>1 0 0 1</color>\n          </diffuse>\n"
                                                       "    </effect>\n") +
                       test::colladaLibrary("materials", "    <material name=\"Red\">\n"
                                                         "      <instance_effect url=\"#red-fx\"/>\n    </material>\n");
    std::string mesh = sources + "        <vertices id=\"v\">\n          <input semantic=\"POSITION\" source=\"#p\"/>\n"
                                 "        </vertices>\n";
    for (const std::string& p : lists)
        mesh += "        <triangles material=\"Red\" count=\"" +
                std::to_string((std::count(p.begin(), p.end(), ' ') + 1) / (3 * stride)) + "\">\n" + inputs +
                "          <p>" + p + "</p>\n        </triangles>\n";
    text += test::colladaLibrary("geometries", "    <geometry id=\"g\">\n      <mesh>\n" + mesh + "      </mesh>\n    </geometry>\n");
    text += test::colladaLibrary("visual_scenes", "    <visual_scene id=\"s\">\n      <node id=\"n\">\n"
                                                  "        <instance_geometry url=\"#g\"/>\n      </node>\n"
                                                  "    </visual_scene>\n");
    return text + "</COLLADA>\n";
}

std::string source(const std::string& id, const std::string& numbers, int count)
{
    return "        <source id=\"" + id + "\">\n          <float_array id=\"" + id + "-a\" count=\"" +
           std::to_string(3 * count) + "\">" + numbers + "</float_array>\n          <technique_common>\n"
           "            <accessor source=\"#" + id + "-a\" count=\"" + std::to_string(count) +
           "\" stride=\"3\"/>\n          </technique_common>\n        </source>\n";
}

const std::string kVertexInput = "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n";
const std::string kNormalInput = "          <input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>\n";

// The document triangle (0,0,0) (100,0,0) (0,0,100), the world triangle
// (0,0,0) (1,0,0) (0,1,0) facing the eye, and one beside it.
const std::string kPositions = "0 0 0 100 0 0 0 0 100 -100 0 0";

SceneModel& load(const std::string& text)
{
    surface();
    Renderer& renderer = test::engine();
    EXPECT_TRUE(renderer.loadColladaDocument(test::writeFile("arrays.dae", text)));
    return *renderer.sceneModel();
}

// Draws lit on black, the eye 3 units in front of the origin looking down -z.
Pixels render(const std::function<void()>& draw)
{
    surface();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat light[4] = {0.3f, 0.2f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glTranslated(0.0, 0.0, -3.0);
    glEnable(GL_LIGHTING);
    draw();
    glFinish();
    return surface().buffer();
}

int litPixels(const Pixels& pixels)
{
    int n = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) n += pixels[i] || pixels[i + 1] || pixels[i + 2];
    return n;
}

}  // namespace

TEST(DrawArrays, CornersSharingAPositionAreToldApartInTimeLinearInTheCorners)
{
    // n corners at one position, each with a normal of its own (the chain of
    // a position's corners made this quadratic): about one probe a corner,
    // one vertex a corner; n corners all alike make one vertex.
    for (int n : {3000, 6000, 12000, 24000}) {
        SCOPED_TRACE(n);
        std::string normals, distinct, alike;
        for (int i = 0; i < n; ++i) {
            normals += (i ? " " : "") + std::to_string(i) + " 1 0";
            distinct += (i ? " 0 " : "0 ") + std::to_string(i);
            alike += i ? " 0 7" : "0 7";
        }
        for (const auto& [list, vertices] : {std::pair{distinct, n}, std::pair{alike, 1}}) {
            SceneModel& model = load(document(source("p", "0 0 0", 1) + source("n", normals, n),
                                              kVertexInput + kNormalInput, {list}, 2));
            model.drawRecorded(1.0, 1.0);
            const SceneShape& shape = *model.shapeAt(0);
            ASSERT_EQ(shape.cornerCount(), n);
            EXPECT_EQ(shape.drawArrayVertices(), vertices);
            EXPECT_LE(shape.drawArrayProbes(), 2 * static_cast<std::int64_t>(n));
        }
    }
}

TEST(DrawArrays, CornersWithoutNormalsAreAlikeOnlyOnTrianglesOfTheSameCorners)
{
    // Without a normal each corner takes its triangle's facet normal: a
    // triangle written 500 times makes three vertices, another one three
    // more (the one of two corners it shares too: its facet differs), and
    // the arrays draw what direct drawing draws.
    std::vector<std::string> lists(2);
    for (int i = 0; i < 500; ++i) lists[0] += i ? " 0 1 2" : "0 1 2";
    lists[1] = "0 2 3 0 1 2";
    SceneModel& model = load(document(source("p", kPositions, 4), kVertexInput, lists));
    const Pixels direct = render([&] { model.draw(1.0, 1.0); });
    const Pixels recorded = render([&] { model.drawRecorded(1.0, 1.0); });
    EXPECT_GT(litPixels(direct), 1000);
    EXPECT_TRUE(direct == recorded) << "pixels differ";
    EXPECT_EQ(model.shapeAt(0)->drawArrayVertices(), 6);
    // Another zoom makes the normals again from their corners.
    const Pixels zoomedDirect = render([&] { model.draw(0.5, 1.3); });
    const Pixels zoomedRecorded = render([&] { model.drawRecorded(0.5, 1.3); });
    EXPECT_TRUE(zoomedDirect == zoomedRecorded) << "pixels differ";
}

TEST(DrawArrays, CornersWithoutNormalsTakeMemoryInProportion)
{
    if (test::underAddressSanitizer()) GTEST_SKIP() << "memory cannot be limited under AddressSanitizer";
    // Three lists of a million corners without normals (6 MB) of one small
    // triangle (and a point far away, so that the work budget, which weighs
    // the area triangles cover, lets them all be drawn): drawn from four
    // vertices and the corners' indices, not a vertex of a position and
    // normals in float and double for every corner (200 MB).
    std::string list = "3 3 3";
    for (int i = 1; i < 333333; ++i) list += " 0 1 2";
    const std::string text =
        document(source("p", "0 0 0 1 0 0 0 0 1 100000 0 0", 4), kVertexInput, {list, list, list});
    const std::string path = test::writeFile("facets.dae", text);
    surface();
    test::engine();
    const test::BoundedRun run = test::runBounded(
        [&] {
            Renderer& renderer = test::engine();
            if (!renderer.loadColladaDocument(path)) return 1;
            SceneModel& model = *renderer.sceneModel();
            if (model.drawnTriangles() != 3 * 333333) return 2;
            model.drawRecorded(1.0, 1.0);
            glFinish();
            return model.shapeAt(0)->drawArrayVertices() == 4 ? 0 : 3;
        },
        (std::size_t(16) << 20) + 10 * text.size(), 120);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
}
