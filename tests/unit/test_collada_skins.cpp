// Skins posed by the joints their skeletons hold in the scene, morphs
// blended by their weights, and the problems of both: reported once,
// naming the controller, with the vertices they leave in the bind shape.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using test::colladaLibrary;
using test::errorEntries;
using Point = std::array<double, 3>;

std::string floatSource(const std::string& id, const std::string& numbers, int count)
{
    return "        <source id=\"" + id + "\">\n          <float_array id=\"" + id + "-array\" count=\"" +
           std::to_string(count) + "\">" + numbers + "</float_array>\n        </source>\n";
}

const std::string kLooks = test::redMaterialLibraries();

// A strip of four triangles along x: vertices (0,0) (0,1) (1,0) (1,1) (2,0)
// (2,1), shifted by `dy`.
std::string strip(const std::string& id, double dy)
{
    std::string numbers;
    for (int x = 0; x <= 2; ++x)
        for (int y = 0; y <= 1; ++y)
            numbers += std::to_string(x) + " " + std::to_string(y + dy) + " 0 ";
    return "    <geometry id=\"" + id + "\">\n      <mesh>\n" + floatSource(id + "-pos", numbers, 18) +
           floatSource(id + "-nrm", "0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1", 18) + "        <vertices id=\"" + id +
           "-vtx\">\n          <input semantic=\"POSITION\" source=\"#" + id + "-pos\"/>\n"
           "          <input semantic=\"NORMAL\" source=\"#" + id + "-nrm\"/>\n        </vertices>\n"
           "        <triangles count=\"4\" material=\"Red\">\n"
           "          <input semantic=\"VERTEX\" source=\"#" + id + "-vtx\" offset=\"0\"/>\n"
           "          <p>0 2 1 1 2 3 2 4 3 3 4 5</p>\n        </triangles>\n      </mesh>\n    </geometry>\n";
}

// The same strip's vertices as offsets: each moved dy up, normals unmoved.
std::string offsetStrip(const std::string& id, double dy)
{
    std::string numbers;
    for (int i = 0; i < 6; ++i) numbers += "0 " + std::to_string(dy) + " 0 ";
    return "    <geometry id=\"" + id + "\">\n      <mesh>\n" + floatSource(id + "-pos", numbers, 18) +
           floatSource(id + "-nrm", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", 18) + "        <vertices id=\"" + id +
           "-vtx\">\n          <input semantic=\"POSITION\" source=\"#" + id + "-pos\"/>\n"
           "          <input semantic=\"NORMAL\" source=\"#" + id + "-nrm\"/>\n        </vertices>\n"
           "        <triangles count=\"4\" material=\"Red\">\n"
           "          <input semantic=\"VERTEX\" source=\"#" + id + "-vtx\" offset=\"0\"/>\n"
           "          <p>0 2 1 1 2 3 2 4 3 3 4 5</p>\n        </triangles>\n      </mesh>\n    </geometry>\n";
}

std::string document(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n" + kLooks + body + "</COLLADA>\n";
}

SceneModel& loadText(const std::string& text)
{
    Renderer& renderer = test::engine();
    renderer.setTextureDirectory(".");
    test::writeFile("skins.dae", text);
    EXPECT_TRUE(renderer.loadColladaDocument("skins.dae"));
    return *renderer.sceneModel();
}

Point transformPoint(const SceneNode::Matrix& m, const Point& p)
{
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Where the entry of the root node draws each vertex, in the scene's frame
// (the node's transform and the instance's applied).
std::vector<Point> drawnVertices(const SceneNode& root)
{
    std::vector<Point> points;
    const SceneShape* shape = root.shapeAt(0);
    const ShapeInstance* instance = root.shapeInstanceAt(0);
    if (!shape) return points;
    for (int i = 0; i < shape->vertexCount(); ++i) {
        const std::array<float, 3> v = shape->vertex(i);
        Point p{v[0], v[1], v[2]};
        if (instance && instance->transformed) p = transformPoint(instance->transform, p);
        points.push_back(transformPoint(root.localTransform(), p));
    }
    return points;
}

// Within what the document's degrees-to-radians factor (a little short of
// pi / 180) moves a quarter turn of a unit arm.
void expectPoints(const std::vector<Point>& got, const std::vector<Point>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], expected[i][k], 2e-4) << "vertex " << i << " axis " << k;
}

// The arm: joint "upper" at the origin, "lower" one along x, bent a quarter
// round about z in the scene; the bind shape matrix lifts the strip by 1 in
// z. Vertices at x = 0 follow the upper joint, at x = 2 the lower one, at
// x = 1 both, weighted 2 and 2 (half each once normalised).
struct ArmParts {
    std::string jointArray = "<Name_array id=\"arm-joints-array\">upper-sid lower-sid</Name_array>";
    std::string vcount = "1 1 2 2 1 1";
    std::string v = "0 0 0 0 0 1 1 1 0 1 1 1 1 0 1 0";
    std::string skeleton = "          <skeleton>#upper</skeleton>\n";
    std::string weights = "1 2";
};

std::string armDocument(const ArmParts& parts, int bodies = 1)
{
    std::string placed;
    for (int i = 0; i < bodies; ++i)
        placed += "      <node id=\"body" + std::string(i ? std::to_string(i) : "") +
                  "\">\n        <translate>10 0 0</translate>\n"
                  "        <instance_controller url=\"#arm-skin\">\n" + parts.skeleton +
                  "        </instance_controller>\n      </node>\n";
    const std::string skin =
        "    <controller id=\"arm-skin\">\n      <skin source=\"#arm\">\n"
        "        <bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 1</bind_shape_matrix>\n"
        "        <source id=\"arm-joints\">\n          " + parts.jointArray + "\n        </source>\n"
        "        <source id=\"arm-binds\">\n          <float_array id=\"arm-binds-array\">\n"
        "            1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n            1 0 0 -1 0 1 0 0 0 0 1 0 0 0 0 1\n"
        "          </float_array>\n        </source>\n" +
        floatSource("arm-weights", parts.weights, 2) +
        "        <joints>\n          <input semantic=\"JOINT\" source=\"#arm-joints\"/>\n"
        "          <input semantic=\"INV_BIND_MATRIX\" source=\"#arm-binds\"/>\n        </joints>\n"
        "        <vertex_weights count=\"6\">\n"
        "          <input semantic=\"JOINT\" source=\"#arm-joints\" offset=\"0\"/>\n"
        "          <input semantic=\"WEIGHT\" source=\"#arm-weights\" offset=\"1\"/>\n"
        "          <vcount>" + parts.vcount + "</vcount>\n          <v>" + parts.v + "</v>\n"
        "        </vertex_weights>\n      </skin>\n    </controller>\n";
    return document(colladaLibrary("geometries", strip("arm", 0.0)) + colladaLibrary("controllers", skin) +
                    colladaLibrary("visual_scenes",
                                   "    <visual_scene id=\"s\">\n" + placed +
                                   "      <node id=\"upper\" sid=\"upper-sid\">\n"
                                   "        <node id=\"lower\" sid=\"lower-sid\">\n"
                                   "          <translate>1 0 0</translate>\n"
                                   "          <rotate>0 0 1 90</rotate>\n        </node>\n      </node>\n"
                                   "    </visual_scene>\n"));
}

const std::vector<Point> kBent = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0.5, 0.5, 1}, {1, 1, 1}, {0, 1, 1}};
// The arm straight: the bind shape where the joints place it.
const std::vector<Point> kStraight = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {2, 1, 1}};
// The bind shape drawn as without joints: under the instance's node.
const std::vector<Point> kBind = {{10, 0, 1}, {10, 1, 1}, {11, 0, 1}, {11, 1, 1}, {12, 0, 1}, {12, 1, 1}};

}  // namespace

TEST(ColladaSkins, ArmsArePosedByTheirSkeletonsOrKeepTheBindShapeWithOneEntry)
{
    struct Case {
        const char* name;
        ArmParts parts;
        std::vector<Point> expected;
        std::vector<std::string> errors;
    };
    std::vector<Case> cases;
    cases.push_back({"joints by sid under the skeleton", ArmParts{}, kBent, {}});
    {
        ArmParts parts;
        parts.jointArray = "<IDREF_array id=\"arm-joints-array\">upper lower</IDREF_array>";
        cases.push_back({"joints by id", parts, kBent, {}});
    }
    {
        ArmParts parts;
        parts.skeleton = "";
        cases.push_back({"no skeleton: the whole scene", parts, kBent, {}});
    }
    {
        ArmParts parts;
        parts.jointArray = "<Name_array id=\"arm-joints-array\">upper-sid elbow</Name_array>";
        std::vector<Point> expected = kBind;
        expected[0] = kBent[0];
        expected[1] = kBent[1];
        cases.push_back({"an unknown joint", parts, expected, {"2 Skin joint not found arm-skin"}});
    }
    {
        ArmParts parts;
        parts.vcount = "1 1 2 2 1 2";
        cases.push_back({"a vcount that disagrees with v", parts, kBind, {"2 Skin vcount does not match v arm-skin"}});
    }
    {
        ArmParts parts;
        parts.v = "0 0 0 0 0 1 1 1 0 1 1 1 1 0 1 7";
        std::vector<Point> expected = kBent;
        expected[5] = kBind[5];
        cases.push_back({"a weight index beyond its source", parts, expected, {"2 Skin index out of range arm-skin"}});
    }
    {
        ArmParts parts;
        parts.v = "0 0 0 0 0 1 1 1 0 1 1 1 1 0 2 0";
        std::vector<Point> expected = kBent;
        expected[5] = kBind[5];
        cases.push_back({"a joint index beyond its source", parts, expected, {"2 Skin index out of range arm-skin"}});
    }
    {
        ArmParts parts;
        parts.vcount = "1 1 2 2 1 1 1";
        parts.v += " 0 0";
        cases.push_back({"more vertices than the geometry", parts, kBent, {"2 Skin vcount does not match v arm-skin"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model = loadText(armDocument(c.parts));
        EXPECT_EQ(errorEntries(), c.errors);
        ASSERT_EQ(model.rootNodeCount(), 2);
        const SceneNode& body = *model.rootNodeAt(0);
        EXPECT_EQ(model.deformerCount(), c.errors.size() == 1 && c.errors[0].find("vcount") != std::string::npos &&
                                                 c.expected == kBind
                                             ? 0
                                             : 1);
        expectPoints(drawnVertices(body), c.expected);
        EXPECT_EQ(model.drawnTriangles(), 4);
        // Normals turn with the vertices they follow, and stay unit.
        const SceneShape& shape = *body.shapeAt(0);
        const std::array<float, 3> n = shape.normal(5);
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), SceneShape::kDocumentNormalScale, 1e-6);
    }
}

// Posing again follows the joints' transforms as they are then: the arm
// straightened is its bind shape where the joints stand; the geometry itself
// never changes.
TEST(ColladaSkins, PosingAgainFollowsChangedJointTransforms)
{
    SceneModel& model = loadText(armDocument(ArmParts{}));
    SceneNode& body = *model.rootNodeAt(0);
    SceneNode& lower = *model.rootNodeAt(1)->childAt(0);
    expectPoints(drawnVertices(body), kBent);
    const double straight[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    lower.setMatrix(straight);
    for (int threads : {1, 3}) {
        model.setDeformerThreads(threads);
        model.poseDeformers();
        expectPoints(drawnVertices(body), kStraight);
    }
    const double bentBack[16] = {0, -1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    lower.setMatrix(bentBack);
    model.poseDeformers();
    expectPoints(drawnVertices(body), kBent);
    ASSERT_EQ(model.shapeCount(), 1);
    EXPECT_FLOAT_EQ(model.shapeAt(0)->vertex(5)[0], 2.0f);  // the document's geometry as read
}

// A morph of the strip toward a copy of it two higher (NORMALIZED: the
// whole shape; RELATIVE: its offsets from the strip), at weight 0.5: half
// way, by either method; the weights keep the id of their source.
std::string liftMorph(const std::string& method)
{
    return "    <controller id=\"lift\">\n      <morph source=\"#arm\" method=\"" + method + "\">\n"
           "        <source id=\"lift-targets\">\n"
           "          <IDREF_array id=\"lift-targets-array\" count=\"1\">arm-up</IDREF_array>\n        </source>\n" +
           floatSource("lift-weights", "0.5", 1) +
           "        <targets>\n          <input semantic=\"MORPH_TARGET\" source=\"#lift-targets\"/>\n"
           "          <input semantic=\"MORPH_WEIGHT\" source=\"#lift-weights\"/>\n        </targets>\n"
           "      </morph>\n    </controller>\n";
}

TEST(ColladaSkins, MorphsBlendTheirTargetsByTheirWeights)
{
    for (const char* method : {"NORMALIZED", "RELATIVE"}) {
        SCOPED_TRACE(method);
        const std::string morph = liftMorph(method);
        SceneModel& model = loadText(document(
            colladaLibrary("geometries", strip("arm", 0.0) + (std::string(method) == "RELATIVE"
                                                                   ? offsetStrip("arm-up", 2.0)
                                                                   : strip("arm-up", 2.0))) +
            colladaLibrary("controllers", morph) +
            colladaLibrary("visual_scenes", "    <visual_scene id=\"s\">\n      <node id=\"n\">\n"
                                            "        <instance_controller url=\"#lift\"/>\n      </node>\n"
                                            "    </visual_scene>\n")));
        EXPECT_EQ(errorEntries(), std::vector<std::string>{});
        ASSERT_EQ(model.morphCount(), 1);
        SceneMorph& weights = model.morphAt(0);
        EXPECT_EQ(weights.weightsId, "lift-weights");
        EXPECT_EQ(weights.method, std::string(method) == "RELATIVE" ? SceneMorph::Method::Relative
                                                                    : SceneMorph::Method::Normalized);
        const SceneNode& node = *model.rootNodeAt(0);
        expectPoints(drawnVertices(node), {{0, 1, 0}, {0, 2, 0}, {1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {2, 2, 0}});
        weights.weights[0] = 1.0f;
        model.poseDeformers();
        expectPoints(drawnVertices(node), {{0, 2, 0}, {0, 3, 0}, {1, 2, 0}, {1, 3, 0}, {2, 2, 0}, {2, 3, 0}});
    }
}

// A skin over a morph: the morph blends first, the joints move the blend.
TEST(ColladaSkins, SkinsOverMorphsPoseTheBlend)
{
    std::string text = armDocument(ArmParts{});
    const auto insertAfter = [&text](const std::string& at, const std::string& what) {
        const std::size_t found = text.find(at);
        ASSERT_NE(found, std::string::npos) << at;
        text.insert(found + at.size(), what);
    };
    insertAfter("<library_geometries>\n", strip("arm-up", 2.0));
    insertAfter("<library_controllers>\n", liftMorph("NORMALIZED"));
    const std::string source = "<skin source=\"#arm\">";
    ASSERT_NE(text.find(source), std::string::npos);
    text.replace(text.find(source), source.size(), "<skin source=\"#lift\">");
    SceneModel& model = loadText(text);
    EXPECT_EQ(errorEntries(), std::vector<std::string>{});
    // The strip one higher, then bent: the lower joint turns its vertices a
    // quarter round about (1, 0); at x = 1 half way.
    expectPoints(drawnVertices(*model.rootNodeAt(0)),
                 {{0, 1, 1}, {0, 2, 1}, {0.5, 0.5, 1}, {0, 1, 1}, {0, 1, 1}, {-1, 1, 1}});
}

// Instances of a skin asking for more influences together than the
// document's work budget has room for: those beyond it are not deformed,
// with one entry, and keep the bind shape.
TEST(ColladaSkins, SkinsBeyondTheWorkBudgetKeepTheBindShape)
{
    ArmParts parts;
    const int influences = 300000;  // four instances go beyond the smallest budget
    parts.vcount = std::to_string(influences) + " 1 1 1 1 1";
    // On the lines after the tag, a thousand numbers a line.
    std::string v = "\n";
    v.reserve(4 * static_cast<std::size_t>(influences) + 64);
    for (int i = 0; i < influences; ++i) v += (i + 1) % 500 == 0 ? "0 0\n" : "0 0 ";
    parts.v = v + "0 0 0 0 0 0 0 0 0 0\n";
    SceneModel& model = loadText(armDocument(parts, 4));
    EXPECT_EQ(errorEntries(), std::vector<std::string>{"2 Deformer limit reached arm-skin"});
    ASSERT_EQ(model.rootNodeCount(), 5);
    EXPECT_EQ(model.deformerCount(), 3);
    // Every vertex follows the upper joint (the first's many weights summed in
    // single precision: not looked at).
    std::vector<Point> posed = drawnVertices(*model.rootNodeAt(0));
    ASSERT_EQ(posed.size(), 6u);
    posed[0] = kStraight[0];
    expectPoints(posed, kStraight);
    expectPoints(drawnVertices(*model.rootNodeAt(3)), kBind);
}
