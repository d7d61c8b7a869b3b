// The arrays a document shape is drawn from: made in time linear in its
// corners however many of them share a position, one vertex for corners
// alike in every datum (those drawn with their facet normal too), the same
// picture as direct drawing, and memory in proportion to the document.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bounded.h"
#include "DrawingEngine.h"
#include "TestSupport.h"
#include "render/Renderer.h"
#include "scene/RunBinding.h"
#include "scene/SceneMaterial.h"
#include "scene/SceneModel.h"
#include "scene/SceneShape.h"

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

// A 2 x 2 texture of four colours, red at (0, 0).
unsigned fourColourTexture()
{
    static GLuint name = 0;
    if (name != 0) return name;
    const unsigned char texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return name;
}

constexpr int kNone = SceneShape::kAbsent;

struct ShapeCorner {
    int position, normal, texCoord, material, color;
};

// A shape built by hand: five positions, two normals (tilted off the facet
// normal), three texture coordinates ((0, 0) first) and three colours
// (white last: a corner of that colour draws material 0's own), with runs of material slot 0 then 1 when asked.
struct ShapeForm {
    std::vector<ShapeCorner> corners;
    bool colors = false;
    bool colorsAfterCorners = false;  // the colours named once the corners are in
    bool runs = false;                // triangle 0 in slot 0, triangle 1 in slot 1
};

std::unique_ptr<SceneShape> makeShape(const ShapeForm& form)
{
    auto shape = std::make_unique<SceneShape>();
    shape->addVertexCapacity(5);
    shape->addNormalCapacity(2);
    shape->addTexCoordCapacity(3);
    shape->addTriangleCapacity(static_cast<std::int64_t>(form.corners.size() / 3));
    if (form.colors) shape->addColorCapacity(3);
    shape->allocate();
    const double positions[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {-1, 1, 0}};
    for (const auto& p : positions) shape->addVertex(p[0], p[1], p[2]);
    shape->addNormal(0.008, 0.0, 0.006);
    shape->addNormal(0.0, 0.008, 0.006);
    shape->addTexCoord(0.0, 0.0);
    shape->addTexCoord(0.75, 0.25);
    shape->addTexCoord(0.25, 0.75);
    for (std::size_t i = 0; i < form.corners.size(); ++i) {
        const ShapeCorner& c = form.corners[i];
        if (form.runs && i % 3 == 0 && i < 6) shape->beginRun(i == 0 ? 0 : 1, c.material);
        shape->addCorner(c.position, c.normal, c.texCoord, c.material, c.color);
    }
    if (form.colorsAfterCorners) shape->addColorCapacity(3);
    for (const auto& rgb : {std::array<double, 3>{0, 0, 1}, {1, 1, 0}, {1, 1, 1}}) shape->addColor(rgb[0], rgb[1], rgb[2]);
    return shape;
}

// Triangles 0 (right of the origin) and 1 (left of it), facing the eye, in
// material m, every datum in range.
std::vector<ShapeCorner> twoTriangles(int m)
{
    return {{0, 0, 1, m, 0}, {1, 1, 2, m, 1}, {2, 0, 1, m, 0}, {3, 1, 1, m, 1}, {0, 0, 2, m, 0}, {2, 1, 1, m, 1}};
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

TEST(DrawArrays, CornerFallbacksDrawAlikeInEveryPath)
{
    // Each shape needs a fallback (or is refused a triangle); the same
    // shape with the fallback written out draws the same pixels, through
    // direct, batched and array drawing alike, and leaves the same state.
    surface();
    std::vector<SceneMaterial> materials(3);
    materials[0].red = 0.5f;  // lit without saturating: the normals show
    materials[1].texture = fourColourTexture();
    materials[2].green = 0.5f;
    const auto with = [](std::vector<ShapeCorner> corners, const std::function<void(std::vector<ShapeCorner>&)>& change) {
        change(corners);
        return corners;
    };
    const std::vector<ShapeCorner> firstOnly = with(twoTriangles(0), [](auto& c) { c.resize(3); });
    struct Case {
        const char* name;
        ShapeForm shape, written;
        int bindA;  // the entry slot 0 is bound to, -1: none
        bool outOfRange, arrays;
    } cases[] = {
        {"normals beyond the normals: the facet normal",
         {with(twoTriangles(0), [](auto& c) { c[0].normal = 7, c[4].normal = -1; })},
         {with(twoTriangles(0), [](auto& c) { c[0].normal = kNone, c[4].normal = kNone; })}, -1, true, true},
        {"texture coordinates beyond under a texture: (0, 0)",
         {with(twoTriangles(1), [](auto& c) { c[1].texCoord = 9, c[3].texCoord = kNone; })},
         {with(twoTriangles(1), [](auto& c) { c[1].texCoord = 0, c[3].texCoord = 0; })}, -1, true, true},
        {"every texture coordinate beyond under a texture: (0, 0)",
         {with(twoTriangles(1), [](auto& c) { for (auto& k : c) k.texCoord = 3; })},
         {with(twoTriangles(1), [](auto& c) { for (auto& k : c) k.texCoord = 0; })}, -1, true, true},
        {"texture coordinates beyond without a texture: not drawn, not reported",
         {with(twoTriangles(0), [](auto& c) { c[1].texCoord = 9; })},
         {with(twoTriangles(0), [](auto& c) { c[1].texCoord = kNone; })}, -1, false, true},
        {"a material beyond the list: the triangle is not drawn",
         {with(twoTriangles(0), [](auto& c) { c[3].material = 5; })}, {firstOnly}, -1, true, true},
        {"a negative material: the triangle is not drawn",
         {with(twoTriangles(0), [](auto& c) { c[3].material = -1; })}, {firstOnly}, -1, true, true},
        {"a position beyond the positions: the triangle is not drawn",
         {with(twoTriangles(0), [](auto& c) { c[5].position = 40; })}, {firstOnly}, -1, true, true},
        {"a corner without a colour: the material's, drawn without arrays",
         {with(twoTriangles(0), [](auto& c) { c[2].color = kNone; }), true},
         {with(twoTriangles(0), [](auto& c) { c[2].color = 2; }), true}, -1, false, false},
        {"a colour beyond the colours: the material's, reported",
         {with(twoTriangles(0), [](auto& c) { c[4].color = 9; }), true},
         {with(twoTriangles(0), [](auto& c) { c[4].color = 2; }), true}, -1, true, false},
        {"vertex colours under a texture: not drawn", {twoTriangles(1), true}, {twoTriangles(1)}, -1, false, true},
        {"colours named after the corners: not drawn", {twoTriangles(0), false, true}, {twoTriangles(0)}, -1, false,
         true},
        {"a run bound to another entry draws with it",
         {twoTriangles(0), false, false, true},
         {with(twoTriangles(0), [](auto& c) { c[0].material = c[1].material = c[2].material = 2; })}, 2, false, true},
        {"a run bound beyond the list: its triangles are not drawn",
         {with(twoTriangles(0), [](auto& c) { c[3].material = 1; }), false, false, true},
         {with(twoTriangles(1), [](auto& c) { c.erase(c.begin(), c.begin() + 3); })}, 7, false, true},
    };
    struct State {
        GLboolean texturing, arrays[4];
        GLint texture;
        bool operator==(const State& o) const
        {
            return texturing == o.texturing && texture == o.texture && std::equal(arrays, arrays + 4, o.arrays);
        }
    };
    const auto state = [] {
        State s{glIsEnabled(GL_TEXTURE_2D),
                {glIsEnabled(GL_VERTEX_ARRAY), glIsEnabled(GL_NORMAL_ARRAY), glIsEnabled(GL_COLOR_ARRAY),
                 glIsEnabled(GL_TEXTURE_COORD_ARRAY)},
                0};
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
        return s;
    };
    const double normalScale = 1.0 / SceneShape::kDocumentNormalScale;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<SceneShape> shape = makeShape(c.shape);
        const std::unique_ptr<SceneShape> written = makeShape(c.written);
        RunBinding binding;
        if (c.bindA >= 0) binding.assign({{0, c.bindA}});
        EXPECT_EQ(shape->hasIndexOutOfRange(materials), c.outOfRange);
        EXPECT_FALSE(written->hasIndexOutOfRange(materials));

        const auto draw = [&](const SceneShape& s, const RunBinding* runs, int path, State& after) {
            return render([&] {
                glEnable(GL_COLOR_MATERIAL);
                if (path == 2) {
                    if (!s.drawArrays(materials, 1.0, normalScale, runs)) s.draw(materials, 1.0, normalScale, true, runs);
                } else {
                    s.draw(materials, 1.0, normalScale, path == 1, runs);
                }
                after = state();
            });
        };
        State expectedState{};
        const Pixels expected = draw(*written, nullptr, 0, expectedState);
        EXPECT_GT(litPixels(expected), 1000);
        for (int path = 0; path < 3; ++path) {
            SCOPED_TRACE(path == 0 ? "direct" : path == 1 ? "batched" : "arrays");
            State after{};
            EXPECT_TRUE(draw(*shape, &binding, path, after) == expected) << "pixels differ";
            EXPECT_TRUE(after == expectedState);
        }
        EXPECT_EQ(shape->drawArrays(materials, 1.0, normalScale, &binding), c.arrays);
    }
}
