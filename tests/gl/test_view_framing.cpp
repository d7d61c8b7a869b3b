// The view as a whole: the bounds of what is loaded (documents under their
// base and node transforms), framing the eye on them, the status summary,
// reading a frame back, opening files by kind and the refused-model box.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "core/FileOpener.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"
#include "scripting/ScriptRunner.h"
#include "scene/SceneModel.h"

namespace {

using Rgb = std::array<int, 3>;

// Returns a reference to one engine, so the tests work on the same renderer: models, zoom and
// texture directory left by one test are there for the next unless they are cleared.
test::DrawingEngine& scene()
{
    return test::drawingEngine();
}

// The chain is dereferenced without a check, so the viewer must already have a navigator with a
// viewpoint. The tests fetch scene() before they touch the eye.
Viewpoint& eye()
{
    return *Viewer::instance().navigator()->getViewpoint();
}

// Roll and both view offsets are zeroed as well, so that nothing left over from an earlier test
// turns the view away from the given heading and pitch. Heading 0 looks towards negative z.
void placeEye(double x, double y, double z, double heading, double pitch)
{
    eye().setPosition(x, y, z);
    eye().setHeading(heading);
    eye().setPitch(pitch);
    eye().setRoll(0);
    eye().setViewYawOffset(0);
    eye().setViewPitchOffset(0);
}

// Red must lead both other channels by more than 60, which keeps white and grey out however bright
// they are: (255, 255, 255) fails, (200, 130, 130) passes, (100, 50, 50) does not.
bool isRed(const Rgb& c)
{
    return c[0] > c[1] + 60 && c[0] > c[2] + 60;
}

// A red cube of edge `edge` centred on (x, y, z).
std::string cube(double x, double y, double z, double edge)
{
    const double h = edge / 2;
    std::string text = "mtllib red.mtl\n";
    // The bits of i choose the corner: bit 0 the sign of x, bit 1 of y, bit 2 of z. So i = 0 is
    // the corner with all three at -h and i = 5 is (+h, -h, +h), written as OBJ vertex 6 because
    // OBJ counts from 1. The face list below relies on this order.
    for (int i = 0; i < 8; ++i)
        text += "v " + std::to_string(x + (i & 1 ? h : -h)) + " " + std::to_string(y + (i & 2 ? h : -h)) + " " +
                std::to_string(z + (i & 4 ? h : -h)) + "\n";
    // Six four-sided faces, which the loader counts as 12 triangles. The material comes from
    // red.mtl, so a test that looks for red has to write that file before loading the cube.
    return text + "usemtl red\nf 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
}

// glFinish waits until the drawing is complete, so that a pixel read right afterwards belongs to
// this frame.
void drawFrame()
{
    scene().renderer.drawFrame();
    glFinish();
}

// The zoom is reset along with the models because framing and zoomIn both change it, and a
// leftover factor would scale the bounds seen by the next test.
void clearAll()
{
    Renderer& r = scene().renderer;
    r.clearModels();
    r.resetZoom();
}

// Framing looks down on a closed model from 30 degrees above, from the side
// the eye stands on; an eye straight above the model keeps its heading.
TEST(ViewFraming, FarModelIsFramedFromAboveOnTheEyesSide)
{
    Renderer& r = scene().renderer;
    clearAll();
    test::writeFile("red.mtl", "newmtl red\nKd 1 0 0\n");
    ASSERT_TRUE(r.loadPlainModel(test::writeFile("far.obj", cube(1500, 200, -2500, 20))));

    placeEye(0, 30, 100, 0, 0);
    drawFrame();
    // The control: from here the middle of the view misses the cube, so red found there later is
    // the work of the framing.
    EXPECT_FALSE(isRed(scene().surface.pixel(128, 128)));

    const double centre[3] = {1500, 200, -2500};
    const struct {
        const char* name;
        double x, y, z, heading, pitch;
    } eyes[] = {{"near the origin, facing away", 0, 30, 100, 180, 0},
                {"beyond the model", 4000, -50, -6000, 250, 40},
                {"straight above it", 1500, 3000, -2500, 135, -20}};
    // None of the starting pitches (0, 40, -20) is -30, so the pitch check can only pass if
    // framing sets it.
    for (const auto& e : eyes) {
        SCOPED_TRACE(e.name);
        placeEye(e.x, e.y, e.z, e.heading, e.pitch);
        ASSERT_TRUE(r.frameLoadedModels(1.0));
        EXPECT_DOUBLE_EQ(eye().getPitch(), -30.0);
        EXPECT_GT(eye().getY(), centre[1]);
        const double before[2] = {e.x - centre[0], e.z - centre[2]};
        const double after[2] = {eye().getX() - centre[0], eye().getZ() - centre[2]};
        // A positive dot product on the ground plane means that the eye stayed within 90 degrees
        // of its old side. "Beyond the model" starts at offset (2500, -3500) from the centre.
        // Straight above, the offset is (0, 0) and names no side, so the heading is compared
        // instead.
        if (std::hypot(before[0], before[1]) > 1.0)
            EXPECT_GT(before[0] * after[0] + before[1] * after[1], 0.0) << "framed from the other side";
        else
            EXPECT_NEAR(eye().getHeading(), e.heading, 1e-3);
        EXPECT_DOUBLE_EQ(r.zoom(), 1.0);
        drawFrame();
        EXPECT_TRUE(isRed(scene().surface.pixel(128, 128)));
        // Whole, and not lost in the distance: red a third of the way out
        // from the centre, nothing red at the borders.
        EXPECT_TRUE(isRed(scene().surface.pixel(128 + 40, 128)) || isRed(scene().surface.pixel(128 - 40, 128)));
        // Samples 0, 15, ... 255 along lines one pixel in from each border. A cube that overfills
        // the view would pass the centre check but fail here.
        for (int i = 0; i < 256; i += 15) {
            EXPECT_FALSE(isRed(scene().surface.pixel(i, 1)));
            EXPECT_FALSE(isRed(scene().surface.pixel(i, 254)));
            EXPECT_FALSE(isRed(scene().surface.pixel(1, i)));
            EXPECT_FALSE(isRed(scene().surface.pixel(254, i)));
        }
        EXPECT_TRUE(r.loadedModelsVisible(1.0, 256, 20.0));
    }

    // Looking away, or so far that the cube is a speck, the model is not
    // to be found without framing.
    placeEye(0, 30, 100, 180, 0);
    EXPECT_FALSE(r.loadedModelsVisible(1.0, 256, 20.0));
    // This eye faces the cube, 402500 units away, so distance alone makes the answer false. The
    // next position, on the same line but 500 units away, gives true.
    placeEye(1500, 200, 400000, 0, 0);
    EXPECT_FALSE(r.loadedModelsVisible(1.0, 256, 20.0));
    placeEye(1500, 200, -2000, 0, 0);
    EXPECT_TRUE(r.loadedModelsVisible(1.0, 256, 20.0));
    clearAll();
}

TEST(ViewFraming, ModelTooSmallForTheNearPlaneIsZoomedInTens)
{
    Renderer& r = scene().renderer;
    clearAll();
    test::writeFile("red.mtl", "newmtl red\nKd 1 0 0\n");
    ASSERT_TRUE(r.loadPlainModel(test::writeFile("speck.obj", cube(0.01, 0.0, -0.02, 0.002))));
    placeEye(0, 30, 100, 0, 0);
    ASSERT_TRUE(r.frameLoadedModels(1.0));
    // Three steps of ten from 1. At 1000 the cube of edge 0.002 at (0.01, 0, -0.02) measures 2
    // units and sits at (10, 0, -20).
    EXPECT_NEAR(r.zoom(), 1000.0, 1e-9);
    // Its shading under a large zoom is the OBJ drawing's business: here it
    // only has to cover the middle of the view and leave the borders free.
    drawFrame();
    const Rgb centre = scene().surface.pixel(128, 128);
    const Rgb border = scene().surface.pixel(128, 2);
    // Only the models are removed here, not the zoom through clearAll, and the eye stays put. The
    // second frame then serves as the background: the centre has to differ from it and the border
    // has to match.
    r.clearModels();
    drawFrame();
    EXPECT_NE(scene().surface.pixel(128, 128), centre);
    EXPECT_EQ(scene().surface.pixel(128, 2), border);
    clearAll();
}

// The actor is drawn at the scripted object, turned by its heading and
// pitch and outside the zoom: framing finds it there, alone or beside
// another model, and leaves the zoom as it is.
TEST(ViewFraming, ActorIsFramedWhereTheScriptedObjectStands)
{
    Renderer& r = scene().renderer;
    clearAll();
    test::writeFile("red.mtl", "newmtl red\nKd 1 0 0\n");
    ScriptedObject& object = *Viewer::instance().scriptRunner()->getObject();
    const ScriptedObject saved = object;
    // The cube stands 300 along its own +x: heading 90 (a turn about -y)
    // carries it to the world's +z, to (-2000, 50, 3300).
    object.setPosition(-2000, 50, 3000);
    object.setHeading(90);
    object.setPitch(0);
    ASSERT_TRUE(r.loadActorModel(test::writeFile("actor.obj", cube(300, 0, 0, 40))));
    const struct {
        const char* name;
        bool withModel;
    } cases[] = {{"actor alone", false}, {"actor beside a plain model", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withModel) {
            ASSERT_TRUE(r.loadPlainModel(test::writeFile("beside.obj", cube(-1800, 50, 2700, 20))));
        }
        placeEye(0, 30, 100, 0, 0);
        drawFrame();
        EXPECT_FALSE(isRed(scene().surface.pixel(128, 128)));
        ASSERT_TRUE(r.frameLoadedModels(1.0));
        EXPECT_DOUBLE_EQ(r.zoom(), 1.0);
        drawFrame();
        // The actor's cube is in the middle alone; beside the plain cube at
        // (-1800, 50, 2700), the two are seen one in each half of the view.
        int left = 0;
        int right = 0;
        for (int y = 0; y < 256; y += 2)
            for (int x = 0; x < 256; x += 2) {
                if (!isRed(scene().surface.pixel(x, y))) continue;
                ++(x < 128 ? left : right);
            }
        if (c.withModel) {
            EXPECT_GT(left, 0);
            EXPECT_GT(right, 0);
        } else {
            EXPECT_TRUE(isRed(scene().surface.pixel(128, 128)));
        }
        // Framed whole: nothing red at the borders.
        for (int i = 0; i < 256; i += 15) {
            EXPECT_FALSE(isRed(scene().surface.pixel(i, 1)));
            EXPECT_FALSE(isRed(scene().surface.pixel(1, i)));
        }
    }
    object = saved;
    clearAll();
}

TEST(ViewFraming, NothingLoadedLeavesTheEye)
{
    Renderer& r = scene().renderer;
    clearAll();
    placeEye(0, 30, 100, 0, 0);
    EXPECT_TRUE(r.loadedBounds().empty);
    EXPECT_FALSE(r.frameLoadedModels(1.0));
    EXPECT_FLOAT_EQ(eye().getZ(), 100.0f);
    EXPECT_EQ(r.models().summary(), "");
}

// A red square of edge 2 about the origin that shows one side only, for
// each kind of model: framed from an eye behind it, it is looked at from
// its front, where drawing shows it; from behind, culled, it is not seen.
TEST(ViewFraming, OneSidedPlaneSeenFromBehindIsFramedFromItsFront)
{
    Renderer& r = scene().renderer;
    test::writeFile("red.mtl", "newmtl red\nKd 1 0 0\n");
    // Corners counter-clockwise seen from -z, and from -x.
    const std::string facingMinusZ =
        "mtllib red.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nusemtl red\nf 1 4 3\nf 1 3 2\n";
    const std::string facingMinusX =
        "mtllib red.mtl\nv 0 -1 -1\nv 0 -1 1\nv 0 1 1\nv 0 1 -1\nusemtl red\nf 1 2 3\nf 1 3 4\n";
    // The document square lies in its own x-z plane facing +y, which the
    // base transform turns to the world's -z; the node's matrix turns it a
    // quarter about the document's up axis first, to the world's -x.
    const auto document = [](const std::string& matrix) {
        return "<?xml version=\"1.0\"?>\n<COLLADA>\n"
               "  <library_effects>\n    <effect id=\"red-fx\">\n      <diffuse>\n        <color>1 0 0 1</color>\n"
               "      </diffuse>\n    </effect>\n  </library_effects>\n"
               "  <library_materials>\n    <material name=\"Red\">\n      <instance_effect url=\"#red-fx\"/>\n"
               "    </material>\n  </library_materials>\n"
               "  <library_geometries>\n    <geometry id=\"square\">\n"
               "      <float_array id=\"p\" count=\"12\">-100 0 -100 100 0 -100 100 0 100 -100 0 100</float_array>\n"
               "      <triangles material=\"Red\" count=\"2\">\n        <input semantic=\"VERTEX\" offset=\"0\"/>\n"
               "        <p>0 3 2 0 2 1</p>\n      </triangles>\n    </geometry>\n  </library_geometries>\n"
               "  <library_visual_scenes>\n      <node id=\"placed\">\n" + matrix +
               "        <instance_geometry url=\"#square\"/>\n      </node>\n  </library_visual_scenes>\n</COLLADA>\n";
    };
    const std::string quarterTurn = "        <matrix>\n 0 -1 0 0\n 1 0 0 0\n 0 0 1 0\n 0 0 0 1\n        </matrix>\n";
    const struct {
        const char* name;
        std::function<void()> load;
        double x, z, heading;  // the eye behind the square, looking at it
    } cases[] = {
        {"plain OBJ facing -z", [&] { r.loadPlainModel(test::writeFile("away.obj", facingMinusZ)); }, 0, 8, 0},
        {"plain OBJ facing -x", [&] { r.loadPlainModel(test::writeFile("side.obj", facingMinusX)); }, 8, 0, 270},
        {"octree OBJ facing -z", [&] { r.loadModel(test::writeFile("away.obj", facingMinusZ)); }, 0, 8, 0},
        {"document facing -z", [&] { r.loadColladaDocument(test::writeFile("away.dae", document(""))); }, 0, 8, 0},
        {"document turned by its node to face -x",
         [&] { r.loadColladaDocument(test::writeFile("turned.dae", document(quarterTurn))); }, 8, 0, 270},
    };
    r.setTextureDirectory(".");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearAll();
        r.loadColladaDocument(test::writeFile("empty.dae", "<?xml version=\"1.0\"?>\n<COLLADA>\n</COLLADA>\n"));
        c.load();
        ASSERT_FALSE(r.loadedBounds().empty);
        placeEye(c.x, 0.3, c.z, c.heading, 0);
        ASSERT_TRUE(r.frameLoadedModels(1.0));
        EXPECT_DOUBLE_EQ(eye().getPitch(), -30.0);
        drawFrame();
        EXPECT_TRUE(isRed(scene().surface.pixel(128, 128))) << "heading " << eye().getHeading();
        // The same view from the other side, where the eye stood: nothing.
        placeEye(-eye().getX(), eye().getY(), -eye().getZ(), std::fmod(eye().getHeading() + 180.0, 360.0), -30);
        drawFrame();
        EXPECT_FALSE(isRed(scene().surface.pixel(128, 128)));
    }
    r.loadColladaDocument(test::writeFile("empty.dae", "<?xml version=\"1.0\"?>\n<COLLADA>\n</COLLADA>\n"));
    clearAll();
}

// Applies a column-order matrix to a point.
std::array<double, 3> apply(const SceneNode::Matrix& m, double x, double y, double z)
{
    // The translation sits in elements 12 to 14, and the bottom row is ignored, which is enough
    // for matrices without perspective. With only m[12] = -120 added to the identity, (100, 0, 0)
    // becomes (-20, 0, 0).
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

TEST(ViewFraming, DocumentBoundsFollowBaseTransformNodesAndZoom)
{
    Renderer& r = scene().renderer;
    clearAll();
    // One triangle drawn twice: in place, and through a node moved by
    // (-120, 0, -100) document units.
    const std::string text =
        "<?xml version=\"1.0\"?>\n<COLLADA>\n"
        "  <library_geometries>\n    <geometry id=\"tri\">\n"
        "      <float_array id=\"p\" count=\"9\">0 0 0 100 0 0 0 0 100</float_array>\n"
        "      <triangles count=\"1\">\n        <input semantic=\"VERTEX\" offset=\"0\"/>\n"
        "        <p>0 1 2</p>\n      </triangles>\n    </geometry>\n  </library_geometries>\n"
        "  <library_visual_scenes>\n"
        "      <node id=\"plain\">\n        <instance_geometry url=\"#tri\"/>\n      </node>\n"
        "      <node id=\"moved\">\n        <matrix>\n 1 0 0 -120\n 0 1 0 0\n 0 0 1 -100\n 0 0 0 1\n"
        "        </matrix>\n        <instance_geometry url=\"#tri\"/>\n      </node>\n"
        "  </library_visual_scenes>\n</COLLADA>\n";
    r.setTextureDirectory(".");
    ASSERT_TRUE(r.loadColladaDocument(test::writeFile("bounds.dae", text)));
    const SceneNode::Matrix& base = r.sceneModel()->baseTransform();

    BoundingBox expected;
    for (const auto& p : {std::array<double, 3>{0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {-120, 0, -100},
                          {-20, 0, -100}, {-120, 0, 0}}) {
        const std::array<double, 3> w = apply(base, p[0], p[1], p[2]);
        expected.add(w[0], w[1], w[2]);
    }
    BoundingBox box = r.loadedBounds();
    ASSERT_FALSE(box.empty);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box.min[i], expected.min[i], 1e-6) << i;
        EXPECT_NEAR(box.max[i], expected.max[i], 1e-6) << i;
    }
    r.zoomIn();
    box = r.loadedBounds();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(box.max[i], expected.max[i] * 10.0, 1e-5) << i;

    // The document's own triangle total, as the statistics count it.
    EXPECT_EQ(r.models().summary(), "bounds.dae: 1 tri");
    test::writeFile("red.mtl", "newmtl red\nKd 1 0 0\n");
    r.loadPlainModel(test::writeFile("wall.obj", cube(0, 0, 0, 1)));
    EXPECT_EQ(r.models().summary(), "bounds.dae: 1 tri   plain wall.obj: 12 tri");
    // Text that is no model loads as an empty one, and the summary says so.
    r.loadPlainModel(test::writeFile("random.obj", "#!/bin/sh\necho not a model\n"));
    EXPECT_EQ(r.models().summary(), "bounds.dae: 1 tri   plain random.obj: no triangles read");
    r.loadColladaDocument(test::writeFile("empty.dae", "<?xml version=\"1.0\"?>\n<COLLADA>\n</COLLADA>\n"));
    clearAll();
}

TEST(ViewFraming, CaptureReadsTheFrameBeforeTheSwap)
{
    Renderer& r = scene().renderer;
    clearAll();
    std::vector<unsigned char> rgb;
    int width = 0, height = 0;
    EXPECT_FALSE(r.takeCapture(rgb, width, height));
    placeEye(0, 30, 100, 0, 0);
    r.requestCapture();
    drawFrame();
    ASSERT_TRUE(r.takeCapture(rgb, width, height));
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    // Has to hold before the indexing below, which reads bytes 153900 to 153902.
    ASSERT_EQ(rgb.size(), 256u * 256u * 3u);
    // The point lies off the diagonal and off the middle row, so swapped axes or flipped rows
    // would read another pixel. The buffer is expected in the surface's own row order, three bytes
    // per pixel without padding.
    const Rgb centre = scene().surface.pixel(100, 200);
    const std::size_t i = (200u * 256u + 100u) * 3u;
    EXPECT_EQ((Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}), centre);
    // Once only.
    EXPECT_FALSE(r.takeCapture(rgb, width, height));
    // A request covers a single frame: drawing again without a new one leaves nothing to take.
    drawFrame();
    EXPECT_FALSE(r.takeCapture(rgb, width, height));
}

TEST(ViewFraming, RefusedObjInPlainActorOrVehicleSlotShowsAnErrorBox)
{
    Renderer& r = scene().renderer;
    clearAll();
    test::writeFile("bad.obj", "v 0 0 0\nf 1 2 3\n");
    const struct {
        const char* name;
        std::function<ObjModel*(const std::string&)> load;
        std::string path;
        const char* reason;
    } cases[] = {
        {"plain, missing", [&](const std::string& p) { return r.loadPlainModel(p); }, "nowhere.obj", "cannot be opened"},
        {"actor, bad index", [&](const std::string& p) { return r.loadActorModel(p); }, "bad.obj", "names vertex 2 of 1"},
        {"vehicle, bad index", [&](const std::string& p) { return r.loadVehicleModel(p); }, "bad.obj",
         "names vertex 2 of 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MessageRecorder recorder;
        EXPECT_EQ(c.load(c.path), nullptr);
        ASSERT_EQ(recorder.messages().size(), 1u);
        EXPECT_EQ(recorder.messages()[0].caption, "Error");
        EXPECT_NE(recorder.messages()[0].text.find(c.path), std::string::npos) << recorder.messages()[0].text;
        EXPECT_NE(recorder.messages()[0].text.find(c.reason), std::string::npos) << recorder.messages()[0].text;
    }

    // Over the triangle limit: the reader's box is the only one, in every slot.
    std::string over = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 500001; ++i) over += "f 1 2 3\n";
    const std::string overPath = test::writeFile("over.obj", over);
    const std::function<void()> loads[] = {[&] { r.loadPlainModel(overPath); }, [&] { r.loadModel(overPath); },
                                           [&] { r.loadActorModel(overPath); }};
    for (const auto& load : loads) {
        test::MessageRecorder recorder;
        testing::internal::CaptureStdout();
        load();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(recorder.messages().size(), 1u);
        EXPECT_NE(recorder.messages()[0].text.find("Max number of triangles exceeded"), std::string::npos)
            << recorder.messages()[0].text;
    }
    clearAll();
}

// However a file is opened, its outcome says whether it loaded and why not,
// and only a file that loaded is remembered in Open recent.
TEST(ViewFraming, OnlyFilesThatLoadAreRememberedAndEveryOtherSaysWhy)
{
    clearAll();
    test::writeFile("red.mtl", "newmtl red\nKd 1 0 0\n");
    test::writeFile("good.obj", cube(0, 0, 0, 2));
    test::writeFile("wall.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
    test::writeFile("nothing.obj", "");
    test::writeFile("part.xyz", "solid part\nendsolid part\n");
    test::writeFile("bare.scr", "#OBJECT_HEADER\n");
    test::writeFile("empty.dae", "");
    test::writeFile("plant.pdms", "NEW SITE /plant\nNEW BOX\nEND\nEND\n");
    std::filesystem::create_directories("folder-named.obj");
    using Kind = LoadOutcome::Kind;
    const struct {
        const char* name;
        OpenRequest request;
        bool requireReadable;
        bool attempted;
        Kind kind;
        long long triangles;
        const char* error;  // the line the window and the standard error give
        bool box;
    } cases[] = {
        {"loads", {FileKind::PlainModel, "good.obj"}, true, true, Kind::Loaded, 12, "", false},
        {"a face beyond the vertices", {FileKind::PlainModel, "wall.obj"}, true, true, Kind::Refused, 0,
         "wall.obj: face 1 on line 4 names vertex 9 of 3", true},
        {"octree, the same face", {FileKind::OctreeModel, "wall.obj"}, true, true, Kind::Refused, 0,
         "wall.obj: face 1 on line 4 names vertex 9 of 3", true},
        {"no triangles", {FileKind::ActorModel, "nothing.obj"}, true, true, Kind::Refused, 0,
         "nothing.obj: no triangles read", false},
        {"unknown kind", {fileKindForPath("part.xyz"), "part.xyz"}, true, false, Kind::Refused, 0,
         "viewer: part.xyz: unknown file type (expected .dae, .obj, .stl, .ply, .off, .gltf, .glb, .scr, .pdms or a "
         "format assimp reads)",
         false},
        {"missing", {FileKind::PlainModel, "gone.obj"}, true, false, Kind::Failed, 0,
         "viewer: gone.obj: no such file or not readable", false},
        {"unreadable, from a dialog", {FileKind::VehicleModel, "folder-named.obj"}, false, true, Kind::Failed, 0,
         "folder-named.obj: the file cannot be opened", true},
        {"a script without a model", {FileKind::Script, "bare.scr"}, true, true, Kind::Refused, 0,
         "bare.scr: not a script this viewer can read", true},
        {"an empty document", {FileKind::Document, "empty.dae"}, true, true, Kind::Refused, 0,
         "empty.dae: the file is empty", true},
        {"a PDMS scan", {FileKind::PdmsScan, "plant.pdms"}, true, true, Kind::Loaded, 0, "", false},
        {"a PDMS file that is not there, from a dialog", {FileKind::PdmsScan, "gone.pdms"}, false, true,
         Kind::Failed, 0, "gone.pdms: the PDMS file could not be scanned", true},
    };
    RecentFiles recent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MessageRecorder boxes;
        OpenOutcome outcome;
        test::captureOutput([&] { outcome = openFile(c.request, c.requireReadable); });
        EXPECT_EQ(outcome.attempted, c.attempted);
        EXPECT_EQ(outcome.load.kind, c.kind);
        EXPECT_EQ(outcome.loaded(), c.kind == Kind::Loaded);
        EXPECT_EQ(outcome.load.triangles, c.triangles);
        EXPECT_EQ(outcome.error, c.error);
        if (!outcome.loaded()) {
            EXPECT_NE(outcome.error.find(outcome.load.reason), std::string::npos);
        }
        EXPECT_EQ(outcome.load.boxShown, c.box);
        EXPECT_EQ(boxes.messages().size(), c.box ? 1u : 0u);
        // The document's errors report holds its one entry; the other readers add none.
        EXPECT_EQ(outcome.load.logEntries, c.request.kind == FileKind::Document ? 1 : 0);
        EXPECT_EQ(rememberIfLoaded(recent, c.request, outcome), outcome.loaded());
    }
    // Newest first: the two that loaded.
    ASSERT_EQ(recent.entries().size(), 2u);
    EXPECT_EQ(recent.entries()[0].path, "plant.pdms");
    EXPECT_EQ(recent.entries()[1].path, "good.obj");
    clearAll();
}

TEST(ViewFraming, OpenFileDispatchesByKindWithTheDocumentsOwnFolder)
{
    Renderer& r = scene().renderer;
    clearAll();
    test::MessageRecorder recorder;
    // A missing file is reported through the returned outcome alone: no load is attempted and no
    // message box appears, unlike a direct loadPlainModel call.
    OpenOutcome missing = openFile({FileKind::PlainModel, "no-such.obj"});
    EXPECT_FALSE(missing.attempted);
    EXPECT_NE(missing.error.find("no-such.obj"), std::string::npos);
    EXPECT_TRUE(recorder.messages().empty());

    test::writeFile("red.mtl", "newmtl red\nKd 1 0 0\n");
    test::writeFile("cube.obj", cube(0, 0, 0, 2));
    EXPECT_TRUE(openFile({FileKind::PlainModel, "cube.obj"}).attempted);
    EXPECT_NE(r.plainModel(), nullptr);
    EXPECT_TRUE(openFile({FileKind::OctreeModel, "cube.obj"}).attempted);
    EXPECT_NE(r.octreeModel(), nullptr);
    // The cube is now in both the plain and the octree slot, yet the count is 12 and not 24, so
    // the two are not added up.
    EXPECT_EQ(r.triangleCount(), 12);

    // Set to a folder that is not the document's, so that finding "sub/" afterwards proves that
    // openFile changed it.
    r.setTextureDirectory("/elsewhere");
    std::filesystem::create_directories("sub");
    test::writeFile("sub/doc.dae", "<?xml version=\"1.0\"?>\n<COLLADA>\n</COLLADA>\n");
    // The document is empty, so attempted says that the load was tried, not that it yielded
    // triangles; that result shows in the log.
    EXPECT_TRUE(openFile({FileKind::Document, "sub/doc.dae"}).attempted);
    EXPECT_EQ(r.textureDirectory(), "sub/");

    // The log is on disk as soon as the load has reported.
    const std::string log = test::readFile("viewer_log.txt");
    const std::size_t headline = log.find("Loading collada file: sub/doc.dae");
    ASSERT_NE(headline, std::string::npos) << log;
    // The search starts at the headline, so the result line only counts if it was written after
    // it.
    EXPECT_NE(log.find("No triangles found sub/doc.dae\n", headline), std::string::npos) << log;
    clearAll();
}

}  // namespace
