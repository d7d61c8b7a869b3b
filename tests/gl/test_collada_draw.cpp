#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/Viewer.h"
#include "Bounded.h"
#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using test::colladaLibrary;

// One test draws in a forked child, where llvmpipe's worker threads do not
// exist: render on the calling thread, before the first context is made.
[[maybe_unused]] const int kRenderOnOneThread = setenv("LP_NUM_THREADS", "0", 1);

using Pixels = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;

// render moves the scene back by this distance and at converts world positions to pixels with it,
// so both must use the same value.
constexpr double kEyeDistance = 3.0;

// One surface and the viewer's GL state for the whole process.
test::OsMesaSurface& surface()
{
    return test::drawingEngine().surface;
}

// Draws on black, the eye kEyeDistance in front of the world origin looking
// down -z, a directional light from the eye, the model scaled by `zoom` as
// the frame does.
Pixels render(const std::function<void()>& draw, bool lighting, double zoom = 1.0)
{
    surface();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat light[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // GL transforms a light position by the modelview matrix current at this call. Set while that
    // is the identity, the light stays fixed to the eye, and w = 0 makes it directional.
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glTranslated(0.0, 0.0, -kEyeDistance);
    // Scaling comes after the translation, so the model grows about the world origin and the eye
    // keeps its distance.
    glScaled(zoom, zoom, zoom);
    if (lighting) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
    draw();
    // Lighting goes back on even after an unlit picture, because the GL state outlives this call.
    glEnable(GL_LIGHTING);
    // Drawing has to be finished before the surface's memory is read as the picture.
    glFinish();
    return surface().buffer();
}

// The pixel showing world point (x, y, 0).
Rgb at(const Pixels& pixels, double x, double y)
{
    // Half the height of the plane z = 0 that the eye sees with a 45 degree field of view: 3 *
    // tan(22.5°) is about 1.243, so one world unit spans about 103 pixels of the 256. The point
    // (0.25, 0.25) falls on pixel (153, 153).
    const double half = kEyeDistance * std::tan(22.5 * M_PI / 180.0);
    const int px = static_cast<int>(128.0 + 128.0 * x / half);
    const int py = static_cast<int>(128.0 + 128.0 * y / half);
    // Four bytes per pixel, 256 pixels per row, and rows counted upward from the bottom. There is
    // no range check: x and y must stay within about ±1.24.
    const std::size_t i = (static_cast<std::size_t>(py) * 256 + px) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

int litPixels(const Pixels& pixels)
{
    // A pixel counts as soon as one of red, green and blue is not zero; alpha is left out, since
    // the background is cleared with alpha 1.
    int n = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) n += pixels[i] || pixels[i + 1] || pixels[i + 2];
    return n;
}

SceneModel& load(const std::string& text, const std::string& file = "draw.dae")
{
    surface();  // textures need the context
    Renderer& renderer = test::engine();
    renderer.setTextureDirectory(".");
    // The text goes through a real file, as the loader takes a path. The model returned is the
    // renderer's own, not a copy.
    EXPECT_TRUE(renderer.loadColladaDocument(test::writeFile(file, text)));
    return *renderer.sceneModel();
}

std::string document(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<COLLADA>\n" + body + "</COLLADA>\n";
}

std::string colourEffect(const std::string& id, const std::string& rgb)
{
    // The numbers are pasted as they stand, so a colour may have three components or four.
    return "    <effect id=\"" + id + "\">\n          <diffuse>\n            <color>" + rgb +
           "</color>\n          </diffuse>\n    </effect>\n";
}

std::string textureEffect(const std::string& id, const std::string& image)
{
    // The reference is the image id with "-sampler" added, for example "halves-sampler" for the
    // image "halves". The documents here declare no such sampler, so the loader has to get from
    // this name to the image.
    return "    <effect id=\"" + id + "\">\n          <diffuse>\n            <texture texture=\"" + image +
           "-sampler\"/>\n          </diffuse>\n    </effect>\n";
}

std::string material(const std::string& name, const std::string& effect)
{
    return "    <material name=\"" + name + "\">\n      <instance_effect url=\"#" + effect + "\"/>\n    </material>\n";
}

// A geometry with up to three arrays and one triangles element with the
// inputs VERTEX 0, NORMAL 1, TEXCOORD 2.
std::string geometry(const std::string& id, const std::string& material, int count, const std::string& positions,
                     const std::string& normals, const std::string& uvs, const std::string& p)
{
    std::string text = "    <geometry id=\"" + id + "\">\n";
    // An empty array is left out altogether. Those written share one id and a count of 99 whatever
    // their length, and the inputs name no source, so only their order tells positions, normals
    // and texture coordinates apart.
    for (const std::string* a : {&positions, &normals, &uvs})
        if (!a->empty()) text += "      <float_array id=\"" + id + "-a\" count=\"99\">" + *a + "</float_array>\n";
    return text + "      <triangles material=\"" + material + "\" count=\"" + std::to_string(count) +
           "\">\n        <input semantic=\"VERTEX\" offset=\"0\"/>\n        <input semantic=\"NORMAL\" offset=\"1\"/>\n"
           "        <input semantic=\"TEXCOORD\" offset=\"2\"/>\n        <p>" + p + "</p>\n      </triangles>\n    </geometry>\n";
}

std::string node(const std::string& id, const std::string& content)
{
    return "      <node id=\"" + id + "\">\n" + content + "      </node>\n";
}

std::string translation(double x, double y, double z)
{
    // Rows are written one after another, which puts the translation in the last column. The
    // values are document units, 100 to a world unit, along the document's axes.
    return "        <matrix>\n 1 0 0 " + std::to_string(x) + "\n 0 1 0 " + std::to_string(y) + "\n 0 0 1 " +
           std::to_string(z) + "\n 0 0 0 1\n        </matrix>\n";
}

// The document triangle (0,0,0) (100,0,0) (0,0,100): the world triangle
// (0,0,0) (1,0,0) (0,1,0) facing the eye. Its normal (0,-1,0) is the world's +z.
const std::string kTriangleXZ = "0 0 0 100 0 0 0 0 100";

}  // namespace

TEST(ColladaDraw, TriangleLandsWhereTheBaseTransformPutsIt)
{
    // The base transform takes document (x, y, z) to world (x/100, z/100, -y/100). The moved copy,
    // shifted by (-120, 0, -100), therefore has its corners at (-1.2, -1), (-0.2, -1) and (-1.2,
    // 0).
    SceneModel& model = load(document(
        colladaLibrary("effects", colourEffect("blue-fx", "0.2 0.4 0.8 1")) + colladaLibrary("materials", material("Blue", "blue-fx")) +
        colladaLibrary("geometries", geometry("tri", "Blue", 1, kTriangleXZ, "0 -1 0", "", "0 0 0 1 0 0 2 0 0")) +
        colladaLibrary("nodes", node("piece", "        <instance_geometry url=\"#tri\"/>\n")) +
        colladaLibrary("visual_scenes", node("plain", "        <instance_node url=\"#piece\"/>\n") +
                                     node("moved", translation(-120, 0, -100) + "        <instance_node url=\"#piece\"/>\n"))));
    // The two nodes of the visual scene are the roots; the library node "piece" is drawn through
    // them and not counted.
    ASSERT_EQ(model.rootNodeCount(), 2);
    const Pixels pixels = render([&] { model.draw(1.0, 1.0); }, false);
    // Without lighting the diffuse colour arrives unchanged: 0.2, 0.4 and 0.8 times 255.
    const Rgb blue = {51, 102, 204};
    struct Probe {
        const char* name;
        double x, y;
        Rgb expected;
    } probes[] = {
        {"inside", 0.25, 0.25, blue},          {"beyond the hypotenuse", 0.6, 0.6, {0, 0, 0}},
        {"left of it", -0.1, 0.25, {0, 0, 0}},  {"below it", 0.25, -0.1, {0, 0, 0}},
        {"moved copy", -0.95, -0.75, blue},     {"moved copy's empty half", -0.3, -0.1, {0, 0, 0}},
    };
    // The moved probes are offsets from that copy's corner (-1.2, -1): (-0.95, -0.75) lies 0.25 in
    // both directions and is inside, while (-0.3, -0.1) lies 0.9 in both and is past the
    // hypotenuse.
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(test::near(at(pixels, p.x, p.y), p.expected, 2)) << at(pixels, p.x, p.y)[0] << ","
                                                                      << at(pixels, p.x, p.y)[1] << ","
                                                                      << at(pixels, p.x, p.y)[2];
    }
}

TEST(ColladaDraw, TexturedTriangleShowsItsTexture)
{
    test::writeHalvesImage("halves.png");
    test::writeFile("junk.png", "not a picture");
    // Quad "tex" at x in [-1, 0], y in [-0.5, 0.5] with the whole image; quad
    // "gone" at x in [0.2, 1] under a texture whose file is missing; quad
    // "junk" below it under a file that is no picture; triangle "bad" above
    // with texture coordinates beyond its array.
    const std::string quadP = "0 0 0 1 0 1 2 0 2 0 0 0 2 0 2 3 0 3";
    SceneModel& model = load(document(
        colladaLibrary("images", "    <image id=\"halves\">\n      <init_from>halves.png</init_from>\n    </image>\n"
                          "    <image id=\"gone\">\n      <init_from>gone.png</init_from>\n    </image>\n"
                          "    <image id=\"junk\">\n      <init_from>junk.png</init_from>\n    </image>\n") +
        colladaLibrary("effects", textureEffect("tex-fx", "halves") + textureEffect("gone-fx", "gone") +
                                      textureEffect("junk-fx", "junk")) +
        colladaLibrary("materials", material("Tex", "tex-fx") + material("Gone", "gone-fx") + material("Junk", "junk-fx")) +
        colladaLibrary("geometries",
                geometry("tex", "Tex", 2, "-100 0 -50 0 0 -50 0 0 50 -100 0 50", "0 -1 0", "0 0 1 0 1 1 0 1", quadP) +
                geometry("gone", "Gone", 2, "20 0 -50 100 0 -50 100 0 50 20 0 50", "0 -1 0", "0 0 1 0 1 1 0 1", quadP) +
                geometry("junk", "Junk", 2, "20 0 -100 100 0 -100 100 0 -60 20 0 -60", "0 -1 0", "0 0 1 0 1 1 0 1",
                         quadP) +
                geometry("bad", "Tex", 1, "-100 0 60 0 0 60 -50 0 100", "0 -1 0", "0.9 0.5", "0 0 5 1 0 7 2 0 -1")) +
        colladaLibrary("visual_scenes", node("all", "        <instance_geometry url=\"#tex\"/>\n"
                                             "        <instance_geometry url=\"#gone\"/>\n"
                                             "        <instance_geometry url=\"#junk\"/>\n"
                                             "        <instance_geometry url=\"#bad\"/>\n"))));
    ASSERT_EQ(model.materialCount(), 4);
    EXPECT_NE(model.materialAt(1).texture, SceneMaterial::kNoTexture);
    EXPECT_EQ(model.materialAt(2).texture, SceneMaterial::kNoTexture);
    ASSERT_EQ(Viewer::instance().log().entryCount(), 1);
    EXPECT_EQ(Viewer::instance().log().entry(0).message, "Index out of range");
    EXPECT_EQ(Viewer::instance().log().entry(0).name, "bad");

    const Pixels pixels = render([&] { model.draw(1.0, 1.0); }, false);
    struct Probe {
        const char* name;
        double x, y;
        Rgb expected;
    } probes[] = {
        {"left half of the image", -0.75, 0.0, {255, 0, 0}},
        {"right half of the image", -0.25, 0.0, {0, 0, 255}},
        // A texture that cannot be had shows mid grey: not the white it
        // would modulate, nor the black of a texture without an image.
        {"missing texture: grey", 0.6, 0.0, {128, 128, 128}},
        {"no picture in the file: grey", 0.6, -0.8, {128, 128, 128}},
        {"coordinates out of range read (0, 0)", -0.3, 0.65, {255, 0, 0}},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(test::near(at(pixels, p.x, p.y), p.expected, 2));
    }
}

// Unit normals after the base transform: the lit red channel is 255 times
// the global ambient 0.2 plus normalScale, whatever the zoom, and a corner
// without a stored normal is lit like one with its facet normal.
TEST(ColladaDraw, NormalsFollowNormalScaleAndZoom)
{
    // Red is 255 * (0.2 + 0.5) = 178.5 for the scale 0.5 and 255 * (0.2 + 0.25) = 114.75 for 0.25;
    // the tolerance of 2 covers the rounding.
    struct Case {
        const char* name;
        const char* normals;
        double zoom, normalScale;
        int red;
    } cases[] = {
        {"stored normal", "0 -1 0", 1.0, 0.5, 178},   {"darker", "0 -1 0", 1.0, 0.25, 115},
        {"zoomed in", "0 -1 0", 10.0, 0.25, 115},     {"zoomed out", "0 -1 0", 0.5, 0.5, 178},
        {"facet normal", "", 1.0, 0.5, 178},          {"facet normal zoomed", "", 10.0, 0.25, 115},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model = load(document(
            colladaLibrary("effects", colourEffect("red-fx", "1 0 0")) + colladaLibrary("materials", material("Red", "red-fx")) +
            colladaLibrary("geometries", geometry("tri", "Red", 1, kTriangleXZ, c.normals, "", "0 0 0 1 0 0 2 0 0")) +
            colladaLibrary("visual_scenes", node("n", "        <instance_geometry url=\"#tri\"/>\n"))));
        // Zoom is passed twice: render scales the matrix by it, and draw needs it to make up for
        // what that scaling does to normals. A matrix scaled by 10 shrinks them to a tenth in eye
        // space, which would darken the diffuse light.
        const Pixels pixels = render([&] { model.draw(c.zoom, c.normalScale); }, true, c.zoom);
        // This point is inside the triangle at each zoom used: even at 0.5, where the legs are 0.5
        // long, 0.1 + 0.1 stays below the hypotenuse.
        EXPECT_TRUE(test::near(at(pixels, 0.1, 0.1), {c.red, 0, 0}, 2)) << at(pixels, 0.1, 0.1)[0];
    }
}

TEST(ColladaDraw, SkipsTrianglesWithPositionsOutOfRangeAndEndsCycles)
{
    SceneModel& model = load(document(
        colladaLibrary("effects", colourEffect("red-fx", "1 0 0")) + colladaLibrary("materials", material("Red", "red-fx")) +
        colladaLibrary("geometries",
                geometry("tri", "Red", 2, kTriangleXZ, "0 -1 0", "", "0 0 0 1 0 0 2 0 0 0 0 0 1 0 0 3 0 0") +
                geometry("far", "Red", 1, "-100 0 -100 -50 0 -100 -100 0 -50", "0 -1 0", "", "0 0 0 1 0 0 2 0 0")) +
        colladaLibrary("nodes", node("loop", "        <instance_geometry url=\"#far\"/>\n        <instance_node url=\"#loop\"/>\n")) +
        colladaLibrary("visual_scenes", node("n", "        <instance_geometry url=\"#tri\"/>\n        <instance_node url=\"#loop\"/>\n"))));
    const Pixels pixels = render([&] { model.draw(1.0, 1.0); }, false);
    EXPECT_TRUE(test::near(at(pixels, 0.25, 0.25), {255, 0, 0}, 2));  // the valid triangle
    EXPECT_TRUE(test::near(at(pixels, -0.9, -0.9), {255, 0, 0}, 2));  // the library node, once
    // One valid triangle of about 0.5 and one of 0.125 square units; the
    // invalid one would have added as much again as the valid one.
    const double pixelsPerUnit = 128.0 / (kEyeDistance * std::tan(22.5 * M_PI / 180.0));
    EXPECT_NEAR(litPixels(pixels), 0.625 * pixelsPerUnit * pixelsPerUnit, 200);
    EXPECT_EQ(Viewer::instance().log().entryCount(), 2);  // the index and the cycle
}

TEST(ColladaDraw, DisplayListDrawsTheSamePictureAsDirectDrawing)
{
    surface();
    Renderer& renderer = test::engine();
    renderer.setTextureDirectory("data/samples");
    ASSERT_TRUE(renderer.loadColladaDocument("data/samples/landscape.dae"));
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    SceneModel& model = *renderer.sceneModel();

    // The sample from the viewer's start position, (0, 30, 100).
    auto view = [&](const std::function<void()>& draw, double zoom) {
        return render([&] {
            glLoadIdentity();
            glRotated(15.0, 1.0, 0.0, 0.0);
            glTranslated(0.0, -30.0, -100.0);
            glScaled(zoom, zoom, zoom);
            draw();
        }, true);
    };
    struct Case {
        const char* name;
        double zoom, normalScale;
    } cases[] = {{"first recording", 1.0, 1.0}, {"replayed", 1.0, 1.0}, {"zoom changed", 0.5, 1.0},
                 {"normal scale changed", 0.5, 1.3}, {"back", 1.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels direct = view([&] { model.draw(c.zoom, c.normalScale); }, c.zoom);
        const Pixels recorded = view([&] { model.drawRecorded(c.zoom, c.normalScale); }, c.zoom);
        EXPECT_GT(litPixels(direct), 20000);
        EXPECT_TRUE(direct == recorded) << "pixels differ";
    }

    // After a new load the recording shows the new document.
    SceneModel& other = load(document(
        colladaLibrary("effects", colourEffect("red-fx", "1 0 0")) + colladaLibrary("materials", material("Red", "red-fx")) +
        colladaLibrary("geometries", geometry("tri", "Red", 1, kTriangleXZ, "0 -1 0", "", "0 0 0 1 0 0 2 0 0")) +
        colladaLibrary("visual_scenes", node("n", "        <instance_geometry url=\"#tri\"/>\n"))));
    const Pixels direct = render([&] { other.draw(1.0, 1.0); }, true);
    const Pixels recorded = render([&] { renderer.drawColladaDocument(); }, true);
    EXPECT_GT(litPixels(direct), 1000);
    EXPECT_TRUE(direct == recorded);
}

// "tri in view" counts what each path draws in the frame: the document
// with its instances expanded, and the plain model beside it.
TEST(ColladaDraw, TrianglesInViewCountEveryPath)
{
    load(document(
        colladaLibrary("effects", colourEffect("red-fx", "1 0 0")) + colladaLibrary("materials", material("Red", "red-fx")) +
        colladaLibrary("geometries", geometry("tri", "Red", 1, kTriangleXZ, "0 -1 0", "", "0 0 0 1 0 0 2 0 0")) +
        colladaLibrary("nodes", node("piece", "        <instance_geometry url=\"#tri\"/>\n")) +
        colladaLibrary("visual_scenes", node("a", "        <instance_node url=\"#piece\"/>\n") +
                                     node("b", "        <instance_node url=\"#piece\"/>\n        <instance_geometry url=\"#tri\"/>\n"))));
    Renderer& renderer = test::engine();
    test::drawnFrame();
    // One triangle through "a", and two through "b", which instances "piece" and also places the
    // geometry itself.
    EXPECT_EQ(renderer.trianglesInView(), 3);

    // The material library has to exist before the model that names it is loaded.
    test::writeFile("count.mtl", "newmtl m\nKd 0 0 1\n");
    ASSERT_NE(renderer.loadPlainModel(test::writeFile(
                  "count.obj", "mtllib count.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl m\nf 1 2 3\nf 1 3 4\n")),
              nullptr);
    test::drawnFrame();
    EXPECT_EQ(renderer.trianglesInView(), 3 + 2);
    // Only the plain model's two triangles go; the document stays loaded and is counted again
    // below.
    renderer.clearModels();
    test::drawnFrame();
    EXPECT_EQ(renderer.trianglesInView(), 3);
}

TEST(ColladaDraw, NestedInstancingDrawsWithinItsBudget)
{
    // Library nodes n1..n18, each instancing the one below twice; n1 holds
    // one red triangle. Expanded in full that is 2^17 copies of it; drawing
    // stops at the instancing budget, and what it draws is still the model.
    std::string nodes = node("n1", "        <instance_geometry url=\"#tri\"/>\n");
    // Each level doubles the copies: n2 holds 2 triangles, n3 holds 4, and n18 holds 131072.
    for (int i = 2; i <= 18; ++i) {
        const std::string below = "        <instance_node url=\"#n" + std::to_string(i - 1) + "\"/>\n";
        nodes += node("n" + std::to_string(i), below + below);
    }
    const std::string text = document(
        colladaLibrary("effects", colourEffect("red-fx", "1 0 0")) + colladaLibrary("materials", material("Red", "red-fx")) +
        colladaLibrary("geometries", geometry("tri", "Red", 1, kTriangleXZ, "0 -1 0", "", "0 0 0 1 0 0 2 0 0")) +
        colladaLibrary("nodes", nodes) +
        colladaLibrary("visual_scenes", node("root", "        <instance_node url=\"#n18\"/>\n")));
    const test::BoundedRun run = test::runBounded(
        [&] {
            SceneModel& model = load(text);
            const Pixels pixels = render([&] { model.drawRecorded(1.0, 1.0); }, false);
            // No node has a matrix, so the copies all cover the same pixels and the picture looks
            // the same however many are drawn. The pixel is checked inside the child, and the
            // verdict comes back as run.code.
            return test::near(at(pixels, 0.25, 0.25), {255, 0, 0}, 2) ? 0 : 1;
        },
        std::size_t(512) << 20, 120);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
    // Peak memory may grow by less than 100 MiB, recording included, since drawRecorded is the
    // path taken here.
    EXPECT_LT(run.peakGrowthKb, 100 * 1024);
}
