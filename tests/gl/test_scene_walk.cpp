// The scene's one walk: the entries it places (shape, world transform and
// the material each run draws with) on nested, instanced and budget-cut
// documents, and that drawing, the census and the bounds are made from the
// same entries; a reader's log entries go to the log it is handed.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/Viewer.h"
#include "DrawingEngine.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "collada/ColladaLoader.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"
#include "scene/SceneWalk.h"

namespace {

std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string translate(double x, double y, double z)
{
    return "        <translate>" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
           "</translate>\n";
}

const std::string kPlace = "        <instance_geometry url=\"#g\"/>\n";
// An instance of g whose "Red" runs draw with the Green material.
const std::string kPlaceGreen =
    "        <instance_geometry url=\"#g\">\n          <bind_material>\n            <technique_common>\n"
    "              <instance_material symbol=\"Red\" target=\"#green-id\"/>\n            </technique_common>\n"
    "          </bind_material>\n        </instance_geometry>\n";

std::string placeNode(const std::string& id) { return "        <instance_node url=\"#" + id + "\"/>\n"; }
std::string node(const std::string& id, const std::string& body)
{
    return "      <node id=\"" + id + "\">\n" + body + "      </node>\n";
}

// Geometry g (one triangle at `positions`, material "Red"), the Red and
// Green materials, the library nodes and the scene's root nodes.
std::string document(const std::string& positions, const std::string& library, const std::string& roots)
{
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n  <library_effects>\n"
           "    <effect id=\"red-fx\">\n      <profile_COMMON>\n        <technique sid=\"t\">\n          <phong>\n"
           "            <diffuse>\n              <color>1 0 0 1</color>\n            </diffuse>\n"
           "          </phong>\n        </technique>\n      </profile_COMMON>\n    </effect>\n"
           "    <effect id=\"green-fx\">\n      <profile_COMMON>\n        <technique sid=\"t\">\n          <phong>\n"
           "            <diffuse>\n              <color>0 1 0 1</color>\n            </diffuse>\n"
           "          </phong>\n        </technique>\n      </profile_COMMON>\n    </effect>\n"
           "  </library_effects>\n  <library_materials>\n"
           "    <material id=\"red-id\" name=\"Red\">\n      <instance_effect url=\"#red-fx\"/>\n    </material>\n"
           "    <material id=\"green-id\" name=\"Green\">\n      <instance_effect url=\"#green-fx\"/>\n    </material>\n"
           "  </library_materials>\n  <library_geometries>\n    <geometry id=\"g\">\n      <mesh>\n"
           "        <source id=\"g-s\">\n          <float_array id=\"g-p\" count=\"9\">" + positions +
           "</float_array>\n          <technique_common>\n"
           "            <accessor source=\"#g-p\" count=\"3\" stride=\"3\">\n"
           "              <param name=\"X\" type=\"float\"/>\n              <param name=\"Y\" type=\"float\"/>\n"
           "              <param name=\"Z\" type=\"float\"/>\n            </accessor>\n"
           "          </technique_common>\n        </source>\n"
           "        <vertices id=\"g-v\">\n          <input semantic=\"POSITION\" source=\"#g-s\"/>\n"
           "        </vertices>\n"
           "        <triangles material=\"Red\" count=\"1\">\n"
           "          <input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/>\n"
           "          <p>0 1 2</p>\n        </triangles>\n      </mesh>\n    </geometry>\n  </library_geometries>\n"
           "  <library_nodes>\n" + library + "  </library_nodes>\n  <library_visual_scenes>\n"
           "    <visual_scene id=\"s\">\n" + roots + "    </visual_scene>\n  </library_visual_scenes>\n</COLLADA>\n";
}

struct Placed {
    std::array<double, 3> origin;  // where the entry's frame puts the document's origin, before the base transform
    std::string material;          // of the shape's one run
};

// The entries the walk places, the base transform taken back off.
std::vector<Placed> placedEntries(const SceneModel& model)
{
    std::vector<Placed> placed;
    const double s = SceneModel::kBaseScale;
    model.forEachPlacedEntry([&](const PlacedEntry& entry) {
        if (!entry.shape) return;
        const SceneNode::Matrix& w = *entry.world;
        // The base transform takes (x, y, z) to s (x, z, -y).
        EXPECT_NEAR(w[0], s, 1e-12);
        EXPECT_NEAR(w[6], -s, 1e-12);
        EXPECT_NEAR(w[9], s, 1e-12);
        const int material = entry.runMaterial(0);
        placed.push_back({{w[12] / s, -w[14] / s, w[13] / s},
                          material < 0 ? "?" : model.materialAt(material).name});
    });
    return placed;
}

// The box of the placed entries' vertices.
BoundingBox placedBox(const SceneModel& model)
{
    BoundingBox box;
    model.forEachPlacedEntry([&](const PlacedEntry& entry) {
        if (!entry.shape) return;
        const SceneNode::Matrix& m = *entry.world;
        for (int i = 0; i < entry.shape->vertexCount(); ++i) {
            const std::array<float, 3> v = entry.shape->vertex(i);
            box.add(m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12], m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                    m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]);
        }
    });
    return box;
}

const char* const kTriangle = "0 0 0 1 0 0 0 1 0";
const char* const kPoint = "0 0 0 0 0 0 0 0 0";

using Corners = std::vector<std::array<double, 3>>;

// Where the triangles of the placed entries land in the window, three
// corners each, in drawing order.
Corners placedCorners(const SceneModel& model, const SceneNode::Matrix& view, const GLint* viewport)
{
    Corners corners;
    model.forEachPlacedEntry([&](const PlacedEntry& entry) {
        if (!entry.shape) return;
        const SceneNode::Matrix m = multiplyMatrices(view, *entry.world);
        for (int c = 0; c < entry.shape->cornerCount() / 3 * 3; ++c) {
            const std::array<float, 3> v = entry.shape->vertex(entry.shape->corner(c).position);
            double p[3];
            for (int k = 0; k < 3; ++k) p[k] = m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2] + m[12 + k];
            corners.push_back({viewport[0] + (p[0] + 1.0) * viewport[2] / 2.0,
                               viewport[1] + (p[1] + 1.0) * viewport[3] / 2.0, (p[2] + 1.0) / 2.0});
        }
    });
    return corners;
}

// The triangles a drawing gives in feedback mode, three corners each.
Corners fedBack(const std::function<void()>& draw)
{
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint values = glRenderMode(GL_RENDER);
    EXPECT_GE(values, 0) << "the feedback buffer overflowed";
    Corners corners;
    for (GLint i = 0; i < values;) {
        const GLint token = static_cast<GLint>(buffer[static_cast<std::size_t>(i++)]);
        if (token == GL_POLYGON_TOKEN) {
            const GLint n = static_cast<GLint>(buffer[static_cast<std::size_t>(i++)]);
            EXPECT_EQ(n, 3);
            for (GLint k = 0; k < n; ++k, i += 3)
                corners.push_back({buffer[static_cast<std::size_t>(i)], buffer[static_cast<std::size_t>(i) + 1],
                                   buffer[static_cast<std::size_t>(i) + 2]});
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return corners;
}

}  // namespace

TEST(SceneWalk, PlacesTheSameEntriesForTheCensusAndTheBounds)
{
    // The cut: the budget's least (1,000,000 units) pays for the root (2)
    // and 15 holders of L whole (1 + 2 + 1 + 2 + 2000 * 33 each), then
    // holder 15 and L (6) and 300 of L's entries (33 each).
    std::string holders;
    for (int i = 0; i < 20; ++i) holders += node("p" + std::to_string(i), translate(i, 0, 0) + placeNode("L"));
    const struct {
        const char* name;
        std::string text;
        std::vector<Placed> expected;  // the first entries, in drawing order
        std::size_t count;
        std::vector<std::string> errors;
    } cases[] = {
        {"nested, instanced and rebound, with a cycle",
         document(kTriangle, node("L", translate(0, 0, 5) + kPlaceGreen),
                  node("a", translate(10, 0, 0) + kPlace + node("b", translate(0, 20, 0) + kPlace) + placeNode("L") +
                                node("c", translate(0, 0, 1) + placeNode("L") + placeNode("a")))),
         {{{10, 0, 0}, "Red"}, {{10, 20, 0}, "Red"}, {{10, 0, 5}, "Green"}, {{10, 0, 6}, "Green"}},
         4,
         {"2 Instance cycle found a"}},
        {"cut by the budget", document(kPoint, node("L", repeat(kPlace, 2000)), node("r", holders)),
         {{{0, 0, 0}, "Red"}, {{0, 0, 0}, "Red"}},
         15 * 2000 + 300,
         {"2 Instance limit reached L"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::writeFile("walk.dae", c.text);
        Renderer& renderer = test::engine();
        ASSERT_TRUE(renderer.loadColladaDocument(path));
        const SceneModel& model = *renderer.sceneModel();
        EXPECT_EQ(test::errorEntries(), c.errors);

        const std::vector<Placed> placed = placedEntries(model);
        ASSERT_EQ(placed.size(), c.count);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(placed[i].origin[k], c.expected[i].origin[k], 1e-9);
            EXPECT_EQ(placed[i].material, c.expected[i].material);
        }
        // The census counts the placed entries' triangles, one each.
        EXPECT_EQ(model.drawnTriangles(), static_cast<std::int64_t>(c.count));
        // The bounds hold exactly what the walk placed (the transforms keep
        // boxes axis-aligned, so boxes of boxes are boxes of the vertices).
        const BoundingBox bounds = renderer.loadedBounds();
        const BoundingBox expected = placedBox(model);
        ASSERT_FALSE(bounds.empty);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(bounds.min[k], expected.min[k] * renderer.zoom(), 1e-9 * renderer.zoom());
            EXPECT_NEAR(bounds.max[k], expected.max[k] * renderer.zoom(), 1e-9 * renderer.zoom());
        }
    }
    // The last entry of the cut document is in holder 15, the first not
    // walked whole.
    const std::vector<Placed> cut = placedEntries(*test::engine().sceneModel());
    EXPECT_NEAR(cut.back().origin[0], 15.0, 1e-9);
    EXPECT_NEAR(cut[cut.size() - 301].origin[0], 14.0, 1e-9);
}

TEST(SceneWalk, ReaderWritesToTheLogItIsHanded)
{
    const std::string text = document(kTriangle, "",
                                      node("a", kPlace + placeNode("ghost") +
                                                    "        <instance_geometry url=\"#nothing\"/>\n"));
    const std::string path = test::writeFile("own.dae", text);
    const int processEntries = Viewer::instance().log().entryCount();
    ErrorLog log("own_log.txt");
    ColladaLoader loader(log);
    ASSERT_NE(loader.load(path), nullptr);
    EXPECT_EQ(test::errorEntries(log), std::vector<std::string>{"2 Base node not found ghost"});
    EXPECT_EQ(Viewer::instance().log().entryCount(), processEntries);
    log.flush();
    const std::string written = test::readFile("own_log.txt");
    const std::string headline = "\n \n\nLoading collada file: " + path;
    ASSERT_EQ(written.find(headline), 0u) << written;
    EXPECT_NE(written.find("\n      Base node not found ghost"), std::string::npos) << written;
    // The entry with an empty shape is placed and draws nothing.
    std::vector<bool> shapes;
    loader.model().forEachPlacedEntry([&](const PlacedEntry& entry) { shapes.push_back(entry.shape != nullptr); });
    EXPECT_EQ(shapes, (std::vector<bool>{true, false}));
}

TEST(SceneWalk, DrawsTheTrianglesOfTheEntriesItPlaces)
{
    Renderer& renderer = test::drawingEngine().renderer;
    const std::string path = test::writeFile(
        "drawn.dae", document(kTriangle, node("L", translate(0, 0, 5) + kPlaceGreen),
                              node("a", translate(10, 0, 0) + kPlace + node("b", translate(0, 20, 0) + kPlace) +
                                            placeNode("L") + node("c", translate(0, 0, 1) + placeNode("L")))));
    ASSERT_TRUE(renderer.loadColladaDocument(path));
    SceneModel& model = *renderer.sceneModel();

    // Every corner in view, none edge-on, none culled.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotated(30.0, 1.0, 0.0, 0.0);
    glScaled(3.0, 3.0, 3.0);
    glTranslated(-0.1, 0.0, 0.1);
    SceneNode::Matrix view;
    glGetDoublev(GL_MODELVIEW_MATRIX, view.data());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean culled = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);

    const Corners expected = placedCorners(model, view, viewport);
    ASSERT_EQ(expected.size(), 4u * 3u);
    const struct {
        const char* name;
        std::function<void()> draw;
    } drawings[] = {
        {"immediate", [&] { model.draw(1.0, 1.0); }},
        {"vertex arrays", [&] { model.drawRecorded(1.0, 1.0); }},
    };
    for (const auto& d : drawings) {
        SCOPED_TRACE(d.name);
        const Corners drawn = fedBack(d.draw);
        ASSERT_EQ(drawn.size(), expected.size());
        for (std::size_t i = 0; i < drawn.size(); ++i)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(drawn[i][k], expected[i][k], 1e-3) << i;
    }

    if (culled) glEnable(GL_CULL_FACE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
