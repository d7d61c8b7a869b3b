// The renderer's plain, actor and vehicle OBJ slots, drawn offscreen.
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
#include "base/ErrorLog.h"
#include "core/TriangleLimit.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "obj/ObjModel.h"
#include "render/LoadedModels.h"
#include "render/Renderer.h"
#include "render/TextureTable.h"
#include "visibility/Octree.h"
#include "scripting/ScriptRunner.h"

namespace {

using Rgb = std::array<int, 3>;
using Image = std::vector<std::uint8_t>;

// The tests share this engine, so models, zoom and eye pose left by one are met by the next. That
// is why each test that fills a slot of its renderer empties it again at the end.
test::DrawingEngine& scene()
{
    return test::drawingEngine();
}

// Returns the navigator's own viewpoint by reference, so whatever is set through it stays set for
// later frames and later tests.
Viewpoint& eye()
{
    return *Viewer::instance().navigator()->getViewpoint();
}

// Sets the whole pose, the two view offsets included, so that no part of an earlier test's pose
// survives in the next frame.
void placeEye(double x, double y, double z, double heading, double pitch = 0, double roll = 0)
{
    eye().setPosition(x, y, z);
    eye().setHeading(heading);
    eye().setPitch(pitch);
    eye().setRoll(roll);
    eye().setViewYawOffset(0);
    eye().setViewPitchOffset(0);
}

// The bytes come four to a pixel with red, green and blue first, which the comparisons below rely
// on when they step by 4 and look at offsets 0 to 2.
Image frame() { return test::drawnFrame(); }

// kSquare refers to this library as square.mtl, so a test writes the file under that name before
// it loads the square.
const std::string kSquareMtl = "newmtl blue\nKd 0.2 0.4 0.8\n";
// A 2 x 2 square at z = -5 facing the eye at the origin, in material blue.
const std::string kSquare = "mtllib square.mtl\nv -1 -1 -5\nv 1 -1 -5\nv 1 1 -5\nv -1 1 -5\nusemtl blue\nf 1 2 3 4\n";

// Runs one list of steps on the same renderer. The steps build on each other: each row's expected
// count and slots are the state after all rows up to it, so a row cannot be moved or dropped
// without reworking those that follow.
TEST(ObjSlots, TriangleCountRulesAcrossLoadsAndClears)
{
    Renderer& r = scene().renderer;
    test::writeFile("square.mtl", kSquareMtl);
    const std::string two = test::writeFile("two.obj", kSquare);
    // The quad counts as two triangles and the extra face adds one, so this file gives 3 where
    // two.obj gives 2. The count therefore tells which file set it.
    const std::string three = test::writeFile("three.obj", kSquare + "f 1 2 3\n");
    test::MessageRecorder boxes;

    r.clearModels();
    // Neither file has 77 triangles, so a plain, actor or vehicle load that overwrote the count
    // would be noticed.
    r.models().setTriangleCount(77);  // as a COLLADA load leaves it
    struct Step {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; the
        // renderer and both paths are handed to them as arguments.
        void (*action)(Renderer&, const std::string&, const std::string&);
        int triangleCount;
        bool octree, plain, actor, vehicle;
    };
    const Step steps[] = {
        {"plain load keeps the count", [](Renderer& r, auto& two, auto&) { r.loadPlainModel(two); }, 77, false,
         true, false, false},
        {"actor and vehicle keep it",
         [](Renderer& r, auto&, auto& three) {
             r.loadActorModel(three);
             r.loadVehicleModel(three);
         },
         77, false, true, true, true},
        {"clear without an octree model keeps it", [](Renderer& r, auto&, auto&) { r.clearModels(); }, 77, false,
         false, false, false},
        {"octree load sets it", [](Renderer& r, auto&, auto& three) { r.loadModel(three); }, 3, true, false, false,
         false},
        {"plain load beside it", [](Renderer& r, auto& two, auto&) { r.loadPlainModel(two); }, 3, true, true, false,
         false},
        {"failed plain load empties its slot only",
         [](Renderer& r, auto&, auto&) { EXPECT_EQ(r.loadPlainModel("missing.obj"), nullptr); }, 3, true, false,
         false, false},
        {"clear with an octree model zeroes it", [](Renderer& r, auto&, auto&) { r.clearModels(); }, 0, false,
         false, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // What the loads print is captured and dropped. Each capture has to be ended by its
        // matching Get call before the next step can start another.
        testing::internal::CaptureStderr();
        s.action(r, two, three);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.triangleCount(), s.triangleCount);
        EXPECT_EQ(r.octreeModel() != nullptr, s.octree);
        EXPECT_EQ(r.plainModel() != nullptr, s.plain);
        EXPECT_EQ(r.actorModel() != nullptr, s.actor);
        EXPECT_EQ(r.vehicleModel() != nullptr, s.vehicle);
    }
    // The one box is the refused plain model's, naming the file.
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].caption, "Error");
    EXPECT_NE(boxes.messages()[0].text.find("missing.obj"), std::string::npos);
}

// Every OBJ slot load returns its outcome: loaded with its triangles, or
// refused or failed with the reason for the window, and a refusal shows one
// box (the outcome says it did): ours with the reason, the octree slot's
// fixed text, or the reader's own over the triangle limit.
TEST(ObjSlots, EveryLoadThatDoesNotLoadSaysWhy)
{
    Renderer& r = scene().renderer;
    r.clearModels();
    test::writeFile("square.mtl", kSquareMtl);
    std::string overLimit = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";  // one fan of 500001 triangles
    // A fan of n corners makes n - 2 triangles, so 500003 corners make 500001, one more than the
    // limit. The corners alternate between vertices 3 and 2, which keeps the file to three
    // vertices.
    for (int i = 0; i < 500003; ++i) overLimit += i % 2 ? " 2" : " 3";
    overLimit += "\n";
    const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const std::string beyond = "v 0 0 0\nf 1 2 1\n", noTexCoords = three + "f 1/1 2/1 3/1\n", empty,
                      negative = three + "f 1 2 -4\n";

    enum class Slot { Plain, Actor, Vehicle, Octree };
    enum class Box { None, Ours, NotValid, TriangleLimit };
    // The rows run in order on the same slots. A refusal that follows a good load, such as
    // over.obj after good.obj in the plain slot, also shows that the earlier model is no longer
    // held.
    const struct {
        const char* name;
        Slot slot;
        const char* file;
        const std::string* text;  // null: the file is not written
        Box box;
        const char* failure;
        bool held;
    } cases[] = {
        {"plain, missing", Slot::Plain, "gone.obj", nullptr, Box::Ours, "the file cannot be opened", false},
        {"plain, loads after a refusal", Slot::Plain, "good.obj", &kSquare, Box::None, "", true},
        {"actor, vertex beyond the file", Slot::Actor, "actor-bad.obj", &beyond,
         Box::Ours, "face 1 on line 2 names vertex 2 of 1", false},
        {"actor, loads", Slot::Actor, "good.obj", &kSquare, Box::None, "", true},
        {"vehicle, texture coordinate of none", Slot::Vehicle, "vehicle-bad.obj", &noTexCoords, Box::Ours, "face 1 on line 4 names texture coordinate 1 of 0",
         false},
        {"vehicle, a folder", Slot::Vehicle, ".", nullptr, Box::Ours, "the file cannot be opened", false},
        {"plain, over the limit", Slot::Plain, "over.obj", &overLimit, Box::TriangleLimit,
         "more than 500000 triangles", false},
        {"plain, empty: held, but not loaded", Slot::Plain, "empty.obj", &empty, Box::None,
         "no triangles read", true},
        {"octree, negative index", Slot::Octree, "octree-bad.obj", &negative,
         Box::NotValid, "face 1 on line 4 names vertex -4 of the 3 before it", false},
        {"octree, loads", Slot::Octree, "good.obj", &kSquare, Box::None, "", true},
        {"octree, missing", Slot::Octree, "gone.obj", nullptr, Box::NotValid, "the file cannot be opened", false},
        {"octree, over the limit", Slot::Octree, "over.obj", &overLimit, Box::TriangleLimit,
         "more than 500000 triangles", false},
        {"octree, vertices only: held, but not loaded", Slot::Octree, "points.obj", &three, Box::None, "no triangles read", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a text the name is passed on as it stands, so the load meets a path that was
        // never written here, or the folder ".".
        const std::string path = c.text ? test::writeFile(c.file, *c.text) : c.file;
        test::MessageRecorder boxes;
        ObjModel* held = nullptr;
        LoadOutcome outcome;
        LoadedModels& models = r.models();
        test::captureOutput([&] {
            // The comma operator finishes the load before the slot is read, so held is what the
            // slot contains afterwards, independent of the outcome returned.
            switch (c.slot) {
            case Slot::Plain: outcome = models.loadPlain(path), held = models.plain(); break;
            case Slot::Actor: outcome = models.loadActor(path), held = models.actor(); break;
            case Slot::Vehicle: outcome = models.loadVehicle(path), held = models.vehicle(); break;
            case Slot::Octree: outcome = models.loadOctree(path), held = models.octree(); break;
            }
        });
        EXPECT_EQ(held != nullptr, c.held);
        EXPECT_EQ(outcome.reason, c.failure);
        const std::string failure = c.failure;
        // The expected kind follows from the reason alone: no reason means Loaded, a file that
        // cannot be opened means Failed, and anything else means Refused. "no triangles read" thus
        // counts as Refused even though the slot holds a model and no box appears.
        const LoadOutcome::Kind kind = failure.empty()                           ? LoadOutcome::Kind::Loaded
                                       : failure == "the file cannot be opened" ? LoadOutcome::Kind::Failed
                                                                                : LoadOutcome::Kind::Refused;
        EXPECT_EQ(outcome.kind, kind);
        EXPECT_EQ(outcome.triangles, failure.empty() ? 2 : 0);  // the square's two
        EXPECT_EQ(outcome.boxShown, c.box != Box::None);
        if (c.box == Box::None) {
            // The streamed text is evaluated only when the expectation fails, that is when there
            // is a message, so index 0 is not read on an empty list.
            EXPECT_TRUE(boxes.messages().empty()) << boxes.messages()[0].text;
            continue;
        }
        // Stops the test unless there is exactly one box, which makes reading the first message
        // below valid.
        ASSERT_EQ(boxes.messages().size(), 1u);
        const platform::Message& box = boxes.messages()[0];
        switch (c.box) {
        case Box::Ours:
            EXPECT_EQ(box.text, "Unable to load the model file " + path + ":\n" + c.failure);
            EXPECT_EQ(box.caption, "Error");
            break;
        case Box::NotValid:
            EXPECT_EQ(box.text, "Not a valid model file!");
            EXPECT_EQ(box.caption, "Error");
            break;
        // Only the triangle limit gets here, since rows without a box have already continued. Its
        // box carries the application's name as caption instead of "Error".
        default:
            EXPECT_EQ(box.text, "Max number of triangles exceeded: 500000, unable to load model !");
            EXPECT_EQ(box.caption, "TestViewer");
            break;
        }
    }
    r.clearModels();
}

// A raised limit holds for every OBJ slot; the default refuses the same
// file with the usual box, and a limit one short names itself in the box.
TEST(ObjSlots, ARaisedTriangleLimitLetsEverySlotReadLargerModels)
{
    Renderer& r = scene().renderer;
    // A 548 x 548 grid of quads: 600608 triangles in some 20 MB.
    constexpr int kSide = 548;
    constexpr int kTriangles = 2 * kSide * kSide;
    std::string text;
    text.reserve(std::size_t{24} << 20);
    char line[96];
    for (int z = 0; z <= kSide; ++z)
        for (int x = 0; x <= kSide; ++x) {
            // The heights cycle through five steps from 0 to 1: x = 1, z = 2 gives 13 % 5 = 3 and
            // so 0.75.
            std::snprintf(line, sizeof line, "v %d %.3f %d\n", x, 0.25 * ((x * 7 + z * 3) % 5), -z);
            text += line;
        }
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x) {
            // OBJ indices start at 1 and a row has kSide + 1 = 549 vertices. For x = 0, z = 1 this
            // gives a = 550, and the quad is 550 551 1100 1099, going round its edge.
            const int a = z * (kSide + 1) + x + 1;
            std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, a + 1, a + kSide + 2, a + kSide + 1);
            text += line;
        }
    const std::string path = test::writeFile("grid.obj", text);
    text = std::string();

    // Puts the default limit back when the test ends, also when an ASSERT returns early; otherwise
    // later loads would run under the limit set last.
    struct LimitBack {
        ~LimitBack() { applyTriangleLimit(kDefaultTriangleLimit); }
    } limitBack;
    const struct {
        unsigned limit;
        // The three rows pin the boundary: 600608 triangles are refused at 500000, accepted when
        // the limit equals the count, and refused at 600607.
        bool loads;
    } limits[] = {{kDefaultTriangleLimit, false}, {kTriangles, true}, {kTriangles - 1, false}};
    enum class Slot { Plain, Actor, Vehicle, Octree };
    for (const auto& l : limits) {
        applyTriangleLimit(l.limit);
        for (Slot slot : {Slot::Plain, Slot::Actor, Slot::Vehicle, Slot::Octree}) {
            SCOPED_TRACE(std::to_string(l.limit) + " slot " + std::to_string(static_cast<int>(slot)));
            test::MessageRecorder boxes;
            LoadOutcome outcome;
            ObjModel* held = nullptr;
            LoadedModels& models = r.models();
            test::captureOutput([&] {
                switch (slot) {
                case Slot::Plain: outcome = models.loadPlain(path), held = models.plain(); break;
                case Slot::Actor: outcome = models.loadActor(path), held = models.actor(); break;
                case Slot::Vehicle: outcome = models.loadVehicle(path), held = models.vehicle(); break;
                case Slot::Octree: outcome = models.loadOctree(path), held = models.octree(); break;
                }
            });
            if (l.loads) {
                EXPECT_TRUE(outcome.isLoaded());
                EXPECT_EQ(outcome.triangles, kTriangles);
                ASSERT_TRUE(held);
                // The model's own count is compared as well as the outcome's, so the two cannot
                // drift apart.
                EXPECT_EQ(held->triangleCount, static_cast<unsigned>(kTriangles));
                EXPECT_TRUE(boxes.messages().empty());
                continue;
            }
            EXPECT_FALSE(held);
            EXPECT_EQ(outcome.kind, LoadOutcome::Kind::Refused);
            EXPECT_EQ(outcome.reason, "more than " + std::to_string(l.limit) + " triangles");
            ASSERT_EQ(boxes.messages().size(), 1u);
            EXPECT_EQ(boxes.messages()[0].text,
                      "Max number of triangles exceeded: " + std::to_string(l.limit) + ", unable to load model !");
            EXPECT_EQ(boxes.messages()[0].caption, "TestViewer");
        }
        // Empties the slots before the next limit, so the large grids are not kept and the
        // following pass starts without a model in any slot.
        r.clearModels();
    }
    // The octree load under the raised limit set the count and the clear after it zeroed it; the
    // refused loads of the last pass must not have changed that.
    EXPECT_EQ(r.models().triangleCount(), 0);
}

// Checks which prepared form a model without colour maps gets: no display list, but filled arrays,
// and the same again for a model that replaces it.
TEST(ObjSlots, DrawingIsPreparedAtLoad)
{
    Renderer& r = scene().renderer;
    test::writeFile("square.mtl", kSquareMtl);
    // Without colour maps: vertex arrays holding each shared corner once.
    ObjModel* first = r.loadPlainModel(test::writeFile("list.obj", kSquare));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->displayList, 0u);
    ASSERT_TRUE(first->drawArrays.ready);
    // Three indices for each triangle: the square's two triangles need 6.
    EXPECT_EQ(first->drawArrays.indices.size(), 3u * first->triangleCount);
    // One group: one run holding each normal index once.
    EXPECT_EQ(first->drawArrays.positions.size(), first->normals.size() - 3);
    // From here on the slot holds another model, so first must not be read any more and the next
    // check asks the renderer for the current one.
    ASSERT_TRUE(r.loadPlainModel("list.obj"));  // replaces the first
    EXPECT_TRUE(r.plainModel()->drawArrays.ready);
    r.clearModels();
}

// Uses its own LoadedModels with its own log instead of the renderer's, so the log contains these
// four loads alone and can be compared as a whole.
TEST(ObjSlots, ActorAndVehicleLoadsAreLogged)
{
    scene();  // the GL context
    ErrorLog own("slots_log.txt");
    TextureTable textures(own);
    Octree octree;
    // Built from the log, the texture table and the octree, so it is declared after them and is
    // destroyed before them.
    LoadedModels models(own, textures, octree);
    test::writeFile("square.mtl", kSquareMtl);
    const std::string good = test::writeFile("logged.obj", kSquare);
    // Takes up the boxes that the two failing loads raise; their content is not checked here.
    test::MessageRecorder boxes;
    testing::internal::CaptureStderr();
    models.loadActor(good);
    models.loadActor("absent.obj");
    models.loadVehicle(good);
    models.loadVehicle("absent.obj");
    testing::internal::GetCapturedStderr();
    models.clearObjModels();
    // The log is still open while its file is read below, so what it has buffered must be written
    // out first.
    own.flush();
    const std::string log = test::readFile("slots_log.txt");
    // The text is compared exactly, line breaks included: a success starts on a new line, while a
    // failure follows the preceding text directly after a space.
    EXPECT_EQ(log, "\n    Actor model successfully loaded\n Unable to load actor model = NULL"
                   "\n    Vehicle model successfully loaded\n Unable to load vehicle model = NULL");
}

TEST(ObjSlots, PlainModelShowsItsDiffuseColourUntintedBySky)
{
    Renderer& r = scene().renderer;
    r.clearModels();
    r.resetZoom();
    test::writeFile("square.mtl", kSquareMtl);
    ASSERT_TRUE(r.loadPlainModel(test::writeFile("colour.obj", kSquare)));
    // Puts the square's centre straight ahead at depth 5, so it falls on the pixel sampled below
    // and the light's angle is the one computed there.
    placeEye(0, 0, 0, 0);
    frame();
    // Diffuse (0.2, 0.4, 0.8) lit by the global ambient 0.2 and the eye-fixed
    // light at (0, 200, 200): n.l = 205 / |(0, 200, 205)| at the centre.
    const double lit = 0.2 + 205.0 / std::sqrt(200.0 * 200.0 + 205.0 * 205.0);
    // Here lit is 0.2 + 205 / 286.4, about 0.916, which gives roughly 47, 93 and 187 out of 255.
    // The comparison allows 4 per channel.
    const Rgb expected{static_cast<int>(0.2 * lit * 255 + 0.5), static_cast<int>(0.4 * lit * 255 + 0.5),
                       static_cast<int>(0.8 * lit * 255 + 0.5)};
    const Rgb centre = scene().surface.pixel(128, 128);
    EXPECT_TRUE(test::near(centre, expected, 4)) << centre[0] << " " << centre[1] << " " << centre[2];
    // Texturing is back on for what is drawn next.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    // Drawn again with a red texture bound, as a textured sky face or
    // document leaves it: still the material's own colour.
    GLuint red = 0;
    const std::uint8_t texel[4] = {255, 0, 0, 255};
    glGenTextures(1, &red);
    glBindTexture(GL_TEXTURE_2D, red);
    // The default minifying filter wants mipmaps, which this texture lacks. GL would then treat it
    // as incomplete and draw untextured, and the check could not notice a texture left switched
    // on.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // The square has no texture coordinates of its own, so if texturing were on, this current
    // coordinate would apply and pick the red texel.
    glTexCoord2f(0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Draws the slot directly instead of through frame(), so that the red texture is still the
    // bound one when the model is drawn. The identity matrix stands for the eye at the origin.
    r.drawPlainModel();
    const Rgb again = scene().surface.pixel(128, 128);
    EXPECT_TRUE(test::near(again, expected, 4)) << again[0] << " " << again[1] << " " << again[2];
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &red);
    r.clearModels();
}

TEST(ObjSlots, ArraysDrawExactlyWhatDirectDrawingDoes)
{
    Renderer& r = scene().renderer;
    r.clearModels();
    // A turned, pitched and rolled view shows the model at an angle, so the two ways of drawing
    // are compared on more than a head-on picture.
    placeEye(2, 3, 14, 10, -8, 5);
    const Image empty = frame();
    ObjModel* glider = r.loadPlainModel(test::sourcePath("data/samples/glider.obj"));
    ASSERT_TRUE(glider);
    ASSERT_EQ(glider->materials.size(), 4u);
    const Image listed = frame();
    ASSERT_TRUE(glider->drawArrays.ready);
    glider->drawArrays.ready = false;  // the slot then draws with glmDraw each frame
    const Image direct = frame();
    glider->drawArrays.ready = true;
    // Rules out that the two pictures agree merely because neither shows the model. The comparison
    // after it is exact, without a tolerance.
    EXPECT_NE(listed, empty);
    EXPECT_TRUE(listed == direct);
    r.clearModels();
}

// Finds the pixels the cockpit covers from one pose, then moves the eye and checks just those
// pixels. The rest of the picture may change with the pose.
TEST(ObjSlots, VehicleStaysFixedAroundTheEye)
{
    Renderer& r = scene().renderer;
    r.clearModels();
    placeEye(0, 0, 0, 0);
    const Image without = frame();
    ASSERT_TRUE(r.loadVehicleModel(test::sourcePath("data/samples/cockpit.obj")));
    const Image with = frame();
    // Holds the offset of each covered pixel's first byte, found by comparing the colours with and
    // without the cockpit; the fourth byte is ignored.
    std::vector<std::size_t> cockpit;  // bytes of pixels the cockpit covers
    for (std::size_t i = 0; i < with.size(); i += 4)
        if (with[i] != without[i] || with[i + 1] != without[i + 1] || with[i + 2] != without[i + 2]) cockpit.push_back(i);
    // Size / 4 is the number of pixels. At 256 x 256 the cockpit must cover more than 6553 of
    // them, so the loop below has something to compare, and fewer than 32768.
    ASSERT_GT(cockpit.size(), with.size() / 4 / 10);
    ASSERT_LT(cockpit.size(), with.size() / 4 / 2);  // the view ahead is open

    struct Pose {
        double x, y, z, heading, pitch, roll;
    };
    const Pose poses[] = {{50, 10, -30, 90, 10, 20}, {-100, 5, 200, 200, -15, -30}, {0, 0, 0, 45, 0, 0}};
    for (const Pose& p : poses) {
        SCOPED_TRACE(p.heading);
        placeEye(p.x, p.y, p.z, p.heading, p.pitch, p.roll);
        const Image moved = frame();
        // Counts colour channels rather than pixels, up to three for each pixel; a difference of
        // up to 2 is let through.
        int differing = 0;
        for (std::size_t i : cockpit)
            for (int c = 0; c < 3; ++c) differing += std::abs(moved[i + c] - with[i + c]) > 2;
        EXPECT_EQ(differing, 0);
    }
    r.clearModels();
    // The viewpoint outlives this test, so the last pose is not left behind for the next one.
    placeEye(0, 0, 0, 0);
}

TEST(ObjSlots, ActorIsDrawnAtTheScriptedObjectUnscaled)
{
    Renderer& r = scene().renderer;
    r.clearModels();
    r.resetZoom();
    placeEye(0, 0, 0, 0);
    ScriptedObject* object = Viewer::instance().scriptRunner()->getObject();
    // The eye looks down -z from the origin, so this is 30 units straight ahead and the actor
    // should cover the centre of the view.
    object->setPosition(0, 0, -30);
    object->setHeading(0);
    object->setPitch(0);
    const Image without = frame();
    ASSERT_TRUE(r.loadActorModel(test::sourcePath("data/samples/glider.obj")));
    const Image ahead = frame();
    EXPECT_NE(ahead, without);
    // The surface still holds the frame just drawn, so this must come before the next frame()
    // call. The same pixel in the earlier image starts at byte (128 * 256 + 128) * 4 = 131584,
    // which assumes a width of 256.
    EXPECT_NE(scene().surface.pixel(128, 128), Rgb({without[128 * 256 * 4 + 128 * 4], without[128 * 256 * 4 + 128 * 4 + 1],
                                                       without[128 * 256 * 4 + 128 * 4 + 2]}));
    r.zoomIn();
    // The picture must match byte for byte, so a zoom step may change neither the actor's size nor
    // its shading.
    EXPECT_TRUE(frame() == ahead);
    r.resetZoom();
    object->setPosition(0, 0, 30);  // behind the eye
    EXPECT_TRUE(frame() == without);
    r.clearModels();
}

}  // namespace
