// The large drawings from GL buffer objects and from client arrays: the same
// picture, pixel for pixel, and one draw call per material.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "base/GlBuffers.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "obj/ObjModel.h"
#include "render/LoadedModels.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using Image = std::vector<std::uint8_t>;

// Buffer objects on again however a test ends.
struct BuffersAllowed {
    // An ASSERT_ macro leaves the test by returning, and this destructor still runs then. The
    // switch is global, so without it a test that stops while buffers are off would leave them off
    // for the tests after it.
    ~BuffersAllowed() { allowGlBuffers(true); }
};

// The viewpoint belongs to the viewer singleton and outlasts a test. Position, angles and view
// offsets are set together so that the picture does not depend on where an earlier test left the
// eye.
void lookDownMinusZ()
{
    Viewpoint& eye = *Viewer::instance().navigator()->getViewpoint();
    eye.setPosition(0, 0, 0);
    eye.setHeading(0);
    eye.setPitch(0);
    eye.setRoll(0);
    eye.setViewYawOffset(0);
    eye.setViewPitchOffset(0);
}

// One frame and the draw calls it made.
struct Drawn {
    Image picture;
    std::uint64_t draws;
};
Drawn frame()
{
    // The counter is a running total, so only the difference between this reading and the one
    // after the picture is drawn belongs to this frame.
    const std::uint64_t before = glDrawCount();
    Image picture = test::drawnFrame();
    return {std::move(picture), glDrawCount() - before};
}

const std::string kMtl = "newmtl red\nKd 0.9 0.1 0.1\nnewmtl blue\nKd 0.1 0.2 0.9\n";
// Five overlapping quads at z = -6 .. -5 in five groups: red, blue, red
// again (the same group), and two names the library lacks, which both take
// the first material. Smooth normals, each position with a normal of its own.
const std::string kGroups =
    "mtllib groups.mtl\n"
    "v -2 -1 -6\nv -0.5 -1 -6\nv -0.5 1 -6\nv -2 1 -6\n"
    "v -1 -1.5 -5.5\nv 0.5 -1.5 -5.5\nv 0.5 0.5 -5.5\nv -1 0.5 -5.5\n"
    "v 0 -0.5 -5.8\nv 1.5 -0.5 -5.8\nv 1.5 1.5 -5.8\nv 0 1.5 -5.8\n"
    "v 0.8 -1 -5.2\nv 2 -1 -5.2\nv 2 0 -5.2\nv 0.8 0 -5.2\n"
    "v -1.5 0.6 -5.1\nv 1 0.6 -5.1\nv 1 1.2 -5.1\nv -1.5 1.2 -5.1\n"
    "vn 0 0 1\nvn 0.1 0 1\nvn 0 0.1 1\nvn -0.1 0 1\n"
    "vn 0 0 1\nvn 0.2 0 1\nvn 0 0.2 1\nvn -0.2 0 1\n"
    "vn 0 0 1\nvn 0.1 0.1 1\nvn 0 -0.1 1\nvn -0.1 0.1 1\n"
    "vn 0 0 1\nvn 0.3 0 1\nvn 0 0.3 1\nvn -0.3 0 1\n"
    "vn 0 0 1\nvn 0.1 0.2 1\nvn 0.2 0.1 1\nvn -0.1 -0.1 1\n"
    "usemtl red\nf 1//1 2//2 3//3 4//4\n"
    "usemtl blue\nf 5//5 6//6 7//7 8//8\n"
    "usemtl red\nf 9//9 10//10 11//11 12//12\n"
    "usemtl missing\nf 13//13 14//14 15//15 16//16\n"
    "usemtl lost\nf 17//17 18//18 19//19 20//20\n";

// The distinct materials of the model's groups.
std::size_t materialsDrawn(const ObjModel* model)
{
    // A set keeps each material index once, however many groups use it. Its size is the number of
    // draw calls expected of a drawing that merges groups by material.
    std::set<std::uint32_t> materials;
    std::size_t groups = 0;
    // The walk only borrows the groups, which the model owns through its chain of next pointers.
    // The group count goes up in the same step and serves the check below.
    for (const ObjGroup* group = model->groups.get(); group; group = group->next.get(), ++groups)
        materials.insert(group->material);
    // If each group had its own material, one call per material and one call per group would give
    // the same number, and the draw counts could not tell the two apart.
    EXPECT_LT(materials.size(), groups) << "some groups share a material";
    return materials.size();
}

std::string square(const std::string& id)
{
    // Leaves the mesh and geometry elements open: the caller appends its triangles and then both
    // end tags. The 18 numbers are six positions, the square's corners 0 to 3 and two points off
    // its plane for the overlapping triangle; the 6 numbers are two normals.
    return "    <geometry id=\"" + id + "\">\n      <mesh>\n"
           "        <float_array id=\"" + id + "-p\" count=\"18\">-100 -100 0 100 -100 0 100 100 0 -100 100 0"
           " -40 -160 30 160 60 -30</float_array>\n"
           "        <float_array id=\"" + id + "-n\" count=\"6\">0 0 1 0.3 0.2 1</float_array>\n";
}

std::string triangles(const std::string& symbol, const std::string& p)
{
    // Each corner takes two numbers from the index list, position then normal: "0 0 1 1 2 0" is
    // corner 0 with normal 0, corner 1 with normal 1 and corner 2 with normal 0. The sources #v
    // and #n name no element of this document.
    return "        <triangles material=\"" + symbol + "\" count=\"1\">\n"
           "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n"
           "          <input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>\n"
           "          <p>" + p + "</p>\n        </triangles>\n";
}

// One shape of three triangle elements, green, green and (overlapping them)
// yellow, lit; a second node draws it again turned and moved.
std::string documentText()
{
    const auto effect = [](const std::string& id, const std::string& colour) {
        return "    <effect id=\"" + id + "\">\n      <diffuse>\n        <color>" + colour +
               "</color>\n      </diffuse>\n    </effect>\n";
    };
    const auto material = [](const std::string& id, const std::string& fx) {
        return "    <material id=\"" + id + "\">\n      <instance_effect url=\"#" + fx + "\"/>\n    </material>\n";
    };
    // The triangle elements name the symbols G and Y, not material ids, so the colours depend on
    // this binding. Both nodes use the same text and so draw in the same colours.
    const std::string bind = "          <instance_material symbol=\"G\" target=\"#green\"/>\n"
                             "          <instance_material symbol=\"Y\" target=\"#yellow\"/>\n";
    return "<?xml version=\"1.0\"?>\n<COLLADA>\n  <asset>\n    <up_axis>Y_UP</up_axis>\n  </asset>\n" +
           test::colladaLibrary("effects", effect("green-fx", "0.1 0.8 0.2 1") + effect("yellow-fx", "0.9 0.8 0.1 1")) +
           test::colladaLibrary("materials", material("green", "green-fx") + material("yellow", "yellow-fx")) +
           test::colladaLibrary("geometries", square("quad") + triangles("G", "0 0 1 1 2 0") + triangles("G", "0 1 2 0 3 1") +
                                                  triangles("Y", "4 1 5 0 3 1") + "      </mesh>\n    </geometry>\n") +
           test::colladaLibrary("visual_scenes",
                                "    <visual_scene id=\"s\">\n"
                                "      <node id=\"a\">\n        <translate>0 0 -600</translate>\n"
                                "        <instance_geometry url=\"#quad\">\n          <bind_material>\n"
                                "            <technique_common>\n" + bind +
                                "            </technique_common>\n          </bind_material>\n"
                                "        </instance_geometry>\n      </node>\n"
                                "      <node id=\"b\">\n        <translate>60 -40 -650</translate>\n"
                                "        <rotate>0 0 1 30</rotate>\n        <scale>0.7 0.7 0.7</scale>\n"
                                "        <instance_geometry url=\"#quad\">\n          <bind_material>\n"
                                "            <technique_common>\n" + bind +
                                "            </technique_common>\n          </bind_material>\n"
                                "        </instance_geometry>\n      </node>\n    </visual_scene>\n") +
           "</COLLADA>\n";
}

}  // namespace

TEST(BufferDrawing, BufferedAndClientArrayPicturesAreEqual)
{
    test::DrawingEngine& engine = test::drawingEngine();
    Renderer& r = engine.renderer;
    BuffersAllowed restore;
    allowGlBuffers(true);
    // Buffers were allowed just above, so null here means the context does not offer them. Going
    // on would compare client arrays with themselves.
    ASSERT_NE(glBufferCalls(), nullptr) << "OSMesa offers buffer objects";
    test::writeFile("groups.mtl", kMtl);
    const std::string obj = test::writeFile("groups.obj", kGroups);
    const std::string dae = test::writeFile("buffers.dae", documentText());

    enum class Slot { Plain, Octree, Document };
    // The document has to stay the last case: clearModels empties the model slots but leaves a
    // loaded document drawing, which would add to the picture and the draw count of a case after
    // it.
    struct Case {
        const char* name;
        Slot slot;
    } cases[] = {{"plain OBJ", Slot::Plain}, {"octree OBJ", Slot::Octree}, {"document", Slot::Document}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.clearModels();
        lookDownMinusZ();
        allowGlBuffers(true);
        // The frame without the case's model, kept to show later that the model changes the
        // picture at all.
        const Image empty = frame().picture;
        std::uint64_t expectedDraws = 0;
        // Stays null for the document, whose buffers are not looked at here, and the checks on
        // usable() are then skipped. Otherwise it points into a model the renderer owns, so it
        // must not be read after the slot is cleared.
        const GlBufferSet* buffers = nullptr;
        // An ASSERT_ macro in this lambda returns from the lambda only, not from the test. That is
        // why HasFatalFailure is asked right after the call.
        test::captureOutput([&] {
            switch (c.slot) {
            case Slot::Plain: {
                ObjModel* model = r.loadPlainModel(obj);
                ASSERT_TRUE(model);
                ASSERT_TRUE(model->drawArrays.ready);
                expectedDraws = materialsDrawn(model);
                buffers = &model->drawBuffers;
                break;
            }
            case Slot::Octree:
                ASSERT_TRUE(r.models().loadOctree(obj).isLoaded());
                r.setFullDetail(true);
                expectedDraws = 1;  // every gathered triangle in one call
                buffers = &r.models().octree()->drawBuffers;
                break;
            case Slot::Document:
                ASSERT_TRUE(r.loadColladaDocument(dae));
                // Counts the triangles stored in the geometry, one for each of the three elements,
                // although two nodes draw them.
                ASSERT_EQ(r.sceneModel()->totalTriangles(), 3);
                expectedDraws = 2 * 2;  // a node each: the two green runs in one call, the yellow one
                break;
            }
        });
        if (HasFatalFailure()) return;

        const Drawn buffered = frame();
        if (buffers) {
            EXPECT_TRUE(buffers->usable());
        }
        // The second frame with buffers on finds them already made, so it checks that using them
        // again changes nothing.
        const Drawn again = frame();
        // Client arrays are drawn between two buffered frames, so that the last frame shows
        // whether going back to buffers works after they were switched off.
        allowGlBuffers(false);
        const Drawn client = frame();
        allowGlBuffers(true);
        const Drawn back = frame();

        // Four equal pictures would prove nothing if the model were missing from all of them.
        EXPECT_NE(buffered.picture, empty) << "the model shows";
        EXPECT_TRUE(buffered.picture == client.picture) << "buffers and client arrays draw alike";
        EXPECT_TRUE(again.picture == buffered.picture);
        EXPECT_TRUE(back.picture == buffered.picture);
        for (const Drawn* d : {&buffered, &client, &back}) EXPECT_EQ(d->draws, expectedDraws);
        if (buffers) {
            EXPECT_TRUE(buffers->usable());
        }
    }
    r.clearModels();
}

// A model's buffers go with it: when the slot is cleared or loaded again,
// and for the octree slot as well.
TEST(BufferDrawing, ModelsTakeTheirBuffersWithThem)
{
    test::DrawingEngine& engine = test::drawingEngine();
    Renderer& r = engine.renderer;
    // Both the function lookup and the glIsBuffer calls below need a current context, and it must
    // be the one the models' buffers are made in.
    ASSERT_TRUE(engine.surface.makeCurrent());
    BuffersAllowed restore;
    allowGlBuffers(true);
    using IsBuffer = GLboolean (*)(GLuint);
    // The function is looked up at run time and cast to the signature declared above. It returns
    // true only for the name of an existing buffer object.
    const auto isBuffer = reinterpret_cast<IsBuffer>(platform::glFunction("glIsBuffer"));
    ASSERT_NE(isBuffer, nullptr);
    test::writeFile("groups.mtl", kMtl);
    const std::string obj = test::writeFile("groups.obj", kGroups);
    lookDownMinusZ();
    r.setFullDetail(true);

    struct Case {
        const char* name;
        // Returns a pointer the renderer goes on owning; it must not be used once drop has run.
        ObjModel* (*load)(Renderer&, const std::string&);
        void (*drop)(Renderer&, const std::string&);
    } cases[] = {
        {"plain slot cleared", [](Renderer& r, const std::string& path) { return r.loadPlainModel(path); },
         [](Renderer& r, const std::string&) { r.clearModels(); }},
        {"plain slot loaded again", [](Renderer& r, const std::string& path) { return r.loadPlainModel(path); },
         [](Renderer& r, const std::string& path) { ASSERT_TRUE(r.loadPlainModel(path)); }},
        {"octree slot cleared",
         [](Renderer& r, const std::string& path) {
             r.models().loadOctree(path);
             return r.models().octree();
         },
         [](Renderer& r, const std::string&) { r.clearModels(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.clearModels();
        // The names are copied out of the model, because the model and its buffer set may be gone
        // after the drop.
        std::vector<GLuint> names;
        test::captureOutput([&] {
            ObjModel* model = c.load(r, obj);
            ASSERT_TRUE(model);
            frame();
            ASSERT_TRUE(model->drawBuffers.usable());
            // GL never gives out 0 as a buffer name, so name(i) returning 0 marks the end of the
            // set.
            for (std::size_t i = 0; model->drawBuffers.name(i) != 0; ++i) names.push_back(model->drawBuffers.name(i));
            c.drop(r, obj);
        });
        if (HasFatalFailure()) return;
        // With no names collected the loop below would pass without checking anything.
        ASSERT_GE(names.size(), 3u);
        // No frame is drawn between the drop and this check. GL may give a freed name to a new
        // buffer, and the name would then count as still there.
        for (GLuint name : names) EXPECT_FALSE(isBuffer(name)) << "buffer " << name << " still there";
    }
    r.clearModels();
}

// Buffers are used only in the context they were made in: another context
// current draws from client arrays until they are made again there, and
// with no context noted there are no buffer calls at all.
TEST(BufferDrawing, BuffersBelongToTheContextTheyWereMadeIn)
{
    BuffersAllowed restore;
    test::OsMesaSurface first(16, 16);
    const float data[6] = {1, 2, 3, 4, 5, 6};
    GlBufferSet set;
    // Two buffers, of 24 bytes (six floats) and of 12 bytes (three floats). The replace call below
    // puts 24 bytes into the second, so it also covers data larger than the buffer was made with.
    ASSERT_TRUE(set.make({{data, sizeof data}, {data, 3 * sizeof(float)}}));
    EXPECT_TRUE(set.usable());
    EXPECT_TRUE(set.replace(1, data, sizeof data));
    {
        test::OsMesaSurface second(16, 16);  // current now
        ASSERT_NE(glBufferCalls(), nullptr);
        // Unusable and refused are different answers: the set was made properly, only elsewhere,
        // so refused() stays false. Replacing fails as well, because the names mean nothing in
        // this context.
        EXPECT_FALSE(set.usable()) << "made in the first context";
        EXPECT_FALSE(set.refused());
        EXPECT_FALSE(set.replace(0, data, sizeof data));
        ASSERT_TRUE(first.makeCurrent());
        // Making the first context current again is enough: the buffers were kept and need no
        // second make.
        EXPECT_TRUE(set.usable());
        // Switching buffers off hides them without discarding them, so the set is usable again as
        // soon as they are allowed.
        allowGlBuffers(false);
        EXPECT_FALSE(set.usable());
        EXPECT_EQ(glBufferCalls(), nullptr);
        allowGlBuffers(true);
        EXPECT_TRUE(set.usable());
        ASSERT_TRUE(second.makeCurrent());
        ASSERT_TRUE(set.make({{data, sizeof data}}));  // the first context's are forgotten, not deleted here
        EXPECT_TRUE(set.usable());
    }
    // The second context is gone, and no other was made current since.
    EXPECT_EQ(platform::currentGlContext(), 0u);
    EXPECT_EQ(glBufferCalls(), nullptr);
    EXPECT_FALSE(set.usable());
    ASSERT_TRUE(first.makeCurrent());
    EXPECT_FALSE(set.usable()) << "made in the second context";
    allowGlBuffers(false);
    // A make while buffers are off fails and is remembered as refused, unlike the change of
    // context above.
    EXPECT_FALSE(set.make({{data, sizeof data}}));
    EXPECT_TRUE(set.refused());
    allowGlBuffers(true);
}
