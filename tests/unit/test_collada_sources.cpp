// What real exporters write beyond the order of float arrays and plain
// geometry instances: inputs that name their sources (accessors with strides,
// offsets and params, "vertices" holding more than positions), references
// matched as whole ids, controllers (skins and morphs) drawn in the bind
// pose, and material bindings of each instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "collada/ColladaLoader.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using test::colladaLibrary;
using test::errorEntries;

// Builds small COLLADA documents as text, loads each through the test engine's renderer and
// compares the scene model that results. The string builders nest: sources, vertices and triangles
// form a mesh, geometry wraps the mesh, scene wraps the nodes, and document puts the materials in
// front of them all. loadText hands back a model reached through the engine, so a test reads its
// model before it loads the next one. The text helpers flatten a shape into one string, which lets
// a table row state a whole expected result.
std::string looks();

// Every document has the materials of looks().
std::string document(const std::string& body)
{
    // The materials come first and the body follows unchanged. A test that adds effects or
    // materials of its own, as IdsWithBlanksAreWhole does, therefore makes a document with two
    // libraries of each of these kinds.
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n" + looks() + body + "</COLLADA>\n";
}

// A source element: its float array and an accessor with these params
// (an empty name is an unnamed param).
std::string source(const std::string& id, const std::string& numbers, int count, int stride,
                   const std::vector<std::string>& params, int offset = 0)
{
    // The array count is worked out, not counted from the text, so the caller must pass count *
    // stride + offset numbers. With count 3, stride 4 and offset 2 that is 14, two of them ahead
    // of the first element.
    std::string text = "        <source id=\"" + id + "\">\n          <float_array id=\"" + id + "-array\" count=\"" +
                       std::to_string(count * stride + offset) + "\">" + numbers + "</float_array>\n"
                       "          <technique_common>\n            <accessor source=\"#" + id + "-array\" count=\"" +
                       std::to_string(count) + "\" stride=\"" + std::to_string(stride) + "\"" +
                       (offset ? " offset=\"" + std::to_string(offset) + "\"" : std::string()) + ">\n";
    // Params take the places of one stride in order. An empty name still writes a param, so it
    // uses up its place: "X", "", "Y", "Z" puts Y at the third number, not the second.
    for (const std::string& p : params)
        text += p.empty() ? "              <param type=\"float\"/>\n"
                          : "              <param name=\"" + p + "\" type=\"float\"/>\n";
    return text + "            </accessor>\n          </technique_common>\n        </source>\n";
}

// These inputs carry no offset, because everything held by "vertices" is read with the one index
// of the VERTEX input that refers to it.
std::string vertices(const std::string& id, const std::vector<std::pair<std::string, std::string>>& inputs)
{
    std::string text = "        <vertices id=\"" + id + "\">\n";
    for (const auto& [semantic, src] : inputs)
        text += "          <input semantic=\"" + semantic + "\" source=\"#" + src + "\"/>\n";
    return text + "        </vertices>\n";
}

// One input of a primitive, written out by triangles(). The source is an id without its "#", and
// for VERTEX it is the id of a "vertices" element.
struct In {
    std::string semantic;
    std::string source;
    // Place of this input's index within the group of indices that makes up one corner.
    int offset;
    // Zero is a valid set number, so a negative value marks an input written without the
    // attribute.
    int set = -1;
};

// The index text must hold 3 * count groups, each as long as the highest offset plus one. One
// triangle with offsets 0 and 1 takes six indices, with offsets 0 to 2 nine. An empty material
// leaves the attribute out.
std::string triangles(const std::string& material, const std::vector<In>& inputs, const std::string& p, int count = 1)
{
    std::string text = "        <triangles" + (material.empty() ? std::string() : " material=\"" + material + "\"") +
                       " count=\"" + std::to_string(count) + "\">\n";
    for (const In& in : inputs)
        text += "          <input semantic=\"" + in.semantic + "\" source=\"#" + in.source + "\" offset=\"" +
                std::to_string(in.offset) + "\"" + (in.set >= 0 ? " set=\"" + std::to_string(in.set) + "\"" : "") +
                "/>\n";
    return text + "          <p>" + p + "</p>\n        </triangles>\n";
}

std::string geometry(const std::string& id, const std::string& mesh)
{
    return "    <geometry id=\"" + id + "\">\n      <mesh>\n" + mesh + "      </mesh>\n    </geometry>\n";
}

// A triangle mesh of three positions, read through "vertices".
std::string triangleGeometry(const std::string& id, const std::string& material = "red-id")
{
    // The ids of the inner elements are derived from the geometry's id, so several of these can
    // stand in one document without sharing a source or a "vertices" element.
    return geometry(id, source(id + "-pos", "0 0 0 1 0 0 0 1 0", 3, 3, {"X", "Y", "Z"}) +
                            vertices(id + "-vtx", {{"POSITION", id + "-pos"}}) +
                            triangles(material, {{"VERTEX", id + "-vtx", 0}}, "0 1 2"));
}

std::string scene(const std::string& nodes)
{
    // No <scene> element names this visual scene in the documents built here; the tests rely on
    // the loader taking it from the library.
    return colladaLibrary("visual_scenes", "    <visual_scene id=\"s\">\n" + nodes + "    </visual_scene>\n");
}

// A failed load is recorded with EXPECT_TRUE, since ASSERT_TRUE returns without a value and cannot
// be used in a function that returns a reference. Each call uses the same file name and the same
// engine.
SceneModel& loadText(const std::string& text)
{
    Renderer& renderer = test::engine();
    renderer.setTextureDirectory(".");
    test::writeFile("sources.dae", text);
    EXPECT_TRUE(renderer.loadColladaDocument("sources.dae"));
    return *renderer.sceneModel();
}

// Only kAbsent becomes "-". An index refused as out of range is a different value and is printed
// as a number, which is how "2/-/-1" in the table below tells a refused coordinate from a missing
// input.
std::string indexText(int i)
{
    return i == SceneShape::kAbsent ? "-" : std::to_string(i);
}

// "position/normal/texcoord" per corner, "-" for an absent index.
std::string cornerText(const SceneShape& shape)
{
    std::string text;
    for (int i = 0; i < shape.cornerCount(); ++i) {
        const SceneShape::Corner& c = shape.corner(i);
        text += (i ? " " : "") + indexText(c.position) + "/" + indexText(c.normal) + "/" + indexText(c.texCoord);
    }
    return text;
}

// Lists the pairs in the order the shape stores them, whichever source they came from. %g rounds
// to six significant digits, so a float read from "0.1" prints as 0.1 again. A shape without
// coordinates gives an empty string.
std::string pairsText(const SceneShape& shape)
{
    std::string text;
    for (int i = 0; i < shape.texCoordCount(); ++i) {
        char pair[64];
        std::snprintf(pair, sizeof pair, "%s%g,%g", i ? " " : "", shape.texCoord(i)[0], shape.texCoord(i)[1]);
        text += pair;
    }
    return text;
}

// Prints the shape's stored points, not its corners, so a point shared by several corners appears
// once.
std::string positionsText(const SceneShape& shape)
{
    std::string text;
    for (int i = 0; i < shape.vertexCount(); ++i) {
        char point[96];
        std::snprintf(point, sizeof point, "%s%g,%g,%g", i ? " " : "", shape.vertex(i)[0], shape.vertex(i)[1],
                      shape.vertex(i)[2]);
        text += point;
    }
    return text;
}

// The position source that most meshes here share. kVtx refers to it by the id "pos", so a mesh
// that uses kVtx has to include this source as well.
const std::string kPos = source("pos", "0 0 0 1 0 0 0 1 0", 3, 3, {"X", "Y", "Z"});
const std::string kVtx = vertices("vtx", {{"POSITION", "pos"}});

// Red (entry 1, material id red-id) and green (entry 2, green-id).
std::string looks()
{
    auto effect = [](const std::string& id, const std::string& rgb) {
        return "    <effect id=\"" + id + "\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
               "          <lambert>\n            <diffuse>\n              <color>" + rgb +
               "</color>\n            </diffuse>\n          </lambert>\n        </technique>\n"
               "      </profile_COMMON>\n    </effect>\n";
    };
    auto material = [](const std::string& id, const std::string& effect) {
        return "    <material id=\"" + id + "\" name=\"" + id + "\">\n      <instance_effect url=\"#" + effect +
               "\"/>\n    </material>\n";
    };
    // The order fixes the numbers: the tests expect red as material 1 and green as material 2, so
    // a new material belongs after these two.
    return colladaLibrary("effects", effect("red-fx", "1 0 0 1") + effect("green-fx", "0 1 0 1")) +
           colladaLibrary("materials", material("red-id", "red-fx") + material("green-id", "green-fx"));
}

// The symbol is the name a primitive carries in its material attribute, the target is the id of a
// material in the document. The two need not be alike: "paint" is bound to red-id in one node and
// to green-id in another.
std::string bindingOf(const std::string& symbol, const std::string& target)
{
    return "          <bind_material>\n            <technique_common>\n"
           "              <instance_material symbol=\"" + symbol + "\" target=\"#" + target + "\"/>\n"
           "            </technique_common>\n          </bind_material>\n";
}

}  // namespace

TEST(ColladaSources, InputsReadTheArraysTheyName)
{
    // Each row is the content of one mesh and what the loaded shape must hold. The lists are
    // compared whole, so a stray extra corner, point or pair fails as well as a wrong one.
    struct Case {
        const char* name;
        std::string mesh;
        // In the first row the indices "0 2 1 0 2 1" split into the pairs (0,2), (1,0) and (2,1),
        // vertex before coordinate, which gives "0/-/2 1/-/0 2/-/1". The middle stays "-" because
        // no input supplies normals.
        const char* corners;
        // In the row with the accessor offset, the two leading sevens are passed over, then each
        // group of four loses its second number: "5 9 0 0" becomes 5,0,0 and "0 9 6 0" becomes
        // 0,6,0.
        const char* positions;
        // Coordinates of several sources end up in one list, and indices move with them. Three
        // pairs of uvA come first, so indices 1, 0, 1 into uvB become 4, 3, 4. In the last row uvA
        // has two pairs, so its index 2 is refused as -1, although place 2 of the joined list
        // exists and holds uvB's "5,5".
        const char* pairs;
        int normals;
    } cases[] = {
        {"texture coordinates without normals are not read as normals",
         kPos + source("uv", "0 0 1 0 0 1", 3, 2, {"S", "T"}) + kVtx +
             triangles("red-id", {{"VERTEX", "vtx", 0}, {"TEXCOORD", "uv", 1, 0}}, "0 2 1 0 2 1"),
         "0/-/2 1/-/0 2/-/1", "0,0,0 1,0,0 0,1,0", "0,0 1,0 0,1", 0},
        {"S T P coordinates read two of every three numbers",
         kPos + source("stp", "0.1 0.2 9 0.3 0.4 9 0.5 0.6 9", 3, 3, {"S", "T", "P"}) + kVtx +
             triangles("red-id", {{"VERTEX", "vtx", 0}, {"TEXCOORD", "stp", 1, 0}}, "0 0 1 1 2 2"),
         "0/-/0 1/-/1 2/-/2", "0,0,0 1,0,0 0,1,0", "0.1,0.2 0.3,0.4 0.5,0.6", 0},
        {"arrays in another order than positions, normals, coordinates",
         source("uv", "0 0 1 0 0 1", 3, 2, {"S", "T"}) + source("nor", "0 0 1", 1, 3, {"X", "Y", "Z"}) + kPos + kVtx +
             triangles("red-id", {{"VERTEX", "vtx", 0}, {"NORMAL", "nor", 1}, {"TEXCOORD", "uv", 2}}, "0 0 0 1 0 1 2 0 2"),
         "0/0/0 1/0/1 2/0/2", "0,0,0 1,0,0 0,1,0", "0,0 1,0 0,1", 1},
        {"accessor offset, stride and an unnamed param skipped",
         source("pad", "7 7 0 9 0 0 5 9 0 0 0 9 6 0", 3, 4, {"X", "", "Y", "Z"}, 2) + vertices("vtx", {{"POSITION", "pad"}}) +
             triangles("red-id", {{"VERTEX", "vtx", 0}}, "0 1 2"),
         "0/-/- 1/-/- 2/-/-", "0,0,0 5,0,0 0,6,0", "", 0},
        {"normals held by vertices follow the vertex index",
         kPos + source("nor", "0 0 1 0 0 1 0 0 1", 3, 3, {"X", "Y", "Z"}) +
             vertices("vtx", {{"POSITION", "pos"}, {"NORMAL", "nor"}}) + triangles("red-id", {{"VERTEX", "vtx", 0}}, "2 1 0"),
         "2/2/- 1/1/- 0/0/-", "0,0,0 1,0,0 0,1,0", "", 3},
        {"two primitives with their own coordinate sources, one after the other",
         kPos + source("uvA", "0 0 1 0 0 1", 3, 2, {"S", "T"}) + source("uvB", "5 5 6 6", 2, 2, {"S", "T"}) + kVtx +
             triangles("red-id", {{"VERTEX", "vtx", 0}, {"TEXCOORD", "uvA", 1}}, "0 0 1 1 2 2") +
             triangles("red-id", {{"VERTEX", "vtx", 0}, {"TEXCOORD", "uvB", 1}}, "0 1 1 0 2 1"),
         "0/-/0 1/-/1 2/-/2 0/-/4 1/-/3 2/-/4", "0,0,0 1,0,0 0,1,0", "0,0 1,0 0,1 5,5 6,6", 0},
        {"an index beyond its own source is out of range, not the next source's",
         kPos + source("uvA", "0 0 1 0", 2, 2, {"S", "T"}) + source("uvB", "5 5", 1, 2, {"S", "T"}) + kVtx +
             triangles("red-id", {{"VERTEX", "vtx", 0}, {"TEXCOORD", "uvA", 1}}, "0 0 1 1 2 2") +
             triangles("red-id", {{"VERTEX", "vtx", 0}, {"TEXCOORD", "uvB", 1}}, "0 0 1 0 2 0"),
         "0/-/0 1/-/1 2/-/-1 0/-/2 1/-/2 2/-/2", "0,0,0 1,0,0 0,1,0", "0,0 1,0 5,5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model = loadText(document(colladaLibrary("geometries", geometry("g", c.mesh)) +
                                              scene("      <node id=\"n\">\n        <instance_geometry url=\"#g\"/>\n"
                                                    "      </node>\n")));
        // Stops the test before shapeAt(0) is dereferenced, should the shape be missing.
        ASSERT_EQ(model.shapeCount(), 1);
        const SceneShape& shape = *model.shapeAt(0);
        EXPECT_EQ(cornerText(shape), c.corners);
        EXPECT_EQ(positionsText(shape), c.positions);
        EXPECT_EQ(pairsText(shape), c.pairs);
        EXPECT_EQ(shape.normalCount(), c.normals);
        // An absent input is no error (nor are coordinates an untextured
        // material does not use).
        EXPECT_EQ(errorEntries(), std::vector<std::string>{});
    }
}

// Corner colours are indexed apart from the positions: the pairs (0,1), (1,0), (2,1) give the
// colours 1, 0, 1. Colour 1 is "0 0 1", so its third component is the one to check. The document
// has no visual scene, and the shape must still be listed.
TEST(ColladaSources, VertexColoursAreKeptPerCorner)
{
    SceneModel& model = loadText(document(colladaLibrary(
        "geometries", geometry("g", kPos + source("col", "1 0 0 0 0 1", 2, 3, {"R", "G", "B"}) + kVtx +
                                        triangles("red-id", {{"VERTEX", "vtx", 0}, {"COLOR", "col", 1}}, "0 1 1 0 2 1")))));
    ASSERT_EQ(model.shapeCount(), 1);
    const SceneShape& shape = *model.shapeAt(0);
    ASSERT_EQ(shape.colorCount(), 2);
    EXPECT_EQ(shape.color(1)[2], 1.0f);
    EXPECT_EQ(shape.cornerColor(0), 1);
    EXPECT_EQ(shape.cornerColor(1), 0);
    EXPECT_EQ(shape.cornerColor(2), 1);
}

// ID2 stands before ID24 and body-mesh before body-mesh_1, so a search content with a matching
// beginning would stop at the shorter id. "#ID" begins two of the ids and equals none, so it must
// find nothing.
TEST(ColladaSources, ReferencesMatchWholeIds)
{
    // Each id is a prefix of the next; every url must find its own geometry.
    const std::string geometries = triangleGeometry("ID2") + triangleGeometry("ID24") + triangleGeometry("body-mesh") +
                                   triangleGeometry("body-mesh_1");
    const std::string nodes =
        "      <node id=\"a\">\n        <instance_geometry url=\"#ID24\"/>\n"
        "        <instance_geometry url=\"#body-mesh_1\"/>\n        <instance_geometry url=\"#ID\"/>\n"
        "        <instance_geometry url=\"#ID2\"/>\n      </node>\n"
        // instance_node naming a node of the visual scene, not of the library
        "      <node id=\"b\">\n        <instance_node url=\"#a\"/>\n      </node>\n";
    SceneModel& model = loadText(document(colladaLibrary("geometries", geometries) + scene(nodes)));
    ASSERT_EQ(model.rootNodeCount(), 2);
    const SceneNode& a = *model.rootNodeAt(0);
    ASSERT_EQ(a.shapeCount(), 4);
    EXPECT_EQ(a.shapeAt(0)->id(), "ID24");
    EXPECT_EQ(a.shapeAt(1)->id(), "body-mesh_1");
    // A reference that finds nothing keeps its place as null, so shape indices go on matching the
    // order of the instance elements. It adds no entry to the error log either.
    EXPECT_EQ(a.shapeAt(2), nullptr);
    EXPECT_EQ(a.shapeAt(3)->id(), "ID2");
    const SceneNode& b = *model.rootNodeAt(1);
    ASSERT_EQ(b.childCount(), 1);
    // The child refers to the very node object of "a", not to a copy with the same content.
    EXPECT_EQ(b.childAt(0)->instanceTarget(), &a);
    EXPECT_EQ(errorEntries(), std::vector<std::string>{});
    EXPECT_EQ(model.drawnTriangles(), 6);  // a's three shapes, then again through b
    // Counts each geometry once, drawn or not: body-mesh is included although no node refers to
    // it, and the second drawing of "a" through "b" adds nothing.
    EXPECT_EQ(model.totalTriangles(), 4);
}

TEST(ColladaSources, ControllersDrawTheirGeometryInTheBindPose)
{
    // COLLADA writes matrices row by row, so the 5 at the end of the second row is the y
    // translation.
    const std::string moveUp = "1 0 0 0 0 1 0 5 0 0 1 0 0 0 0 1";
    // Writes just the reference to the geometry or controller it builds on and, unless the matrix
    // is empty, the bind shape matrix. No joints, weights or morph targets are needed to draw the
    // bind pose.
    auto controller = [](const std::string& id, const std::string& kind, const std::string& from,
                         const std::string& matrix) {
        return "    <controller id=\"" + id + "\">\n      <" + kind + " source=\"#" + from + "\">\n" +
               (matrix.empty() ? "" : "        <bind_shape_matrix>" + matrix + "</bind_shape_matrix>\n") +
               "      </" + kind + ">\n    </controller>\n";
    };
    // The last two controllers name each other and never reach a geometry, so following the
    // references has to end by itself. All five stand in each row's document, which means the loop
    // must not disturb the rows that use the others.
    const std::string controllers =
        controller("skin", "skin", "g", moveUp) + controller("morph", "morph", "g", "") +
        controller("skin-over-morph", "skin", "morph", moveUp) + controller("loop-a", "skin", "loop-b", "") +
        controller("loop-b", "skin", "loop-a", "");
    struct Case {
        const char* name;
        const char* url;
        bool drawn;
        // Whether the instance carries a matrix of its own. The plain morph has none, and neither
        // have the two references that lead to no geometry.
        bool moved;
    } cases[] = {
        {"a skin, under its bind shape matrix", "#skin", true, true},
        {"a morph, as its base geometry", "#morph", true, false},
        {"a skin over a morph", "#skin-over-morph", true, true},
        {"an unknown controller", "#none", false, false},
        {"controllers that name each other", "#loop-a", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model = loadText(document(
            colladaLibrary("geometries", triangleGeometry("g")) + colladaLibrary("controllers", controllers) +
            scene(std::string("      <node id=\"n\">\n        <instance_controller url=\"") + c.url + "\"/>\n"
                  "      </node>\n")));
        const SceneNode& node = *model.rootNodeAt(0);
        // The node keeps one shape place even when the controller cannot be resolved; the place is
        // then null.
        ASSERT_EQ(node.shapeCount(), 1);
        EXPECT_EQ(node.shapeAt(0) != nullptr, c.drawn);
        const ShapeInstance* instance = node.shapeInstanceAt(0);
        // A plain instance may have no ShapeInstance at all, so null counts as not moved.
        EXPECT_EQ(instance && instance->transformed, c.moved);
        if (c.moved) {
            // In column order the translation sits at 12 to 14, so y is element 3 * 4 + 1 = 13.
            // The document's row order had it at element 7.
            EXPECT_EQ(instance->transform[13], 5.0);  // y moved by 5 (column order)
        }
        EXPECT_EQ(model.drawnTriangles(), c.drawn ? 1 : 0);
    }
}

// One geometry is shared by three nodes: "left" and "right" bind its symbol "paint" to different
// materials, and "plain" binds nothing. The differences have to be kept with the instances, as
// there is just one shape.
TEST(ColladaSources, EachInstanceBindsItsOwnMaterials)
{
    const std::string nodes =
        "      <node id=\"left\">\n        <instance_geometry url=\"#g\">\n" + bindingOf("paint", "red-id") +
        "        </instance_geometry>\n      </node>\n"
        "      <node id=\"right\">\n        <instance_geometry url=\"#g\">\n" + bindingOf("paint", "green-id") +
        "        </instance_geometry>\n      </node>\n"
        "      <node id=\"plain\">\n        <instance_geometry url=\"#g\"/>\n      </node>\n";
    SceneModel& model = loadText(document(colladaLibrary("geometries", triangleGeometry("g", "paint")) + scene(nodes)));
    ASSERT_EQ(model.rootNodeCount(), 3);
    const SceneShape& shape = *model.shapeAt(0);
    // The document-wide rule: the first binding of the symbol.
    EXPECT_EQ(shape.corner(0).material, 1);
    // All three corners come from one primitive with one symbol, so they form a single run.
    ASSERT_EQ(shape.runs().size(), 1u);
    // The run and the instance's own materials are both keyed by this slot number, which the
    // loader finds from the shape and the symbol's name.
    EXPECT_EQ(shape.runs()[0].symbolNumber, test::engine().colladaLoader()->materialSlot(shape, "paint"));
    const ShapeInstance* left = model.rootNodeAt(0)->shapeInstanceAt(0);
    const ShapeInstance* right = model.rootNodeAt(1)->shapeInstanceAt(0);
    ASSERT_TRUE(left && right);
    // Left binds the symbol as the shape does: nothing of its own is kept.
    EXPECT_TRUE(left->runMaterials.empty());
    ASSERT_EQ(right->runMaterials.entries.size(), 1u);
    // Slot of "paint" leads to material 2, green, for this instance alone, while the shape's own
    // corners stay at 1.
    EXPECT_EQ(right->runMaterials.materialOf(test::engine().colladaLoader()->materialSlot(shape, "paint")), 2);
    // Without a binding no ShapeInstance exists. "left" does have one, though its list of
    // materials is empty, so callers must be ready for both forms.
    EXPECT_EQ(model.rootNodeAt(2)->shapeInstanceAt(0), nullptr);
    EXPECT_EQ(errorEntries(), std::vector<std::string>{});
}

// Only the first "#" of a url is the mark of a reference. In "#Material #0-fx" the id is "Material
// #0-fx", with its blank and its second "#", and "#Box 01" must not be cut at the blank.
TEST(ColladaSources, IdsWithBlanksAreWhole)
{
    const std::string effect =
        "    <effect id=\"Material #0-fx\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
        "          <lambert>\n            <diffuse>\n              <color>0 0 1 1</color>\n            </diffuse>\n"
        "          </lambert>\n        </technique>\n      </profile_COMMON>\n    </effect>\n";
    const std::string material =
        "    <material id=\"Material #0\" name=\"Material #0\">\n      <instance_effect url=\"#Material #0-fx\"/>\n"
        "    </material>\n";
    SceneModel& model = loadText(document(colladaLibrary("effects", effect) + colladaLibrary("materials", material) +
                                          colladaLibrary("geometries", triangleGeometry("Box 01", "Material #0")) +
                                          scene("      <node id=\"n\">\n        <instance_geometry url=\"#Box 01\"/>\n"
                                                "      </node>\n")));
    ASSERT_EQ(model.shapeCount(), 1);
    EXPECT_EQ(model.shapeAt(0)->id(), "Box 01");
    // Compares the pointers, so the node must have found this very shape through the id with a
    // blank.
    EXPECT_EQ(model.rootNodeAt(0)->shapeAt(0), model.shapeAt(0));
    // Red and green from looks() both have a blue of 0, so a blue of 1 can come only from the
    // effect added here, reached through the symbol, the material and its effect url.
    EXPECT_EQ(model.materialAt(model.shapeAt(0)->corner(0).material).blue, 1.0f);
    EXPECT_EQ(errorEntries(), std::vector<std::string>{});
}
