// The forms common exporters write beyond plain triangles lists: polygon,
// strip and fan primitives, other inputs, node transform elements, material
// symbols, sampler chains, image paths, up axis and unit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Viewer.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "collada/ColladaLoader.h"
#include "collada/MaterialBinding.h"
#include "collada/TransformStack.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using test::colladaLibrary;

// The asset text goes in front of the body, directly under the root element. Both are inserted as
// they stand, so callers supply complete elements with their own line ends; an empty asset leaves
// a document that states neither axis nor unit.
std::string document(const std::string& body, const std::string& asset = "")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA version=\"1.4.1\">\n" + asset + body + "</COLLADA>\n";
}

// Despite its name, rgb is the whole content of the color element: the callers pass four numbers,
// such as "1 0 0 1".
std::string colourEffect(const std::string& id, const std::string& rgb)
{
    return "    <effect id=\"" + id + "\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
           "          <phong>\n            <diffuse>\n              <color>" + rgb + "</color>\n"
           "            </diffuse>\n          </phong>\n        </technique>\n      </profile_COMMON>\n    </effect>\n";
}

// The effect is given as a bare id, and the "#" of the reference is added here. Id and name are
// separate arguments because the binding test looks materials up by both.
std::string material(const std::string& id, const std::string& name, const std::string& effect)
{
    return "    <material id=\"" + id + "\" name=\"" + name + "\">\n      <instance_effect url=\"#" + effect +
           "\"/>\n    </material>\n";
}

// Red (#red-fx, material "Red" with id red-id) and Green (green-id, "Green").
const std::string kLooks = colladaLibrary("effects", colourEffect("red-fx", "1 0 0 1") + colourEffect("green-fx", "0 1 0 1")) +
                           colladaLibrary("materials", material("red-id", "Red", "red-fx") + material("green-id", "Green", "green-fx"));

// Writes the inputs in list order, which need not be the order of their offsets. They all name the
// source "#s", which kPositions does not define, so these documents do not lead from an input to
// its numbers; the case that does read through sources writes its own input line.
std::string inputs(const std::vector<std::pair<std::string, int>>& list)
{
    std::string text;
    for (const auto& [semantic, offset] : list)
        text += "          <input semantic=\"" + semantic + "\" offset=\"" + std::to_string(offset) + "\" source=\"#s\"/>\n";
    return text;
}

// With this single input, each number of a p list is one corner, so the expected texts can be read
// straight off the list.
const std::vector<std::pair<std::string, int>> kVertexOnly = {{"VERTEX", 0}};

// A primitive element: its tag, attributes, inputs and body lines.
std::string primitive(const std::string& tag, const std::string& attributes,
                      const std::vector<std::pair<std::string, int>>& in, const std::string& body)
{
    return "        <" + tag + " " + attributes + ">\n" + inputs(in) + body + "        </" + tag + ">\n";
}

// Eight positions, normals and texture coordinates, so every index below 8
// is in range.
const std::string kPositions =
    "        <source id=\"g-pos\">\n          <float_array id=\"g-pos-array\" count=\"24\">"
    "0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1</float_array>\n        </source>\n"
    "        <source id=\"g-nor\">\n          <float_array id=\"g-nor-array\" count=\"24\">"
    "0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1</float_array>\n        </source>\n"
    "        <source id=\"g-uv\">\n          <float_array id=\"g-uv-array\" count=\"16\">"
    "0 0 1 0 1 1 0 1 0 0 1 0 1 1 0 1</float_array>\n        </source>\n";

// The body holds the sources followed by the primitives. Several primitives in one body end up in
// the same shape, which the mixed cases rely on.
std::string geometry(const std::string& id, const std::string& body)
{
    return "    <geometry id=\"" + id + "\">\n      <mesh>\n" + body + "      </mesh>\n    </geometry>\n";
}

std::string scene(const std::string& nodes)
{
    return colladaLibrary("visual_scenes", "    <visual_scene id=\"s\">\n" + nodes + "    </visual_scene>\n");
}

// Writes the text to a file, loads it with the common test renderer and returns that renderer's
// own model. The reference is not a copy, so finish the checks on one document before loading the
// next. The file name matters where a log entry quotes it, as in "No triangles found forms.dae".
SceneModel& loadText(const std::string& text, const std::string& file = "forms.dae")
{
    Renderer& renderer = test::engine();
    // This directory is the "./" that appears in the expected notices about texture files that
    // were not found.
    renderer.setTextureDirectory(".");
    test::writeFile(file, text);
    // EXPECT is needed here: ASSERT leaves the function with a plain return, which does not
    // compile in a function that returns a reference.
    EXPECT_TRUE(renderer.loadColladaDocument(file));
    return *renderer.sceneModel();
}

using test::errorEntries;

// The corners of a shape as "position/normal/texcoord" triples, triangles
// separated by "|".
std::string cornerText(const SceneShape& shape)
{
    std::string text;
    for (int i = 0; i < shape.cornerCount(); ++i) {
        const SceneShape::Corner& c = shape.corner(i);
        // Corner 0 gets no separator; corners 3, 6 and so on start a triangle and get the bar.
        // Four corners would read "a b c|d".
        if (i > 0) text += i % 3 == 0 ? "|" : " ";
        text += std::to_string(c.position) + "/" + std::to_string(c.normal) + "/" + std::to_string(c.texCoord);
    }
    return text;
}

// Where the local transform puts the point.
std::array<double, 3> apply(const SceneNode::Matrix& m, double x, double y, double z)
{
    // The matrix is stored by columns, so m[12], m[13] and m[14] are the translation. Elements 3,
    // 7, 11 and 15 are left out: the result is not divided by a fourth coordinate, which suits
    // transforms whose last row is 0 0 0 1.
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

}  // namespace

// A polygon of n corners becomes n - 2 triangles around its first corner: 4 5 6 7 0 gives 4 5 6, 4
// 6 7 and 4 7 0. In a strip, the second triangle 1 2 3 is written 2 1 3 so that it keeps the
// winding of its neighbours. With vcount "3 1000000000 3" and count 2, the first polygon takes 0 1
// 2, the huge one gets just the three numbers left, 3 4 5, and the third vcount is not used.
TEST(ColladaForms, ReadsPolygonsStripsAndFansAsTriangles)
{
    struct Case {
        const char* name;
        std::string primitives;
        const char* corners;  // position indices only (vertex-only inputs)
    } cases[] = {
        {"polylist: a quad and a triangle, fans around each first corner",
         primitive("polylist", "material=\"Red\" count=\"2\"", kVertexOnly,
                   "          <vcount>4 3</vcount>\n          <p>0 1 2 3 4 5 6</p>\n"),
         "0 1 2|0 2 3|4 5 6"},
        {"polylist: polygons of fewer than 3 corners give nothing but use their corners",
         primitive("polylist", "material=\"Red\" count=\"3\"", kVertexOnly,
                   "          <vcount>2 0 3</vcount>\n          <p>7 7 0 1 2</p>\n"),
         "0 1 2"},
        {"polylist: count bounds the vcount list, the p list bounds the corners",
         primitive("polylist", "material=\"Red\" count=\"2\"", kVertexOnly,
                   "          <vcount>3 1000000000 3</vcount>\n          <p>0 1 2 3 4 5</p>\n"),
         "0 1 2|3 4 5"},
        {"polygons: one p per polygon",
         primitive("polygons", "material=\"Red\" count=\"2\"", kVertexOnly,
                   "          <p>0 1 2 3</p>\n          <p>4 5 6 7 0</p>\n"),
         "0 1 2|0 2 3|4 5 6|4 6 7|4 7 0"},
        {"polygons: the outer ring of a polygon with holes",
         primitive("polygons", "material=\"Red\" count=\"1\"", kVertexOnly,
                   "          <ph>\n            <p>0 1 2 3</p>\n            <h>4 5 6</h>\n          </ph>\n"),
         "0 1 2|0 2 3"},
        {"tristrips: every second triangle turned round",
         primitive("tristrips", "material=\"Red\" count=\"1\"", kVertexOnly, "          <p>0 1 2 3 4</p>\n"),
         "0 1 2|2 1 3|2 3 4"},
        {"trifans: around the first corner, count bounds the lists",
         primitive("trifans", "material=\"Red\" count=\"1\"", kVertexOnly,
                   "          <p>0 1 2 3</p>\n          <p>4 5 6</p>\n"),
         "0 1 2|0 2 3"},
        {"mixed with triangles in one geometry",
         primitive("triangles", "material=\"Red\" count=\"1\"", kVertexOnly, "          <p>5 6 7</p>\n") +
             primitive("polylist", "material=\"Red\" count=\"1\"", kVertexOnly,
                       "          <vcount>4</vcount>\n          <p>0 1 2 3</p>\n"),
         "5 6 7|0 1 2|0 2 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No visual scene is given, so the shape and its triangles have to come from the geometry
        // library alone, without a node that instances it.
        SceneModel& model = loadText(document(kLooks + colladaLibrary("geometries", geometry("g", kPositions + c.primitives))));
        ASSERT_EQ(model.shapeCount(), 1);
        const SceneShape& shape = *model.shapeAt(0);
        std::string positions;
        // Same separators as in cornerText, but with positions alone, since the other indices have
        // no input of their own here.
        for (int i = 0; i < shape.cornerCount(); ++i)
            positions += (i == 0 ? "" : i % 3 == 0 ? "|" : " ") + std::to_string(shape.corner(i).position);
        EXPECT_EQ(positions, c.corners);
        // Counted before reading: the arrays hold exactly what was read.
        EXPECT_EQ(shape.triangleCapacity() * 3, shape.cornerCount());
        // Holds because the document has a single shape; the total is taken over the model.
        EXPECT_EQ(model.totalTriangles(), shape.cornerCount() / 3);
        // Red is entry 1 of the material table; entry 0 is what a name that cannot be resolved
        // falls back to, so a 0 here would mean a failed lookup.
        EXPECT_EQ(shape.corner(0).material, 1);
        // Short polygons, an oversized vcount and surplus lists are cut silently: none of these
        // cases may leave a log entry.
        EXPECT_EQ(errorEntries(), std::vector<std::string>{});
    }
}

// The step from corner to corner is normally the highest offset plus one. With offsets 0 to 3, "0
// 1 2 9 3 4 5 9" gives 0/1/2 and 3/4/5, and the 9s, which belong to the unused input, are skipped.
// The last case is the exception: VERTEX 0, TEXCOORD 1 and NORMAL 2 step by two, so the second
// corner starts at the number 2 and reads 2/4/3. The third starts at 4, finds no number left for
// its normal and gets 0.
TEST(ColladaForms, StrideFollowsTheHighestOffset)
{
    // In the colour case no TEXCOORD input exists, and the expected texture index repeats the
    // position index: 0/1/0, 2/3/2, 4/5/4. The 9s mark slots that must not be read; as indices
    // they would lie beyond the eight entries of kPositions.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> inputs;
        const char* p;
        const char* corners;
    } cases[] = {
        {"two texture coordinate sets: the first is used, stride 4",
         {{"VERTEX", 0}, {"NORMAL", 1}, {"TEXCOORD", 2}, {"TEXCOORD", 3}},
         "0 1 2 9 3 4 5 9 6 7 0 9", "0/1/2 3/4/5 6/7/0"},
        {"a colour input: stride 3", {{"VERTEX", 0}, {"NORMAL", 1}, {"COLOR", 2}},
         "0 1 9 2 3 9 4 5 9", "0/1/0 2/3/2 4/5/4"},
        {"positions at the VERTEX offset when the inputs are not the plain kinds",
         {{"NORMAL", 0}, {"VERTEX", 1}, {"TEXCOORD", 2}, {"COLOR", 3}},
         "1 2 3 9 4 5 6 9 7 0 1 9", "2/1/3 5/4/6 0/7/1"},
        {"plain kinds keep the established stride: texcoord 1, normal 2 read 2 apart",
         {{"VERTEX", 0}, {"TEXCOORD", 1}, {"NORMAL", 2}}, "0 1 2 3 4 5", "0/2/1 2/4/3 4/0/5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model = loadText(document(
            kLooks + colladaLibrary("geometries", geometry("g", kPositions + primitive("triangles", "material=\"Red\" count=\"1\"",
                                                                               c.inputs, "          <p>" +
                                                                                             std::string(c.p) + "</p>\n")))));
        ASSERT_EQ(model.shapeCount(), 1);
        EXPECT_EQ(cornerText(*model.shapeAt(0)), c.corners);
    }

    // The same rule for a polylist.
    SceneModel& model = loadText(document(
        kLooks + colladaLibrary("geometries", geometry("g", kPositions + primitive("polylist", "material=\"Red\" count=\"1\"",
                                                                           {{"VERTEX", 0}, {"NORMAL", 1}, {"TEXCOORD", 2}, {"TEXCOORD", 3}},
                                                                           "          <vcount>4</vcount>\n"
                                                                           "          <p>0 0 0 9 1 1 1 9 2 2 2 9 3 3 3 9</p>\n")))));
    ASSERT_EQ(model.shapeCount(), 1);
    // Sixteen numbers at stride 4 are four corners, and the quad fans into two triangles that
    // share corners 0 and 2.
    EXPECT_EQ(cornerText(*model.shapeAt(0)), "0/0/0 1/1/1 2/2/2|0/0/0 2/2/2 3/3/3");
}

// The segments of a shape as "a-b" position pairs, runs separated by "|".
std::string segmentText(const SceneShape& shape)
{
    // Walks the segments and the runs side by side, which needs the runs in rising order of
    // firstSegment. Runs starting at segments 0 and 2 give "0-1 2-3|4-5": the bar replaces the
    // space where a run begins.
    std::string text;
    std::size_t run = 0;
    for (int i = 0; i < shape.lineCount(); ++i) {
        bool runStarts = false;
        // A loop rather than a single test, because an empty run has the same firstSegment as the
        // one after it. Stepping past just one of them would leave the run index behind, and later
        // bars would be missing.
        while (run < shape.lineRuns().size() && shape.lineRuns()[run].firstSegment == static_cast<std::size_t>(i)) {
            runStarts = true;
            ++run;
        }
        if (i > 0) text += runStarts ? "|" : " ";
        text += std::to_string(shape.lineSegment(i)[0]) + "-" + std::to_string(shape.lineSegment(i)[1]);
    }
    return text;
}

// Compares the segments read from lines and linestrips with the expected pairs, then the triangle
// and line totals and the log. A strip of n corners gives n - 1 segments: 4 5 6 becomes 4-5 and
// 5-6, while a strip of one corner gives none.
TEST(ColladaForms, ReadsLinesAndLineStripsBesideTheTriangles)
{
    // Put beside the lines in most cases so that the document has a triangle; without one, the
    // load adds the "No triangles found" entry, as the lines-only case shows.
    const std::string triangle =
        primitive("triangles", "material=\"Red\" count=\"1\"", kVertexOnly, "          <p>0 1 2</p>\n");
    // The same eight positions read by their sources, through "vertices".
    const std::string bySources =
        "        <source id=\"g-pos\">\n          <float_array id=\"g-pos-array\" count=\"24\">"
        "0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1</float_array>\n"
        "          <technique_common>\n            <accessor source=\"#g-pos-array\" count=\"8\" stride=\"3\">\n"
        "              <param name=\"X\" type=\"float\"/>\n              <param name=\"Y\" type=\"float\"/>\n"
        "              <param name=\"Z\" type=\"float\"/>\n            </accessor>\n"
        "          </technique_common>\n        </source>\n"
        "        <vertices id=\"g-vtx\">\n          <input semantic=\"POSITION\" source=\"#g-pos\"/>\n"
        "        </vertices>\n";
    // Unlike the lines from inputs(), this one leads to real data: to g-vtx, from there to g-pos,
    // and through its accessor to the numbers.
    const std::string vertexInput = "          <input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>\n";
    // With count 9 but five numbers, two segments are read and the odd last index is dropped. The
    // strip "5" gives no segment yet uses up one of the two counted strips, so "6 7" is the last
    // one read and "1 2" is ignored. An index beyond the positions is reported in both ways of
    // reading, but kept as 99 in the plain one and turned into -1 when read by sources; in "0--1"
    // the second dash is the minus sign.
    struct Case {
        const char* name;
        std::string body;
        const char* segments;
        int triangles;
        std::vector<std::string> errors;
    } cases[] = {
        {"lines and strips of two slots, a triangle beside them",
         kPositions + primitive("lines", "material=\"Red\" count=\"2\"", kVertexOnly, "          <p>0 1 2 3</p>\n") +
             triangle +
             primitive("linestrips", "material=\"Green\" count=\"2\"", kVertexOnly,
                       "          <p>4 5 6</p>\n          <p>7 0</p>\n"),
         "0-1 2-3|4-5 5-6 7-0", 1, {}},
        {"lines only: a shape without triangles, a document that has none",
         kPositions + primitive("lines", "material=\"Red\" count=\"1\"", kVertexOnly, "          <p>6 7</p>\n"),
         "6-7", 0, {"2 No triangles found forms.dae"}},
        {"a count beyond the list, an odd last index, a strip beyond the count, a one-corner strip",
         kPositions + triangle + primitive("lines", "material=\"Red\" count=\"9\"", kVertexOnly, "          <p>0 1 2 3 4</p>\n") +
             primitive("linestrips", "material=\"Red\" count=\"2\"", kVertexOnly,
                       "          <p>5</p>\n          <p>6 7</p>\n          <p>1 2</p>\n"),
         "0-1 2-3|6-7", 1, {}},
        {"two numbers a corner: positions at offset 0",
         kPositions + triangle + primitive("lines", "material=\"Red\" count=\"1\"", {{"VERTEX", 0}, {"NORMAL", 1}}, "          <p>3 9 4 9</p>\n"),
         "3-4", 1, {}},
        {"an index beyond the positions",
         kPositions + triangle + primitive("lines", "material=\"Red\" count=\"2\"", kVertexOnly, "          <p>0 1 1 99</p>\n"),
         "0-1 1-99", 1, {"2 Index out of range g"}},
        {"read by sources: an index beyond its source reads -1",
         bySources + "        <lines material=\"Red\" count=\"2\">\n" + vertexInput +
             "          <p>7 0 0 8</p>\n        </lines>\n        <triangles material=\"Red\" count=\"1\">\n" +
             vertexInput + "          <p>0 1 2</p>\n        </triangles>\n",
         "7-0 0--1", 1, {"2 Index out of range g"}},
        {"numbers on the lines after the tag",
         kPositions + triangle +
             primitive("lines", "material=\"Red\" count=\"2\"", kVertexOnly, "          <p>\n\t0 1\n  2 3\n</p>\n") +
             primitive("linestrips", "material=\"Red\" count=\"1\"", kVertexOnly, "          <p>\n  4 5\n6\n</p>\n"),
         "0-1 2-3|4-5 5-6", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The node instances the geometry once, which is why the drawn counts below must equal the
        // totals of the one shape.
        SceneModel& model = loadText(document(kLooks + colladaLibrary("geometries", geometry("g", c.body)) +
                                              scene("      <node id=\"n\">\n        <instance_geometry url=\"#g\"/>\n"
                                                    "      </node>\n")));
        ASSERT_EQ(model.shapeCount(), 1);
        EXPECT_EQ(segmentText(*model.shapeAt(0)), c.segments);
        EXPECT_EQ(model.totalTriangles(), c.triangles);
        EXPECT_EQ(model.drawnTriangles(), c.triangles);
        EXPECT_EQ(model.totalLines(), model.shapeAt(0)->lineCount());
        EXPECT_EQ(model.drawnLines(), model.shapeAt(0)->lineCount());
        EXPECT_EQ(errorEntries(), c.errors);
    }
    // Line runs take slots numbered with the triangles' and their materials.
    SceneModel& model = loadText(document(kLooks + colladaLibrary("geometries", geometry("g", cases[0].body))));
    // The first case is loaded again, this time to look at the runs: Red lines come first, then
    // Green strips, with a Red triangle between them.
    const SceneShape& shape = *model.shapeAt(0);
    ASSERT_EQ(shape.lineRuns().size(), 2u);
    // Both runs name Red, so they share a slot number; the Green strips must get another. If lines
    // were numbered apart from triangles, a material set for a slot could reach the wrong run.
    EXPECT_EQ(shape.lineRuns()[0].symbolNumber, shape.runs()[0].symbolNumber);
    EXPECT_NE(shape.lineRuns()[1].symbolNumber, shape.lineRuns()[0].symbolNumber);
    EXPECT_EQ(model.materialAt(shape.lineRuns()[0].material).red, 1.0f);
    EXPECT_EQ(model.materialAt(shape.lineRuns()[1].material).green, 1.0f);
    // Looking the slot up by its number must lead to the same material that the run itself
    // carries.
    EXPECT_EQ(shape.slotMaterial(shape.lineRuns()[1].symbolNumber), shape.lineRuns()[1].material);
}

// The elements are multiplied in document order, so the one written last acts on the point first.
// In the first case (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees about z to (0, 2, 0), then
// moved to (10, 2, 0). In the second the translation comes first and the scale triples the sum: (1
// + 1) * 3 = 6. In the third the matrix moves the point to 6 and the half turn about y makes it
// -6.
TEST(ColladaForms, ComposesNodeTransformsInDocumentOrder)
{
    // An incomplete element has no effect at all: "2 2" does not scale x and y. The numbers of a
    // translate must stand on the line of its tag, whereas p lists may continue on the lines after
    // it. An unsupported element does not cancel its neighbours: in the last case the translate
    // between lookat and skew still moves the point to (1, 1, 0).
    struct Case {
        const char* name;
        std::string elements;
        std::array<double, 3> point;     // where (1, 0, 0) lands
        std::vector<std::string> errors;
    } cases[] = {
        {"translate, rotate, scale: the last applies first",
         "        <translate sid=\"t\">10 0 0</translate>\n        <rotate sid=\"r\">0 0 1 90</rotate>\n"
         "        <scale sid=\"s\">2 2 2</scale>\n",
         {10, 2, 0}, {}},
        {"scale before translate scales the translation too",
         "        <scale>3 3 3</scale>\n        <translate>1 0 0</translate>\n", {6, 0, 0}, {}},
        {"a matrix after a rotation",
         "        <rotate>0 1 0 180</rotate>\n        <matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1</matrix>\n",
         {-6, 0, 0}, {}},
        {"a zero axis and numbers missing from the tag line change nothing",
         "        <rotate>0 0 0 45</rotate>\n        <scale>2 2</scale>\n        <translate>\n 5 5 5\n        </translate>\n",
         {1, 0, 0}, {}},
        {"lookat and skew are reported once per node and ignored",
         "        <lookat>0 0 1 0 0 0 0 1 0</lookat>\n        <translate>0 1 0</translate>\n"
         "        <skew>45 1 0 0 0 1 0</skew>\n",
         {1, 1, 0}, {"3 Transform unsupported top"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model = loadText(document(
            kLooks + colladaLibrary("geometries", geometry("g", kPositions + primitive("triangles", "material=\"Red\" count=\"1\"",
                                                                               kVertexOnly, "          <p>0 1 2</p>\n"))) +
            scene("      <node id=\"top\">\n" + c.elements + "        <instance_geometry url=\"#g\"/>\n"
                  "        <node id=\"inner\">\n          <skew>45 1 0 0 0 1 0</skew>\n        </node>\n"
                  "      </node>\n")));
        // The inner node is a child of "top", so there is one root, and its local transform holds
        // the elements under test and nothing from the child.
        ASSERT_EQ(model.rootNodeCount(), 1);
        const std::array<double, 3> p = apply(model.rootNodeAt(0)->localTransform(), 1, 0, 0);
        // The rotations go through sine and cosine of a converted angle, so the coordinates are
        // compared with a tolerance instead of exactly.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.point[i], 1e-3) << i;
        std::vector<std::string> expected = c.errors;
        // The nested node has a skew in each of these documents, so its notice is expected in all
        // cases, after the one for the outer node. This also shows that the notice is given per
        // node, not once per document.
        expected.push_back("3 Transform unsupported inner");
        EXPECT_EQ(errorEntries(), expected);
    }

    // A lone matrix is taken bit for bit, as before.
    const double lone[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The file writes a matrix row by row, while the model stores it by columns. The fifth number,
    // 5, starts the second row and lands at index 1; the fourth, 4, ends the first row and lands
    // at index 12, where the x translation belongs.
    const SceneNode::Matrix m = collada::fromRowOrder(lone);
    EXPECT_EQ(m[1], 5.0);
    EXPECT_EQ(m[12], 4.0);
    // A rotation is a rotation: 90 degrees about z takes x to y.
    const SceneNode::Matrix r = collada::rotation(0, 0, 2, 90);
    // The axis was given as (0, 0, 2), so a result of length 1 also shows that the axis is brought
    // to unit length first; m[0] and m[1] are where the x axis lands.
    EXPECT_NEAR(r[1], 1.0, 1e-4);
    EXPECT_NEAR(r[0], 0.0, 1e-4);
}

// The primitive's material attribute may be a material name, a symbol bound by instance_material,
// or a material id. A name wins over a symbol: "Red" stays entry 1 although the instance binds
// that symbol to Green. When nothing matches, entry 0 is used and the log quotes the attribute.
TEST(ColladaForms, BindsMaterialsThroughSymbolsAndIds)
{
    struct Case {
        const char* name;
        std::string material;  // the primitive's attribute
        std::string binding;   // instance_material lines
        // Index in the model's material table: 0 is the fallback, 1 is Red and 2 is Green, in the
        // order of the library.
        int entry;
        std::vector<std::string> errors;
    } cases[] = {
        {"by name, as before", "Green", "", 2, {}},
        {"by instance symbol", "greenSG", "            <instance_material symbol=\"greenSG\" target=\"#green-id\"/>\n", 2, {}},
        {"a symbol that is also another material's name keeps the name", "Red",
         "            <instance_material symbol=\"Red\" target=\"#green-id\"/>\n", 1, {}},
        {"by material id", "green-id", "", 2, {}},
        {"a symbol whose target is unknown, then nothing",
         "ghostSG", "            <instance_material symbol=\"ghostSG\" target=\"#ghost\"/>\n", 0,
         {"2 Material allocation problem, first material used. ghostSG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The geometry stands before the scene, so the symbol appears in the document ahead of the
        // instance_material that binds it. The corner's entry must still be right once the load is
        // over. An empty binding leaves an empty bind_material element, which has to be accepted.
        SceneModel& model = loadText(document(
            kLooks + colladaLibrary("geometries", geometry("g", kPositions + primitive("polylist", "material=\"" + c.material +
                                                                                               "\" count=\"1\"",
                                                                               kVertexOnly,
                                                                               "          <vcount>3</vcount>\n"
                                                                               "          <p>0 1 2</p>\n"))) +
            scene("      <node id=\"n\">\n        <instance_geometry url=\"#g\">\n          <bind_material>\n" +
                  c.binding + "          </bind_material>\n        </instance_geometry>\n      </node>\n")));
        ASSERT_EQ(model.shapeCount(), 1);
        EXPECT_EQ(model.shapeAt(0)->corner(0).material, c.entry);
        EXPECT_EQ(errorEntries(), c.errors);
    }
}

TEST(ColladaForms, FollowsSamplerChainsToImages)
{
    // Places the parameters in the profile ahead of the technique that refers to them. The second
    // argument is what the texture attribute names: the sid of a sampler in most cases, not an
    // image id.
    auto effect = [](const std::string& params, const std::string& texture) {
        return "    <effect id=\"fx\">\n      <profile_COMMON>\n" + params +
               "        <technique sid=\"common\">\n          <lambert>\n            <diffuse>\n"
               "              <texture texture=\"" + texture + "\" texcoord=\"UV\"/>\n            </diffuse>\n"
               "          </lambert>\n        </technique>\n      </profile_COMMON>\n    </effect>\n";
    };
    // Two links to follow: photo-sampler names photo-surface as its source, and the surface names
    // the image photo_png.
    const std::string chain =
        "        <newparam sid=\"photo-surface\">\n          <surface type=\"2D\">\n"
        "            <init_from>photo_png</init_from>\n          </surface>\n        </newparam>\n"
        "        <newparam sid=\"photo-sampler\">\n          <sampler2D>\n"
        "            <source>photo-surface</source>\n          </sampler2D>\n        </newparam>\n";
    // The second image has the id "photo", which is also what remains of "photo-sampler" when its
    // ending is cut. With both images present the cut name wins over the chain.
    const std::string images =
        "    <image id=\"photo_png\">\n      <init_from>photo.png</init_from>\n    </image>\n"
        "    <image id=\"photo\">\n      <init_from>other.png</init_from>\n    </image>\n";
    // The first case keeps just the photo_png image by cutting the text where the second begins;
    // the cut name then matches no image and the chain is followed. The last case cuts the chain
    // inside its first sid and closes it as an empty parameter "x", so nothing declares
    // "ghost-sampler" and the cut name "ghost" is what is left.
    struct Case {
        const char* name;
        std::string images, params, texture;
        const char* textureName;
    } cases[] = {
        {"sampler to surface to image", images.substr(0, images.find("    <image id=\"photo\">")), chain,
         "photo-sampler", "photo_png"},
        {"the cut name is an image id: kept", images, chain, "photo-sampler", "photo"},
        {"a sampler naming its image directly",
         images,
         "        <newparam sid=\"s1\">\n          <sampler2D>\n            <instance_image url=\"#photo_png\"/>\n"
         "          </sampler2D>\n        </newparam>\n",
         "s1", "photo_png"},
        {"a chain to no image: the cut name", images, chain.substr(0, chain.find("photo-surface\">")) +
                                                  "x\">\n        </newparam>\n",
         "ghost-sampler", "ghost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model = loadText(document(colladaLibrary("images", c.images) + colladaLibrary("effects", effect(c.params, c.texture))));
        // One effect and no material library: the effect itself gives the entry after entry 0.
        ASSERT_EQ(model.materialCount(), 2);
        // The name stored is the image's id, not the file given in its init_from.
        EXPECT_EQ(model.materialAt(1).textureName, c.textureName);
    }
}

TEST(ColladaForms, FindsImagesByTheirLastPathComponent)
{
    struct Case {
        const char* initFrom;
        const char* component;
    } cases[] = {
        {"file:///C:/Users/me/My%20Maps/wood.jpg", "wood.jpg"},
        {"file://server/share/wood.png", "wood.png"},
        {"C:\\maps\\wood%20dark.png", "wood dark.png"},
        {"../textures/wood.png", "wood.png"},
        {"wood.png", "wood.png"},
    };
    // Slashes and backslashes both separate components, and escapes are decoded: "wood%20dark.png"
    // becomes "wood dark.png". A name without a separator comes back whole.
    for (const Case& c : cases) EXPECT_EQ(collada::lastPathComponent(c.initFrom), c.component) << c.initFrom;

    // Neither the path nor its last component opens: one notice per image,
    // naming the file last tried; a plain file name that is not there stays
    // unreported, as before.
    loadText(document(colladaLibrary("images",
                              "    <image id=\"abs\">\n      <init_from>file:///C:/maps/nowhere.png</init_from>\n    </image>\n"
                              "    <image id=\"plain\">\n      <init_from>nowhere.png</init_from>\n    </image>\n"
                              "    <image id=\"win\">\n      <init_from>D:\\maps\\nowhere.jpg</init_from>\n    </image>\n")));
    // The image "plain" has no entry of its own. The documents hold images alone, hence the
    // closing entry about triangles.
    EXPECT_EQ(errorEntries(), (std::vector<std::string>{"3 Texture file not found abs (tried ./nowhere.png)",
                                                        "3 Texture file not found win (tried ./nowhere.jpg)",
                                                        "2 No triangles found forms.dae"}));
}

// The base transform carries the axis turn and the fixed scale s. Read by columns, zUp sends the
// document's z axis to (0, s, 0) and its y axis to (0, 0, -s), so z points up in the scene; yUp
// scales without turning.
TEST(ColladaForms, UpAxisAndUnitSetTheBaseTransform)
{
    const std::string triangle =
        kLooks + colladaLibrary("geometries", geometry("g", kPositions + primitive("triangles", "material=\"Red\" count=\"1\"",
                                                                           kVertexOnly, "          <p>0 1 2</p>\n")));
    const double s = SceneModel::kBaseScale;
    const SceneNode::Matrix zUp = {s, 0, 0, 0, 0, 0, -s, 0, 0, s, 0, 0, 0, 0, 0, 1};
    const SceneNode::Matrix yUp = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    // The unit is kept beside the base transform and not multiplied into it: the centimetre case
    // expects unit 0.01 with the same scale s as the others. A document that names no axis is
    // treated as Z_UP.
    struct Case {
        const char* name;
        std::string asset;
        SceneNode::Matrix base;
        double unit;
    } cases[] = {
        {"none", "", zUp, 1.0},
        {"Y_UP and centimetres",
         "  <asset>\n    <unit meter=\"0.01\" name=\"centimeter\"/>\n    <up_axis>Y_UP</up_axis>\n  </asset>\n", yUp, 0.01},
        {"Z_UP", "  <asset>\n    <up_axis>Z_UP</up_axis>\n  </asset>\n", zUp, 1.0},
        {"the document's own asset counts, not a later one",
         "  <asset>\n    <unit meter=\"0.0254\"/>\n    <up_axis>Z_UP</up_axis>\n  </asset>\n"
         "  <asset>\n    <unit meter=\"5\"/>\n    <up_axis>Y_UP</up_axis>\n  </asset>\n",
         zUp, 0.0254},
        {"a unit that is no length is not taken", "  <asset>\n    <unit meter=\"-3\"/>\n  </asset>\n", zUp, 1.0},
    };
    // The rejected unit of -3 comes right after a document with 0.0254, so its expected 1.0 also
    // shows that a value from the previous load does not linger.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model = loadText(document(triangle, c.asset));
        EXPECT_EQ(model.baseTransform(), c.base);
        // An exact comparison: the attribute has to be parsed to the same double as the literal in
        // the table.
        EXPECT_EQ(model.unitMeter(), c.unit);
    }
    // The next document starts from the defaults again.
    SceneModel& model = loadText(document(triangle));
    EXPECT_EQ(model.baseTransform(), zUp);
    EXPECT_EQ(model.unitMeter(), 1.0);
}

TEST(ColladaForms, ADocumentWithoutTrianglesSaysSo)
{
    test::MessageRecorder messages;
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"no geometry", kLooks},
        {"a polylist without its p",
         kLooks + colladaLibrary("geometries", geometry("g", kPositions + primitive("polylist", "material=\"Red\" count=\"1\"",
                                                                            kVertexOnly, "          <vcount>3</vcount>\n")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before each load, so that the single message expected below belongs to this
        // document.
        messages.clear();
        loadText(document(c.body), "empty.dae");
        std::vector<std::string> entries = errorEntries();
        // Stops the test on an empty list, because back() on an empty vector is undefined.
        ASSERT_FALSE(entries.empty());
        // The entry comes last, after more specific ones such as the missing p list of the second
        // case.
        EXPECT_EQ(entries.back(), "2 No triangles found empty.dae");
        ASSERT_EQ(messages.messages().size(), 1u);  // the user is told
        EXPECT_NE(messages.messages()[0].text.find("errors level 2"), std::string::npos);
    }
    // Entries still held by the log would be missing from the file read next, so they are written
    // out first.
    Viewer::instance().log().flush();
    const std::string log = test::readFile("viewer_log.txt");
    // The layout for the second case: entries of one level stand under a common heading, indented
    // below it, in the order they were made.
    const std::string tail = "\n\n   Errors level 2\n      Triangles <p> not found Red\n      No triangles found empty.dae";
    EXPECT_NE(log.rfind(tail), std::string::npos);
}

// Every prefix of a document of the new forms, each loaded from a file of
// its own and read whatever it holds (the document check off): under the
// sanitizers any read beyond a list shows.
TEST(ColladaForms, LoadsEveryPrefixOfADocument)
{
    test::MessageRecorder messages;
    const std::string doc = document(
        kLooks +
            colladaLibrary("geometries",
                    geometry("g", kPositions +
                                      primitive("polylist", "material=\"gSG\" count=\"2\"", {{"VERTEX", 0}, {"TEXCOORD", 1}},
                                                "          <vcount>4 3</vcount>\n          <p>0 0 1 1 2 2 3 3 4 4 5 5 6 6</p>\n") +
                                      primitive("tristrips", "material=\"Red\" count=\"1\"", kVertexOnly,
                                                "          <p>0 1 2 3</p>\n"))) +
            scene("      <node id=\"n\">\n        <translate>1 2 3</translate>\n        <rotate>0 1 0 30</rotate>\n"
                  "        <instance_geometry url=\"#g\">\n"
                  "          <instance_material symbol=\"gSG\" target=\"#green-id\"/>\n"
                  "        </instance_geometry>\n      </node>\n"),
        "  <asset>\n    <unit meter=\"0.01\"/>\n    <up_axis>Y_UP</up_axis>\n  </asset>\n");
    Renderer& renderer = test::engine();
    // On systems with /dev/shm the file is kept in memory, which matters for a load per character
    // of the document. That directory is common to all processes, so the process id keeps parallel
    // runs apart; otherwise the file goes to the working directory.
    const std::string file =
        (std::filesystem::is_directory("/dev/shm") ? "/dev/shm/" + std::to_string(getpid()) + "_" : std::string()) +
        "forms_prefix.dae";
    renderer.colladaLoader()->setDocumentCheck(false);
    // Starts with the empty file and ends one character short of the whole document, which is
    // loaded separately below.
    for (std::size_t n = 0; n < doc.size(); ++n) {
        SCOPED_TRACE(n);
        test::writeFile(file, doc.substr(0, n));
        // A truncated document still counts as loaded; whatever could not be read is left out, and
        // the call does not fail.
        ASSERT_TRUE(renderer.loadColladaDocument(file));
        // The whole document gives five: two from the quad, one from the triangle and two from the
        // strip of four corners. A cut must not produce more.
        EXPECT_LE(renderer.sceneModel()->totalTriangles(), 5);
    }
    // The setting stays with the loader after a load, so it is turned on again, and the complete
    // document must pass with the check in force and without a log entry.
    renderer.colladaLoader()->setDocumentCheck(true);
    ASSERT_TRUE(renderer.loadColladaDocument(test::writeFile(file, doc)));
    EXPECT_EQ(renderer.sceneModel()->totalTriangles(), 5);
    EXPECT_EQ(errorEntries(), std::vector<std::string>{});
    std::remove(file.c_str());
}
