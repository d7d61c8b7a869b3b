/*
 * Builds small COLLADA documents as text, loads them and compares the model, the recorded errors,
 * the log and the message boxes with what is expected. The helpers nest as a document does:
 * triangles() and floatArray() fill geometry(), the library constants wrap such pieces, and
 * document() puts the head and the root's end tag round them. loadText() writes a text to a file
 * and loads it through the renderer of test::engine(), whose model, zoom and log carry over from
 * one load to the next, while loadReport() uses a loader and a log of its own. describeModel()
 * turns a loaded model into text, so that whole scenes can be compared as strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "core/Viewer.h"
#include "Bounded.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "base/NumberText.h"
#include "collada/ColladaLoader.h"
#include "collada/XmlReader.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

// --- Document pieces in the accepted layout ---

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA version=\"1.4.1\">\n";
// The line break after the root's end tag matters to the prefix tests: it makes the text without
// its last character a whole document too, the one prefix that must load with the document check
// on.
const std::string kTail = "</COLLADA>\n";

// The image id "wood" is what remains of the sampler name "wood-sampler" in wood-fx once the
// sampler ending is cut off, which is how the texture of that effect finds its image.
const std::string kImages =
    "  <library_images>\n"
    "    <image id=\"wood\" name=\"wood\">\n"
    "      <init_from>wood.png</init_from>\n"
    "    </image>\n"
    "  </library_images>\n";

// The diffuse text is put in as it is, so it must bring its own indentation and end with a line
// break. An empty one makes an effect without diffuse, which the loader reports as an unsupported
// texture and shows grey.
std::string effect(const std::string& id, const std::string& diffuse)
{
    return "    <effect id=\"" + id + "\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
           "          <phong>\n" + diffuse + "          </phong>\n        </technique>\n      </profile_COMMON>\n"
           "    </effect>\n";
}

// Takes the numbers as text, so a test can give three of them instead of four: "0 0 1" loads as
// plain blue, just as "1 0 0 1" loads as red.
std::string colorDiffuse(const std::string& rgba)
{
    return "            <diffuse>\n              <color>" + rgba + "</color>\n            </diffuse>\n";
}

// Namespace constants of one source file are initialised in the order they are written, so a
// library constant must stand below the constants it is put together from, as kGeometries stands
// below kTriangle.
const std::string kEffects =
    "  <library_effects>\n" + effect("red-fx", colorDiffuse("1 0 0 1")) +
    effect("wood-fx", "            <diffuse>\n              <texture texture=\"wood-sampler\" texcoord=\"UV\"/>\n"
                      "            </diffuse>\n") +
    "  </library_effects>\n";

// The id gets the ending "-id" and the name does not, which keeps the two apart: a triangles
// element says material="Red", and it is the name, not the id, that has to match.
std::string material(const std::string& name, const std::string& effectId)
{
    return "    <material id=\"" + name + "-id\" name=\"" + name + "\">\n      <instance_effect url=\"#" + effectId +
           "\"/>\n    </material>\n";
}

// Loaded together with kEffects, Red becomes entry 1 and Wood entry 2 of the model's materials,
// because entry 0 is the default material. The corner tests rely on that 1.
const std::string kMaterials = "  <library_materials>\n" + material("Red", "red-fx") + material("Wood", "wood-fx") +
                               "  </library_materials>\n";

// One input line of a triangles element: which index it stands for, and the place of that index
// among the numbers of a corner.
struct Input {
    const char* semantic;
    int offset;
};

// The first argument is the whole attribute, so an empty string gives an element without material.
// The count is written as given and not compared with the numbers in p, which lets tests announce
// too many, too few or a negative number of triangles.
std::string triangles(const std::string& materialAttribute, int count, const std::vector<Input>& inputs,
                      const std::string& p)
{
    std::string text = "        <triangles " + materialAttribute + " count=\"" + std::to_string(count) + "\">\n";
    // Each input names the source "#s", although no source written by floatArray() here has that
    // id. The loader still gives the arrays their roles, by their order in the mesh: positions
    // first, then normals, then texture coordinates.
    for (const Input& in : inputs)
        text += "          <input semantic=\"" + std::string(in.semantic) + "\" source=\"#s\" offset=\"" +
                std::to_string(in.offset) + "\"/>\n";
    return text + "          <p>" + p + "</p>\n        </triangles>\n";
}

// The count is that of the single numbers, not of the elements: 9 for three positions, 6 for three
// texture coordinates. It may disagree with the numbers on purpose. No accessor is written, so
// nothing in the source says how many numbers make up one element.
std::string floatArray(const std::string& id, int count, const std::string& numbers)
{
    return "        <source id=\"" + id + "\">\n          <float_array id=\"" + id + "-array\" count=\"" +
           std::to_string(count) + "\">" + numbers + "</float_array>\n        </source>\n";
}

// Uses one word for both id and name. It comes back as the id of the shape in the "S" lines of
// describeModel() and at the end of error entries such as "Index out of range g".
std::string geometry(const std::string& id, const std::string& body)
{
    return "    <geometry id=\"" + id + "\" name=\"" + id + "\">\n      <mesh>\n" + body + "      </mesh>\n    </geometry>\n";
}

// A triangle with positions, normals and texture coordinates, in Red.
const std::string kTriangle = geometry(
    "tri", floatArray("tri-pos", 9, "0 0 0 100 0 0 0 100 0") + floatArray("tri-nor", 3, "0 0 1") +
               floatArray("tri-uv", 6, "0 0 1 0 0 1") +
               triangles("material=\"Red\"", 1, {{"VERTEX", 0}, {"NORMAL", 1}, {"TEXCOORD", 2}}, "0 0 0 1 0 1 2 0 2"));

const std::string kGeometries = "  <library_geometries>\n" + kTriangle + "  </library_geometries>\n";

// The document writes a matrix row by row, so the translation 10, 20, 30 stands in the last
// column. The model keeps it column by column, and the expected text has these three as the 13th
// to 15th numbers. The rows stand on lines of their own below the tag, one of the two layouts the
// loader must read.
const std::string kMatrix4 = "        <matrix sid=\"m\">\n 1 0 0 10\n 0 1 0 20\n 0 0 1 30\n 0 0 0 1\n        </matrix>\n";

// A node that is drawn only where a scene places it, through instance_node. Its triangle is the
// same shape the scene also places directly.
const std::string kNodes =
    "  <library_nodes>\n"
    "    <node id=\"wheel\" name=\"wheel\">\n"
    "      <instance_geometry url=\"#tri\"/>\n"
    "    </node>\n"
    "  </library_nodes>\n";

// The node "car" holds one of each thing a node can have here: a matrix, a shape with an empty
// material binding, an instance of a library node and a child node of its own. The shape and the
// instance both lead to "tri", so the triangle is placed twice while the model's total stays at 1.
const std::string kScenes =
    "  <library_visual_scenes>\n"
    "    <visual_scene id=\"scene\">\n"
    "      <node id=\"car\" name=\"car\">\n" + kMatrix4 +
    "        <instance_geometry url=\"#tri\">\n"
    "          <bind_material>\n          </bind_material>\n"
    "        </instance_geometry>\n"
    "        <instance_node url=\"#wheel\"/>\n"
    "        <node id=\"seat\">\n"
    "        </node>\n"
    "      </node>\n"
    "    </visual_scene>\n"
    "  </library_visual_scenes>\n";

// Keeps the order of the list, so a test can put scenes before the geometries they refer to. An
// empty list gives a root element with nothing in it, which is well-formed and loads.
std::string document(const std::vector<std::string>& libraries)
{
    std::string text = kHead;
    for (const std::string& library : libraries) text += library;
    return text + kTail;
}

// Puts the body inside a single node "root", beside the usual effects, materials and the one
// triangle. Without a matrix in the body the node keeps the identity, which is why the expected
// texts begin with "R root[1,0,0,0,0,1,...".
std::string sceneWithRoot(const std::string& rootBody, const std::string& libraryNodes = "")
{
    return document({kEffects, kMaterials, kGeometries,
                     "  <library_nodes>\n" + libraryNodes + "  </library_nodes>\n",
                     "  <library_visual_scenes>\n    <visual_scene id=\"s\">\n      <node id=\"root\">\n" + rootBody +
                         "      </node>\n    </visual_scene>\n  </library_visual_scenes>\n"});
}

// A file for thousands of rewrites: in memory where the system offers it.
std::string scratchFile(const std::string& name)
{
    // The process id in the name keeps test processes that run at the same time from writing to
    // each other's file, since /dev/shm is shared by the whole system. The caller removes the file
    // when it is done.
    if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm/" + std::to_string(getpid()) + "_" + name;
    return name;
}

// --- Loading and looking at the result ---

SceneModel& loadText(const std::string& text, const std::string& file = "doc.dae")
{
    // The model belongs to the renderer, and a later load puts another document into it. What has
    // to outlast the next call must be copied out first, as the tests do by keeping the text of
    // describeModel().
    Renderer& renderer = test::engine();
    test::writeFile(file, text);
    EXPECT_TRUE(renderer.loadColladaDocument(file));
    return *renderer.sceneModel();
}

using test::errorEntries;

// Follows the children but only names the target of an instance without going into it. Library
// nodes that contain themselves are among the test documents, and following the targets there
// would not end.
std::string describeNode(const SceneNode& node)
{
    std::ostringstream out;
    // The star marks a placeholder for an instance and the arrow its target, so a bound one reads
    // "wheel*->wheel[" and one whose node was not found reads "ghost*[".
    out << node.name() << (node.isInstance() ? "*" : "");
    if (node.instanceTarget()) out << "->" << node.instanceTarget()->name();
    out << "[";
    for (double v : node.localTransform()) out << v << ",";
    out << "]";
    // A place for a shape can be empty, so a null is written as "-" instead of being followed.
    for (int i = 0; i < node.shapeCount(); ++i) out << " s:" << (node.shapeAt(i) ? node.shapeAt(i)->id() : "-");
    for (int i = 0; i < node.childCount(); ++i) out << " (" << describeNode(*node.childAt(i)) << ")";
    return out.str();
}

// The first library node of the name, or null.
const SceneNode* libraryNode(const SceneModel& model, const std::string& name)
{
    for (int i = 0; i < model.libraryNodeCount(); ++i)
        if (model.libraryNodeAt(i) && model.libraryNodeAt(i)->name() == name) return model.libraryNodeAt(i);
    return nullptr;
}

// Everything the load produced, as text (the effect references as the
// loader that read the model resolved them).
std::string describeModel(const SceneModel& model, const ColladaLoader& loader = *test::engine().colladaLoader())
{
    // The lines come in a fixed order, M for materials, S for shapes, L for library nodes, R for
    // root nodes and T for the total. Tests cut parts out by searching for "S ", "L " or "T ", so
    // a new kind of line must not bring one of these pairs of characters in ahead of its place.
    std::ostringstream out;
    for (int i = 0; i < model.materialCount(); ++i) {
        const SceneMaterial& m = model.materialAt(i);
        // The reference is asked for by the number of the material, so it fits only if the loader
        // is the one that filled this model. loadReport() has a loader of its own and must pass it
        // in place of the default.
        out << "M " << m.name << "|" << loader.effectReference(i) << "|" << m.red << " " << m.green << " " << m.blue << "|"
            << m.textureName << "\n";
    }
    for (int i = 0; i < model.shapeCount(); ++i) {
        const SceneShape& s = *model.shapeAt(i);
        // Each pair is what was stored over the room made for it. The last pair counts corners
        // over triangles: "15/5" is five triangles with all their corners.
        out << "S " << s.id() << " " << s.vertexCount() << "/" << s.vertexCapacity() << " " << s.normalCount() << "/"
            << s.normalCapacity() << " " << s.texCoordCount() << "/" << s.texCoordCapacity() << " "
            << s.cornerCount() << "/" << s.triangleCapacity() << "\n";
    }
    for (int i = 0; i < model.libraryNodeCount(); ++i) out << "L " << describeNode(*model.libraryNodeAt(i)) << "\n";
    for (int i = 0; i < model.rootNodeCount(); ++i) out << "R " << describeNode(*model.rootNodeAt(i)) << "\n";
    out << "T " << model.totalTriangles() << "\n";
    return out.str();
}

// The three indices of one corner, comparable and printable so that whole lists of them can be
// checked in one expectation. The material is left out and checked separately where it matters.
struct CornerIndices {
    int position, normal, texCoord;
    bool operator==(const CornerIndices& o) const
    {
        return position == o.position && normal == o.normal && texCoord == o.texCoord;
    }
};

// Must stand in the namespace of CornerIndices to be found when GoogleTest prints a failed
// comparison. Without it the failure would show raw bytes. loadReport() writes the corners with it
// as well.
std::ostream& operator<<(std::ostream& out, const CornerIndices& c)
{
    return out << "(" << c.position << "," << c.normal << "," << c.texCoord << ")";
}

// Copies the indices as stored, without comparing them with the sizes of the arrays, since several
// tests hold indices that point at nothing.
std::vector<CornerIndices> corners(const SceneShape& shape)
{
    std::vector<CornerIndices> list;
    for (int i = 0; i < shape.cornerCount(); ++i)
        list.push_back({shape.corner(i).position, shape.corner(i).normal, shape.corner(i).texCoord});
    return list;
}

}  // namespace

TEST(NumberText, ConvertsLikeTheCLibraryWithoutLocale)
{
    // Each text is read both ways and the two results may differ. "0x10" is 16 as a real number
    // but 0 as an integer, which stops at the x, and "1e400" overflows to infinity but is 1 as an
    // integer, which stops at the e. Integers too large for an int end at its limits. The lowest
    // int is written as a subtraction because 2147483648 does not fit an int before the sign is
    // applied.
    struct Case {
        const char* text;
        double real;
        int integer;
    } cases[] = {
        {"1.5", 1.5, 1},       {"  -2.25e1x", -22.5, -2}, {"+7", 7.0, 7},     {"\t\n3", 3.0, 3},
        {"abc", 0.0, 0},       {"", 0.0, 0},              {"--1", 0.0, 0},    {".5", 0.5, 0},
        {"1,5", 1.0, 1},       {"0x10", 16.0, 0},         {"1e400", HUGE_VAL, 1}, {"99999999999", 99999999999.0, 2147483647},
        {"-99999999999", -99999999999.0, -2147483647 - 1}, {"12\n", 12.0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Compared exactly and not within a tolerance: the conversion has to give the very same
        // double as the compiler gives for the literal, and infinity must equal HUGE_VAL.
        EXPECT_EQ(numtext::toDouble(c.text), c.real);
        EXPECT_EQ(numtext::toInt(c.text), c.integer);
    }
}

TEST(ColladaLoader, SplitsNumbersAtSpacesOnly)
{
    ErrorLog log("split_log.txt");
    ColladaLoader loader(log);
    // Only spaces divide, and several in a row count as one, so the text falls into "1", "2.5\t3"
    // and "-4\n". The tab stays inside the second number, and reading that as a double stops in
    // front of it, at 2.5.
    EXPECT_EQ(loader.splitNumbers("  1  2.5\t3 -4\n"), 3);
    EXPECT_EQ(loader.number(1), "2.5\t3");
    EXPECT_EQ(loader.numberAsDouble(1), 2.5);
    EXPECT_EQ(loader.numberAsDouble(2), -4.0);  // the line break is ignored
    EXPECT_EQ(loader.numberAsDouble(3), 0.0);   // missing numbers read 0
    EXPECT_EQ(loader.numberAsInt(-1), 0);

    // A number of more than 29 characters is cut to 29.
    const std::string longNumber = "1234567890123456789012345678.5";  // 30 characters
    EXPECT_EQ(loader.splitNumbers(longNumber), 1);
    // Only this text comparison can show the cut. What is dropped is the final 5, and a half more
    // or less on a number of 28 digits is far below what a double can hold, so the value would
    // look the same either way.
    EXPECT_EQ(loader.number(0), longNumber.substr(0, 29));
    EXPECT_EQ(loader.numberAsDouble(0), 1234567890123456789012345678.0);

    // Numbers beyond the millionth are ignored.
    std::string many;
    // Five numbers more than there are slots, so the count returned must stop at the number of
    // slots and the extra ones must not be stored beyond them.
    for (int i = 0; i < ColladaLoader::kNumberSlots + 5; ++i) many += "7 ";
    EXPECT_EQ(loader.splitNumbers(many), ColladaLoader::kNumberSlots);

    // Only a leading '#' is taken off, and text without one stays as it is. Documents may
    // therefore write a reference either way: one of the instance tests below uses url="a".
    std::string url = "#wheel";
    ColladaLoader::stripHash(url);
    EXPECT_EQ(url, "wheel");
    ColladaLoader::stripHash(url);
    EXPECT_EQ(url, "wheel");
}

TEST(ColladaLoader, LibrariesInAnyOrderAndTwiceLoadTheSameScene)
{
    // Kept as a string, because the model it describes is replaced when the variants are loaded
    // below.
    const std::string reference = describeModel(loadText(document({kImages, kEffects, kMaterials, kGeometries, kNodes, kScenes})));
    // The counts follow from the numbers in kTriangle: 9 give 3 positions, 3 give 1 normal, 6 give
    // 3 pairs of texture coordinates, and one triangle has 3 corners. The total is 1 although the
    // car draws the triangle itself and once more through the wheel, because it counts the
    // triangles of shapes and not of their placements.
    EXPECT_EQ(reference,
              "M |default|0.7 0.7 0.7|\n"
              "M Red|#red-fx|1 0 0|\n"
              "M Wood|#wood-fx|0.5 0.5 0.5|wood\n"  // no wood.png: grey
              "S tri 3/3 1/1 3/3 3/1\n"
              "L wheel[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,] s:tri\n"
              "R car[1,0,0,0,0,1,0,0,0,0,1,0,10,20,30,1,] s:tri (wheel*->wheel[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,]) "
              "(seat[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,])\n"
              "T 1\n");
    // The missing picture file makes the material grey without leaving an entry in the log.
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);

    // Two libraries of the same kind, each with one material. Red still comes first, so the
    // entries keep their numbers and the texts can be compared as a whole.
    const std::string splitMaterials = "  <library_materials>\n" + material("Red", "red-fx") + "  </library_materials>\n" +
                                       "  <library_materials>\n" + material("Wood", "wood-fx") + "  </library_materials>\n";
    // In both documents the scene stands before the nodes it refers to, and in the first also
    // before the geometries, so a reference must be resolved whichever part of the file its target
    // is in.
    const std::string variants[] = {
        document({kScenes, kNodes, kGeometries, kMaterials, kEffects, kImages}),
        document({kGeometries, kScenes, splitMaterials, kImages, kNodes, kEffects}),
    };
    for (const std::string& text : variants) EXPECT_EQ(describeModel(loadText(text)), reference);
}

TEST(ColladaLoader, CountsTrianglesAndCapacities)
{
    // With too few numbers the last element is completed: 8 numbers make 3 positions, and the 5
    // indices "0 1 2 1 2" make 2 triangles with 6 corners. With too many, the announced count
    // wins: of 9 numbers announced as 6, only 2 positions are kept. An absurd count therefore
    // never decides how much room is made.
    struct Case {
        const char* name;
        std::string geometryBody;
        const char* expected;  // the shape line of describeModel
        int total;
    } cases[] = {
        {"two triangles elements of counts 2 and 3",
         floatArray("p", 12, "0 0 0 1 0 0 0 1 0 1 1 0") +
             triangles("material=\"Red\"", 2, {{"VERTEX", 0}}, "0 1 2 1 3 2") +
             triangles("material=\"Red\"", 3, {{"VERTEX", 0}}, "0 1 2 1 3 2 0 1 3"),
         "S g 4/4 0/0 0/0 15/5\n", 5},
        {"more numbers than announced: the excess is dropped",
         floatArray("p", 6, "0 0 0 1 0 0 0 1 0") + triangles("material=\"Red\"", 1, {{"VERTEX", 0}}, "0 1 2"),
         "S g 2/2 0/0 0/0 3/1\n", 1},
        {"fewer numbers than announced: capacity follows the numbers",
         floatArray("p", 3000000, "0 0 0 1 0 0 0 1") +
             triangles("material=\"Red\"", 2000000000, {{"VERTEX", 0}}, "0 1 2 1 2"),
         "S g 3/3 0/0 0/0 6/2\n", 2},
        {"negative and missing counts count as 0",
         "          <float_array id=\"x\">1 2 3</float_array>\n" + floatArray("n", -3, "0 0 1") +
             triangles("material=\"Red\"", -4, {{"VERTEX", 0}}, "0 0 0"),
         "S g 0/0 0/0 0/0 0/0\n", 0},
        {"triangles without p: no corners, no triangles",
         floatArray("p", 9, "0 0 0 1 0 0 0 1 0") +
             "        <triangles material=\"Red\" count=\"1\">\n        </triangles>\n",
         "S g 3/3 0/0 0/0 0/0\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model =
            loadText(document({kEffects, kMaterials, "  <library_geometries>\n" + geometry("g", c.geometryBody) +
                                                         "  </library_geometries>\n"}));
        ASSERT_EQ(model.shapeCount(), 1);
        std::string shapeLine = describeModel(model);
        // Drops the material lines before the shape and, in the next step, everything after its
        // line. This relies on there being exactly one shape, which the assertion above makes sure
        // of.
        shapeLine = shapeLine.substr(shapeLine.find("S "));
        EXPECT_EQ(shapeLine.substr(0, shapeLine.find('\n') + 1), c.expected);
        EXPECT_EQ(model.totalTriangles(), c.total);
    }

    // A geometry without triangles gets no shape.
    SceneModel& model = loadText(document({"  <library_geometries>\n" + geometry("lines", floatArray("p", 3, "1 2 3")) +
                                           "  </library_geometries>\n"}));
    // The geometry holds an array of positions, so it is the lack of a triangles element and not
    // the lack of numbers that keeps a shape from being made.
    EXPECT_EQ(model.shapeCount(), 0);
}

TEST(ColladaLoader, ReadsCornersByStrideAndOffsets)
{
    // The stride is the count of numbers in p for one triangle. It is 9 when the texture
    // coordinates are at offset 2, 6 when they or the normals are at 1, and 3 when there is only
    // the vertex. In the third case corners start at numbers 0, 2 and 4, so the normal of the last
    // is looked for at number 6, beyond the end, and reads 0: {4, 0, 5}.
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        const char* p;
        std::vector<CornerIndices> expected;
    } cases[] = {
        {"vertex, normal, texcoord at 0, 1, 2: stride 9", {{"VERTEX", 0}, {"NORMAL", 1}, {"TEXCOORD", 2}},
         "0 1 2 3 4 5 6 7 8", {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}},
        {"normal at 1: stride 6, texcoord repeats the position", {{"VERTEX", 0}, {"NORMAL", 1}},
         "0 0 1 1 2 2", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
        {"texcoord at 1, normal at 2: stride 6, not 9", {{"VERTEX", 0}, {"TEXCOORD", 1}, {"NORMAL", 2}},
         "0 1 2 3 4 5", {{0, 2, 1}, {2, 4, 3}, {4, 0, 5}}},
        {"vertex only: stride 3, every index from the position", {{"VERTEX", 0}},
         "2 1 0", {{2, 2, 2}, {1, 1, 1}, {0, 0, 0}}},
        {"the VERTEX offset is not used", {{"VERTEX", 1}, {"NORMAL", 1}},
         "5 6 7 8 9 10", {{5, 6, 5}, {7, 8, 7}, {9, 10, 9}}},
        {"missing numbers at the end read 0", {{"VERTEX", 0}, {"NORMAL", 1}},
         "3 4 5", {{3, 4, 3}, {5, 0, 5}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model = loadText(document(
            {kEffects, kMaterials, "  <library_geometries>\n" +
                                       geometry("g", floatArray("p", 9, "0 0 0 1 0 0 0 1 0") +
                                                         triangles("material=\"Red\"", 1, c.inputs, c.p)) +
                                       "  </library_geometries>\n"}));
        ASSERT_EQ(model.shapeCount(), 1);
        EXPECT_EQ(corners(*model.shapeAt(0)), c.expected);
        // Red is entry 1, right after the default material, and every corner of the element must
        // carry it, including those whose indices were missing.
        for (int i = 0; i < model.shapeAt(0)->cornerCount(); ++i) EXPECT_EQ(model.shapeAt(0)->corner(i).material, 1);
    }
}

TEST(ColladaLoader, StoresArraysInDocumentOrderWithNormalsScaled)
{
    SceneModel& model = loadText(document({kEffects, kMaterials, kGeometries}));
    ASSERT_EQ(model.shapeCount(), 1);
    const SceneShape& shape = *model.shapeAt(0);
    ASSERT_EQ(shape.vertexCount(), 3);
    EXPECT_EQ(shape.vertex(1), (std::array<float, 3>{100.0f, 0.0f, 0.0f}));
    ASSERT_EQ(shape.normalCount(), 1);
    // Normals are stored at a hundredth of their length in the document, so "0 0 1" becomes 0.01,
    // while positions and texture coordinates keep their values.
    EXPECT_EQ(shape.normal(0), (std::array<float, 3>{0.0f, 0.0f, 0.01f}));
    ASSERT_EQ(shape.texCoordCount(), 3);
    EXPECT_EQ(shape.texCoord(2), (std::array<double, 2>{0.0, 1.0}));
}

TEST(ColladaLoader, MakesMaterialsFromEffects)
{
    // With the '#' in front the reference has 256 characters, one more than is kept. The entry
    // ends up with the '#' and 254 letters, and the material "Long", which refers to the full id,
    // must still find it.
    const std::string longId(255, 'e');
    SceneModel& model = loadText(document(
        {"  <library_effects>\n" + effect("plain-fx", "            <specular>\n            </specular>\n") +
             effect("blue-fx", colorDiffuse("0 0 1")) + effect("my-wood-sampler-fx", "") + effect(longId, colorDiffuse("0 1 0 1")) +
             "  </library_effects>\n",
         "  <library_materials>\n" + material("Plain", "plain-fx") + material("Blue", "blue-fx") +
             material("Long", longId) + "    <material id=\"unnamed\">\n      <instance_effect url=\"#blue-fx\"/>\n"
             "    </material>\n  </library_materials>\n",
         "  <library_geometries>\n" +
             geometry("g", floatArray("p", 9, "0 0 0 1 0 0 0 1 0") +
                               triangles("material=\"Plain\"", 1, {{"VERTEX", 0}}, "0 1 2") +
                               triangles("material=\"Long\"", 1, {{"VERTEX", 0}}, "0 1 2")) +
             "  </library_geometries>\n"}));
    // An effect without diffuse: a grey entry under the bare id, which no
    // material reaches, so its triangles use entry 0.
    EXPECT_EQ(describeModel(model).substr(0, describeModel(model).find("S ")),
              "M |default|0.7 0.7 0.7|\n"
              "M |plain-fx|0.5 0.5 0.5|\n"
              "M |#blue-fx|0 0 1|\n"
              "M |my-wood-sampler-fx|0.5 0.5 0.5|\n"
              "M Long|#" + longId.substr(0, 254) + "|0 1 0|\n");
    // The digit in front is the level, and the entries stand in the order in which they were
    // recorded, effects before geometry. The last one comes from the shape having positions only:
    // its corners use the position index for the normal too, and there is no normal to point at.
    // Six such corners give one entry.
    EXPECT_EQ(errorEntries(), (std::vector<std::string>{
                                  "3 Textures are unsupported. Default material used. plain-fx",
                                  "3 Textures are unsupported. Default material used. my-wood-sampler-fx",
                                  "2 Material allocation problem, first material used. Plain",
                                  "2 Index out of range g"}));
    const SceneShape& shape = *model.shapeAt(0);
    ASSERT_EQ(shape.cornerCount(), 6);
    // "Plain" could not be matched to its effect, so its triangle falls back to the default
    // material instead of being dropped.
    EXPECT_EQ(shape.corner(0).material, 0);
    // Corner 3 is the first of the second triangles element. "Long" is entry 4 because the default
    // is 0 and the four effects follow in the order of the document.
    EXPECT_EQ(shape.corner(3).material, 4);
    // "Blue" comes first: the nameless material after it renames the entry to "".
    EXPECT_EQ(model.materialAt(2).name, "");
}

TEST(ColladaLoader, CutsTextureSamplerNames)
{
    // The expected names fit a cut at the last '-': "my-wood-sampler" keeps "my-wood",
    // "wood-sampler-2" loses only its "-2", and a name without a '-' stays whole. An empty
    // attribute stays empty and must not be mistaken for a missing picture, which the colours
    // below tell apart.
    struct Case {
        const char* attribute;
        const char* textureName;
    } cases[] = {{"wood-sampler", "wood"}, {"my-wood-sampler", "my-wood"}, {"wood-sampler-2", "wood-sampler"},
                 {"wood", "wood"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        SceneModel& model = loadText(document(
            {"  <library_effects>\n" +
             effect("fx", "            <diffuse>\n              <texture texture=\"" + std::string(c.attribute) +
                              "\" texcoord=\"UV\"/>\n            </diffuse>\n") +
             "  </library_effects>\n"}));
        // The default material and one made from the effect alone. The document has no library of
        // materials, so an effect does not need a material to get its entry.
        ASSERT_EQ(model.materialCount(), 2);
        EXPECT_EQ(model.materialAt(1).textureName, c.textureName);
        EXPECT_EQ(model.materialAt(1).texture, SceneMaterial::kNoTexture);  // no such image
        // A texture that cannot be had shows grey; no texture name, white.
        EXPECT_EQ(model.materialAt(1).red, std::string(c.textureName).empty() ? 1.0f : 0.5f);
    }
}

TEST(ColladaLoader, BindsInstancesToLibraryNodes)
{
    // A cycle is reported, not taken apart: the placeholder that closes it stays bound to its
    // node, as the arrows in the expected texts show. Reaching the same loop from two places gives
    // a single entry. In the last case the walk goes from a to b and back to a, so the entry names
    // a.
    struct Case {
        const char* name;
        std::string root;
        std::string library;
        const char* expected;  // root and library lines of describeModel
        std::vector<std::string> errors;
    } cases[] = {
        {"bound and missing",
         "        <instance_node url=\"#wheel\"/>\n        <instance_node url=\"#ghost\"/>\n",
         "    <node id=\"wheel\">\n      <instance_geometry url=\"#tri\"/>\n    </node>\n",
         "L wheel[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,] s:tri\n"
         "R root[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,] (wheel*->wheel[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,]) "
         "(ghost*[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,])\n",
         {"2 Base node not found ghost"}},
        {"a library node containing itself, reached twice",
         "        <instance_node url=\"#loop\"/>\n        <instance_node url=\"#loop\"/>\n",
         "    <node id=\"loop\">\n      <node id=\"inner\">\n        <instance_node url=\"#loop\"/>\n"
         "      </node>\n    </node>\n",
         "L loop[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,] (inner[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,] "
         "(loop*->loop[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,]))\n"
         "R root[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,] (loop*->loop[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,]) "
         "(loop*->loop[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,])\n",
         {"2 Instance cycle found loop"}},
        {"two library nodes through each other",
         "        <instance_node url=\"#a\"/>\n",
         "    <node id=\"a\">\n      <instance_node url=\"#b\"/>\n    </node>\n"
         "    <node id=\"b\">\n      <instance_node url=\"a\"/>\n    </node>\n",
         "L a[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,] (b*->b[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,])\n"
         "L b[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,] (a*->a[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,])\n"
         "R root[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,] (a*->a[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,])\n",
         {"2 Instance cycle found a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = describeModel(loadText(sceneWithRoot(c.root, c.library)));
        // Drops the materials and shapes in front of the library nodes. The total at the end is
        // cut off in the next line, which leaves just the node lines.
        text = text.substr(text.find("L "));
        EXPECT_EQ(text.substr(0, text.find("T ")), c.expected);
        EXPECT_EQ(errorEntries(), c.errors);
    }
}

// Library nodes n1..n<levels>, each holding two instances of the one below;
// n1 holds the triangle (or nothing). The root instances the top one.
std::string doublingLibrary(int levels, bool withShape)
{
    // The lowest node comes first and the only thing it can hold is the triangle, so the count of
    // triangles drawn is that of the placements of n1: 2 to the power of levels - 1, or 512 for
    // ten levels.
    std::string library = "    <node id=\"n1\">\n" +
                           std::string(withShape ? "      <instance_geometry url=\"#tri\"/>\n" : "") +
                           "    </node>\n";
    // Each level doubles what is below it, so a document that grows by four lines a level asks for
    // twice the work. Ten levels are 1 + 2 + 4 + ... + 512 = 1023 nodes, and forty would be about
    // a million million.
    for (int i = 2; i <= levels; ++i) {
        const std::string below = "      <instance_node url=\"#n" + std::to_string(i - 1) + "\"/>\n";
        library += "    <node id=\"n" + std::to_string(i) + "\">\n" + below + below + "    </node>\n";
    }
    return library;
}

TEST(ColladaLoader, NestedInstancingIsBoundOnceAndItsExpansionCapped)
{
    // The forty levels hold no shape at all, so counting triangles alone would not stop them: the
    // walk over empty nodes must be limited as well. Eighteen levels place n1 131072 times, each
    // time with its one triangle.
    const struct {
        const char* name;
        int levels;
        bool withShape;
        const char* cutAt;  // null: no limit reached
    } cases[] = {
        {"ten levels, 1023 nodes drawn", 10, true, nullptr},
        {"forty empty levels", 40, false, "n2"},
        {"eighteen levels over one triangle", 18, true, "n1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            sceneWithRoot("        <instance_node url=\"#n" + std::to_string(c.levels) + "\"/>\n",
                          doublingLibrary(c.levels, c.withShape));
        // Bounded in a child first: without the bound a fault here never
        // ends. Framing and the census walk the same expansion as drawing.
        const test::BoundedRun run = test::runBounded(
            [&] {
                // Written and loaded inside the bounded run, so that reading, framing and counting
                // all fall under its limits. The code returned tells the failures apart: 1 for a
                // refused document, 2 for more triangles drawn than the budget allows.
                test::writeFile("nested.dae", text);
                Renderer& renderer = test::engine();
                if (!renderer.loadColladaDocument("nested.dae")) return 1;
                renderer.frameLoadedModels(1.0);
                return renderer.sceneModel()->drawnTriangles() <= renderer.sceneModel()->instanceBudget() ? 0 : 2;
            },
            std::size_t(256) << 20, 60);
        // These two must stop the test. Going on would repeat the same load in this process, where
        // neither time nor memory is bounded.
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.code, 0);

        // Loaded a second time because the model of the bounded run stays in the child process and
        // cannot be looked at from here.
        SceneModel& model = loadText(text, "nested.dae");
        const std::vector<std::string> errors = errorEntries();
        if (c.cutAt)
            EXPECT_EQ(errors, (std::vector<std::string>{std::string("2 Instance limit reached ") + c.cutAt}));
        else
            EXPECT_TRUE(errors.empty());
        // The budget is at its lowest value for all three documents, also for those that reach the
        // limit: asking for more instances does not raise it.
        EXPECT_EQ(model.instanceBudget(), SceneModel::kMinInstanceBudget);
        // Every placeholder of every level is bound to the node below.
        for (int i = 2; i <= c.levels; ++i) {
            // Starts at 2 because n1 places no other node. The limit cuts what is drawn and not
            // what is bound, so even with forty levels both placeholders of each node must have
            // their target.
            const SceneNode* node = libraryNode(model, "n" + std::to_string(i));
            ASSERT_NE(node, nullptr);
            for (int k = 0; k < 2; ++k) {
                ASSERT_NE(node->childAt(k)->instanceTarget(), nullptr);
                EXPECT_EQ(node->childAt(k)->instanceTarget()->name(), "n" + std::to_string(i - 1));
            }
        }
    }
}

TEST(ColladaLoader, InstancesSpendTheirTrianglesOnTheBudget)
{
    // One 5000-triangle shape, placed 200 times in a library node that the
    // scene places 40 times in each of 40 nodes: 1.6 billion triangles asked
    // for by a document of a few hundred lines. The library node alone is
    // beyond the budget: drawing ends inside it, with the entries that fit.
    // The triangles are slivers, so that what they cover costs little.
    constexpr int kTriangles = 5000;
    // Nine indices for each triangle, three for each corner in the order position, normal, texture
    // coordinate. The same three corners are repeated, so the 5000 triangles need only nine
    // numbers of positions.
    std::string corners;
    for (int i = 0; i < kTriangles; ++i) corners += "0 0 0 1 0 1 2 0 2 ";
    const std::string wide = geometry(
        "wide", floatArray("wide-pos", 9, "0 0 0 100 0 0 0 0.01 0") + floatArray("wide-nor", 3, "0 0 1") +
                    floatArray("wide-uv", 6, "0 0 1 0 0 1") +
                    triangles("material=\"Red\"", kTriangles, {{"VERTEX", 0}, {"NORMAL", 1}, {"TEXCOORD", 2}},
                              corners));
    // The 200 placements of 5000 triangles make a million for a single "many". Forty of them in
    // "more" and forty of those in the root give the 1.6 billion.
    std::string library = "    <node id=\"many\">\n";
    for (int i = 0; i < 200; ++i) library += "      <instance_geometry url=\"#wide\"/>\n";
    library += "    </node>\n    <node id=\"more\">\n";
    for (int i = 0; i < 40; ++i) library += "      <instance_node url=\"#many\"/>\n";
    library += "    </node>\n";
    std::string root;
    for (int i = 0; i < 40; ++i) root += "        <instance_node url=\"#more\"/>\n";
    // Put together by hand because sceneWithRoot() would bring the one-triangle geometry library
    // and not the wide shape.
    const std::string text =
        document({kEffects, kMaterials, "  <library_geometries>\n" + wide + "  </library_geometries>\n",
                  "  <library_nodes>\n" + library + "  </library_nodes>\n",
                  "  <library_visual_scenes>\n    <visual_scene id=\"s\">\n      <node id=\"root\">\n" + root +
                      "      </node>\n    </visual_scene>\n  </library_visual_scenes>\n"});
    SceneModel& model = loadText(text, "wide.dae");
    EXPECT_EQ(errorEntries(), (std::vector<std::string>{"2 Instance limit reached many"}));
    EXPECT_EQ(model.instanceBudget(), SceneModel::kMinInstanceBudget);
    const std::int64_t drawn = model.drawnTriangles();
    EXPECT_LE(drawn, model.instanceBudget());
    // The upper limit alone would also hold if nothing were drawn. At least half of the budget has
    // to be used, which shows that drawing stops at the limit and not long before it.
    EXPECT_GE(drawn, model.instanceBudget() / 2);
    EXPECT_EQ(drawn % kTriangles, 0);  // whole shapes only

    // The bounds end where drawing ends; all instances share one place.
    const BoundingBox box = test::engine().loadedBounds();
    ASSERT_FALSE(box.empty);
    EXPECT_NEAR(box.max[0] - box.min[0], 1.0, 1e-6);  // 100 units under the base scale
}

TEST(ColladaLoader, ProgressRunsOnceOverEveryPassFromTheFirst)
{
    // A few megabytes, so that each pass reports more than once.
    std::string text = document({kEffects, kMaterials, kGeometries, kScenes});
    // The padding is a comment of 3 MiB just before the root's end tag, so the document stays
    // well-formed and its model stays the same while each pass has a long way to go.
    text.insert(text.rfind("</COLLADA>"), "<!-- " + std::string(3 << 20, ' ') + " -->\n");
    std::vector<std::uint64_t> done;
    std::uint64_t total = 0;
    // The handler writes to variables of this test by reference, so it has to be taken off again
    // before they go out of scope. That happens right after the load.
    platform::setProgressHandler([&](std::uint64_t d, std::uint64_t t) {
        done.push_back(d);
        total = t;
    });
    loadText(text, "progress.dae");
    platform::setProgressHandler(nullptr);
    // A load reads the document eight times, so 16 reports are two for each pass on average.
    ASSERT_GE(done.size(), 16u);
    // The total stands for all eight passes together, so one eighth of it is a pass and a
    // sixteenth is half a pass. The first report must come in the first half of the first pass.
    EXPECT_LT(done.front(), total / 16);  // within the first pass
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    // The last pass ends at the total, not one pass beyond it.
    EXPECT_GT(done.back(), total / 8 * 7);
    // Finds the first report that belongs to the eighth pass. It must lie below the total, or
    // progress would reach the end as soon as that pass began.
    const auto lastPassStart = std::find_if(done.begin(), done.end(), [&](std::uint64_t d) { return d >= total / 8 * 7; });
    EXPECT_LT(*lastPassStart, total);
}

TEST(ColladaLoader, AbsurdCountsCostOnlyWhatIsRead)
{
    // Counts of two billion in a document of a few lines: the shape keeps
    // what the document really holds, and the load needs little memory.
    const std::string text = document(
        {kEffects, kMaterials,
         "  <library_geometries>\n" +
             geometry("g", floatArray("p", 2000000000, "0 0 0 1 0 0 0 1 0") + floatArray("n", 2000000000, "0 0 1") +
                               floatArray("t", 2000000000, "0 0") +
                               triangles("material=\"Red\"", 2000000000, {{"VERTEX", 0}}, "0 1 2")) +
             "  </library_geometries>\n"});
    const test::BoundedRun run = test::runBounded(
        [&] {
            // The file is written by the bounded run itself, and the text is only captured, so the
            // growth measured is that of the load and of a document of a few lines.
            test::writeFile("absurd.dae", text);
            return test::engine().loadColladaDocument("absurd.dae") ? 0 : 1;
        },
        std::size_t(256) << 20, 60);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
    // In kilobytes, so the limit is 128 MiB. Making room for the announced counts would take 8 GB
    // for two billion floats of one array alone.
    EXPECT_LT(run.peakGrowthKb, 128 * 1024);

    SceneModel& model = loadText(text, "absurd.dae");
    ASSERT_EQ(model.shapeCount(), 1);
    // Three corners are what p really holds, whatever the count of the element announces.
    EXPECT_EQ(model.shapeAt(0)->cornerCount(), 3);
}

TEST(ColladaLoader, LibraryNodeReachedAgainRecordsItsEntriesAgain)
{
    // "part" holds a missing instance and is reached three times, once
    // through a library node that is itself reached twice: its entry is
    // recorded each time, as binding it on every path would.
    const std::string library =
        "    <node id=\"part\">\n      <instance_node url=\"#ghost\"/>\n    </node>\n"
        "    <node id=\"pair\">\n      <instance_node url=\"#part\"/>\n    </node>\n";
    // "part" is reached once directly and once through each of the two places of "pair", which
    // makes the three equal entries expected below.
    loadText(sceneWithRoot("        <instance_node url=\"#part\"/>\n        <instance_node url=\"#pair\"/>\n"
                           "        <instance_node url=\"#pair\"/>\n",
                           library));
    EXPECT_EQ(errorEntries(), (std::vector<std::string>(3, "2 Base node not found ghost")));
}

TEST(ColladaLoader, ReadsMatricesInBothLayouts)
{
    // Printed column by column, while the document counts upwards along the rows. 1, 5, 9, 13 is
    // therefore the first column of the matrix in the file.
    const char* expected = "[1,5,9,13,2,6,10,14,3,7,11,15,4,8,12,16,]";
    // A row is filled from its own line: numbers missing at its end read 0, a fifth number such as
    // the 99 is dropped, and neither moves the rows that follow. Rows that are missing altogether
    // are 0 as well, including the 1 one might expect in the last corner.
    struct Case {
        const char* name;
        std::string matrix;
        const char* transform;
    } cases[] = {
        {"four rows", "        <matrix>\n 1 2 3 4\n 5 6 7 8\n  9 10 11 12\n 13 14 15 16\n        </matrix>\n", expected},
        {"on its own tag line", "        <matrix sid=\"t\">1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16</matrix>\n", expected},
        {"short rows read 0", "        <matrix>\n 1 2\n 5 6 7 8 99\n 9 10 11 12\n 13 14 15 16\n        </matrix>\n",
         "[1,5,9,13,2,6,10,14,0,7,11,15,0,8,12,16,]"},
        {"a short matrix ends at its closing tag",
         "        <matrix>\n 1 2 3 4\n 5 6 7 8\n        </matrix>\n",
         "[1,5,0,0,2,6,0,0,3,7,0,0,4,8,0,0,]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sibling after the matrix shows that its node was read on.
        std::string text = describeModel(loadText(sceneWithRoot(c.matrix + "        <node id=\"after\">\n        </node>\n")));
        // Skips past the name of the root node, so that the text begins with the bracket of its
        // transform.
        text = text.substr(text.find("R root") + 6);
        EXPECT_EQ(text.substr(0, text.find(']') + 1), c.transform);
        EXPECT_NE(text.find("(after["), std::string::npos);
    }
}

TEST(ColladaLoader, RecordsIndicesOutOfRangePerShape)
{
    // An index counts only where something would be read with it. In the last case the texture
    // coordinate 5 lies beyond the single pair stored, but Red has no texture, so there is no
    // entry. Without a normal input the position index stands in for the normal, so a shape with
    // no normals at all is recorded.
    struct Case {
        const char* name;
        std::string geometryBody;
        bool recorded;
    } cases[] = {
        {"all in range", floatArray("p", 9, "0 0 0 1 0 0 0 1 0") + floatArray("n", 3, "0 0 1") +
                             triangles("material=\"Red\"", 1, {{"VERTEX", 0}, {"NORMAL", 1}}, "0 0 1 0 2 0"),
         false},
        {"position beyond the array", floatArray("p", 9, "0 0 0 1 0 0 0 1 0") + floatArray("n", 3, "0 0 1") +
                                          triangles("material=\"Red\"", 1, {{"VERTEX", 0}, {"NORMAL", 1}}, "0 0 1 0 3 0"),
         true},
        {"negative position", floatArray("p", 9, "0 0 0 1 0 0 0 1 0") + floatArray("n", 3, "0 0 1") +
                                  triangles("material=\"Red\"", 1, {{"VERTEX", 0}, {"NORMAL", 1}}, "0 0 -1 0 2 0"),
         true},
        {"no normal array", floatArray("p", 9, "0 0 0 1 0 0 0 1 0") +
                                triangles("material=\"Red\"", 1, {{"VERTEX", 0}}, "0 1 2"),
         true},
        {"texcoord beyond the array under a colour material",
         floatArray("p", 9, "0 0 0 1 0 0 0 1 0") + floatArray("n", 9, "0 0 1 0 0 1 0 0 1") + floatArray("t", 2, "0 0") +
             triangles("material=\"Red\"", 1, {{"VERTEX", 0}, {"NORMAL", 0}, {"TEXCOORD", 1}}, "0 0 1 5 2 0"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadText(document({kEffects, kMaterials,
                           "  <library_geometries>\n" + geometry("g", c.geometryBody) + "  </library_geometries>\n"}));
        // One entry is expected for the shape, named after its geometry. The comparison is of the
        // whole list, so an entry of another kind would fail it too.
        EXPECT_EQ(errorEntries(), c.recorded ? std::vector<std::string>{"2 Index out of range g"} : std::vector<std::string>{});
    }
}

TEST(ColladaLoader, WritesTheErrorsReportToTheLog)
{
    // Set up before the load, so that the box shown at its end is recorded here and can be looked
    // at below.
    test::MessageRecorder messages;
    // One document with several problems at once: an effect without diffuse, a material name that
    // does not exist, triangles without material, triangles without p and an instance of a missing
    // node. kMaterials also has Wood, whose effect is not in this document, and that leaves no
    // entry.
    const std::string text = document(
        {"  <library_effects>\n" + effect("red-fx", colorDiffuse("1 0 0")) + effect("bare-fx", "") + "  </library_effects>\n",
         kMaterials,
         "  <library_geometries>\n" +
             geometry("g", floatArray("g-pos", 9, "0 0 0 1 0 0 0 1 0") + floatArray("g-nor", 3, "0 0 1") +
                               triangles("material=\"Nope\"", 1, {{"VERTEX", 0}, {"NORMAL", 1}}, "0 0 1 0 2 0") +
                               triangles("", 1, {{"VERTEX", 0}, {"NORMAL", 1}}, "0 0 1 0 2 0") +
                               "        <triangles material=\"Red\" count=\"1\">\n        </triangles>\n") +
             "  </library_geometries>\n",
         "  <library_visual_scenes>\n    <visual_scene id=\"s\">\n      <node id=\"top\">\n"
         "        <instance_node url=\"#ghost\"/>\n      </node>\n    </visual_scene>\n  </library_visual_scenes>\n"});
    loadText(text, "report.dae");
    // Entries may still wait in memory, so they have to be written out before the file is read.
    Viewer::instance().log().flush();
    const std::string log = test::readFile("viewer_log.txt");
    const std::string headline = "\n \n\nLoading collada file: report.dae";
    // The log goes on from load to load, and earlier ones may be in the same file, so the search
    // runs from the end to find the latest report.
    const std::size_t at = log.rfind(headline);
    ASSERT_NE(at, std::string::npos);
    // Compares everything from the headline to the end of the file. The report is sorted by level:
    // "bare-fx" is met first, with the effects, but is listed last because its level is 3.
    // Triangles without a material have no name to give, so their entry carries the id of the last
    // array in front of them.
    EXPECT_EQ(log.substr(at),
              headline +
                  "\n\n///// Errors report /////\n"
                  "\n\n   Errors level 1"
                  "\n\n   Errors level 2"
                  "\n      Material allocation problem, first material used. Nope"
                  "\n      Triangles with no material g-nor-array"
                  "\n      Triangles <p> not found Red"
                  "\n      Base node not found ghost"
                  "\n\n   Errors level 3"
                  "\n      Textures are unsupported. Default material used. bare-fx"
                  "\n\n   Errors level > 3");
    // The user sees the summary.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Warning");
    EXPECT_EQ(messages.messages()[0].text, Viewer::instance().log().summary());
    EXPECT_EQ(messages.messages()[0].text,
              "Errors reported during loading, see log.\n  4 errors level 2\n  1 errors level 3");
}

TEST(ColladaLoader, RefusesLongPathsAndMissingFiles)
{
    test::MessageRecorder messages;
    Renderer& renderer = test::engine();
    loadText(document({kEffects, kMaterials, kGeometries, kNodes, kScenes}));
    ASSERT_TRUE(renderer.colladaLoaded());
    // The triangle counts once, although the scene places it twice.
    EXPECT_EQ(renderer.triangleCount(), 1);
    EXPECT_TRUE(messages.messages().empty());  // a clean load shows nothing
    const LoadOutcome clean = renderer.openDocument("doc.dae");
    EXPECT_TRUE(clean.isLoaded());
    EXPECT_EQ(clean.reason, "");
    EXPECT_EQ(clean.triangles, 1);
    EXPECT_FALSE(clean.boxShown);

    // 255 characters load (the file need not exist for the length rule).
    const std::string dir = "./";
    // The length is that of the whole path: 2 for "./", 249 letters and 4 for the ending make 255.
    // The name without the directory is then 253 characters, which common file systems still
    // accept, so that the file can really be written.
    const std::string path255 = dir + std::string(255 - dir.size() - 4, 'a') + ".dae";
    const std::string path256 = dir + std::string(256 - dir.size() - 4, 'a') + ".dae";
    test::writeFile(path255, document({kEffects, kMaterials, kGeometries, kNodes, kScenes}));
    EXPECT_TRUE(renderer.loadColladaDocument(path255));
    EXPECT_EQ(renderer.sceneModel()->rootNodeCount(), 1);

    // A name too long ends the document on screen, as the start of every
    // load did; a missing file leaves it, as an unreadable one does.
    struct Case {
        const char* name;
        std::string path;
        const char* message;
        const char* reason;
        bool previousStays;
    } cases[] = {{"256 characters", path256, "File name max length exceeded !",
                  "the file name is longer than 255 characters", false},
                 {"missing file", "no/such.dae", "Cannot open collada file!", "the file cannot be opened", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded anew for each case, since a name that is too long takes the document off the
        // screen and the next case needs one there again.
        loadText(document({kEffects, kMaterials, kGeometries, kNodes, kScenes}));
        messages.clear();
        // Moves the zoom away from the 1.0 of a fresh load, to 10.0. That makes it visible whether
        // the refused document left the view alone or reset it.
        renderer.zoomIn();
        const LoadOutcome outcome = renderer.openDocument(c.path);
        EXPECT_FALSE(outcome.isLoaded());
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_TRUE(outcome.boxShown);
        EXPECT_EQ(renderer.colladaLoaded(), c.previousStays);
        EXPECT_EQ(renderer.sceneModel()->rootNodeCount(), c.previousStays ? 1 : 0);
        EXPECT_EQ(renderer.sceneModel()->shapeCount(), c.previousStays ? 1 : 0);
        EXPECT_EQ(renderer.zoom(), c.previousStays ? 10.0 : 1.0);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].text, c.message);
        EXPECT_EQ(messages.messages()[0].caption, "Error");
        // The box must belong to whatever window has the focus, which is part of what is checked
        // for both refusals.
        EXPECT_EQ(messages.messages()[0].owner, platform::MessageOwner::Focus);
    }
    Viewer::instance().log().flush();
    const std::string log = test::readFile("viewer_log.txt");
    // The missing file is the last case, so its report must be the end of the log. It says that
    // there are no errors, because this failure is told in a box and in the outcome and not as an
    // entry. A case added after it would change this end.
    const std::string tail = "\n \n\nLoading collada file: no/such.dae\n\nNo errors reported\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    // The last case leaves the zoom at 10 on the renderer the tests share, so it is put back for
    // the ones that follow.
    renderer.resetZoom();
}

// A file that is no readable document is refused with the reason, in the
// box, the errors report and its outcome; the document on screen stays
// as it was, with its zoom and brightness. One that is merely without
// triangles loads.
TEST(ColladaLoader, RefusesUnreadableDocumentsAndKeepsTheOneOnScreen)
{
    test::MessageRecorder messages;
    Renderer& renderer = test::engine();
    const std::string good = document({kEffects, kMaterials, kGeometries, kNodes, kScenes});
    // Cut inside the first array's numbers: the file ends on the array's line.
    const std::string cut = good.substr(0, good.find("</float_array>") - 4);
    const std::string cutLine = std::to_string(std::count(cut.begin(), cut.end(), '\n') + 1);
    // The column is the one just after the last character: for "ab" and "cd" on two lines it is 5
    // - 2 = 3. The line is the count of line breaks plus one.
    const std::string cutColumn = std::to_string(cut.size() - cut.rfind('\n'));
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"a text file", "Meeting notes\nbring the models\n",
         "not an XML document (line 1, column 1): it begins with text, not with a tag"},
        {"an empty file", "", "the file is empty"},
        {"random bytes", std::string("\x8b\x1f\xf3\x02\x9c<\x00\xe1", 8),
         "not a text file (byte 2): it holds the control byte 0x1F"},
        {"cut short", cut,
         "cut short (line " + cutLine + ", column " + cutColumn + "): the end tags of <float_array> (line " + cutLine +
             ") and of the 5 elements around it are missing"},
        {"ends the wrong element", document({"  <library_nodes>\n    <node id=\"a\">\n  </library_nodes>\n"}),
         "not well-formed XML (line 5, column 3): the end tag </library_nodes> where <node> (line 4) should end"},
        {"another root", "<?xml version=\"1.0\"?>\n<svg width=\"10\">\n</svg>\n",
         "not a COLLADA document (line 2, column 1): its root element is <svg>, not <COLLADA>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good load at the start of each round also resets zoom and brightness. Without it the
        // steps below would add up and the values checked at the end would hold for the first case
        // only.
        loadText(good);
        renderer.zoomIn();
        renderer.brighten();
        // Taken before the refused load, to show afterwards that the model itself and not just its
        // triangle count is unchanged.
        const std::string before = describeModel(*renderer.sceneModel());
        messages.clear();
        const std::string path = test::writeFile("unreadable.dae", c.text);
        const LoadOutcome outcome = renderer.openDocument(path);
        EXPECT_EQ(outcome.kind, LoadOutcome::Kind::Refused);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_TRUE(outcome.boxShown);
        EXPECT_EQ(outcome.logEntries, 1);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].caption, "Error");
        EXPECT_EQ(messages.messages()[0].text,
                  "Errors reported during loading, see log.\n  1 errors level 2\n\n" + path + " cannot be read:\n" +
                      c.reason);
        // The entry in the log has the path after the reason, whereas the box above names the path
        // first. The level 2 in front is what the box counts in its summary.
        EXPECT_EQ(errorEntries(), std::vector<std::string>{"2 " + c.reason + " " + path});
        EXPECT_TRUE(renderer.colladaLoaded());
        EXPECT_EQ(describeModel(*renderer.sceneModel()), before);
        EXPECT_EQ(renderer.triangleCount(), 1);
        EXPECT_EQ(renderer.zoom(), 10.0);
        EXPECT_DOUBLE_EQ(renderer.normalScale(), 1.3);
    }
    // Well-formed, COLLADA, no triangles: it loads, with its entry.
    messages.clear();
    // An empty root element is a valid document, so unlike those above it replaces the one on
    // screen and resets zoom and brightness. The lack of triangles is a warning and not a refusal.
    const LoadOutcome bare = renderer.openDocument(test::writeFile("bare.dae", document({})));
    EXPECT_TRUE(bare.isLoaded());
    EXPECT_EQ(bare.reason, "");
    EXPECT_EQ(bare.logEntries, 1);
    EXPECT_TRUE(bare.boxShown);
    EXPECT_EQ(renderer.zoom(), 1.0);
    EXPECT_EQ(renderer.normalScale(), 1.0);
    EXPECT_EQ(renderer.sceneModel()->totalTriangles(), 0);
    EXPECT_EQ(errorEntries(), std::vector<std::string>{"2 No triangles found bare.dae"});
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Warning");
    EXPECT_EQ(messages.messages()[0].text, "Errors reported during loading, see log.\n  1 errors level 2");
}

namespace {

// Loads every prefix of a document of one triangle, each from the file
// named, with the document check off and then on. Off, each prefix loads,
// with at most the triangle. On, a prefix that ends before the root's end
// tag is refused as empty, holding no element or cut short, and what the
// load without the check read stays.
void expectEveryPrefixRead(const std::string& doc, const std::string& name)
{
    // Receives the boxes of all the refused prefixes, one for nearly each length of the document,
    // so none of them is really shown.
    test::MessageRecorder messages;
    Renderer& renderer = test::engine();
    ColladaLoader& loader = *renderer.colladaLoader();
    const std::string file = scratchFile(name);
    // The place just after the root's end tag. Everything shorter must be refused with the check
    // on, and anything from here on is a whole document, whatever follows the tag.
    const std::size_t rootEnd = doc.find("</COLLADA>") + std::string("</COLLADA>").size();
    for (std::size_t n = 0; n < doc.size(); ++n) {
        SCOPED_TRACE(n);
        test::writeFile(file, doc.substr(0, n));
        // Off, so that the passes of the loader themselves run over the broken text, which the
        // check would otherwise refuse beforehand. It is switched on again at once because the
        // loader is shared with the other tests.
        loader.setDocumentCheck(false);
        ASSERT_TRUE(renderer.loadColladaDocument(file));
        loader.setDocumentCheck(true);
        // Kept to compare the pointer after the refused load: the same model must still be there,
        // not an equal one read again.
        const SceneModel* read = renderer.sceneModel();
        const int triangles = read->totalTriangles();
        EXPECT_LE(triangles, 1);
        const bool whole = n >= rootEnd;
        const LoadOutcome outcome = renderer.openDocument(file);
        ASSERT_EQ(outcome.isLoaded(), whole);
        // A whole prefix has loaded and taken the place of the model looked at above, so the
        // comparisons with it below hold for refused ones only.
        if (whole) continue;
        const std::string& reason = outcome.reason;
        // Length 0 is empty, a prefix with nothing but the XML declaration holds no element, and
        // after that something is open that the file does not end.
        EXPECT_TRUE(reason == "the file is empty" || reason == "not a COLLADA document: it holds no element" ||
                    reason.rfind("cut short (line ", 0) == 0)
            << reason;
        EXPECT_EQ(renderer.sceneModel(), read);
        EXPECT_EQ(read->totalTriangles(), triangles);
    }
    // The loop stops one character short of the full text, so the complete document is loaded
    // here, to show that it does hold the one triangle the prefixes were allowed.
    ASSERT_TRUE(renderer.loadColladaDocument(test::writeFile(file, doc)));
    EXPECT_NE(describeModel(*renderer.sceneModel()).find("T 1"), std::string::npos);
    std::remove(file.c_str());
}

}  // namespace

// Every prefix of a complete document, each loaded from a file of its own:
// under the sanitizers any read beyond a line or an array shows.
TEST(ColladaLoader, ReadsEveryPrefixOfADocument)
{
    expectEveryPrefixRead(document({kImages, kEffects, kMaterials, kGeometries, kNodes, kScenes}), "prefix.dae");
}

namespace {

// A document with every kind of element the loader reads, and a few of the
// problems it reports.
std::string layoutDocument()
{
    // Has two libraries of scenes, two geometries and two kinds of material. The missing node, the
    // triangles without material and the effect without diffuse are in it so that the layouts are
    // compared by their error reports as well as by their models.
    return document(
        {kImages,
         "  <library_effects>\n" + effect("red-fx", colorDiffuse("1 0 0 1")) +
             effect("wood-fx", "            <diffuse>\n              <texture texture=\"wood-sampler\" texcoord=\"UV\"/>\n"
                               "            </diffuse>\n") +
             effect("bare-fx", "") + "  </library_effects>\n",
         kMaterials,
         "  <library_geometries>\n" + kTriangle +
             geometry("g", floatArray("g-pos", 12, "0 0 0 1 0 0 0 1 0 1 1 0") + floatArray("g-nor", 3, "0 0 1") +
                               triangles("material=\"Wood\"", 2, {{"VERTEX", 0}, {"NORMAL", 1}}, "0 0 1 0 2 0 1 0 3 0 2 0") +
                               triangles("", 1, {{"VERTEX", 0}}, "2 1 0")) +
             "  </library_geometries>\n",
         kNodes, kScenes,
         "  <library_visual_scenes>\n    <visual_scene id=\"t\">\n      <node id=\"top\">\n"
         "        <instance_node url=\"#ghost\"/>\n      </node>\n    </visual_scene>\n  </library_visual_scenes>\n"});
}

// The whole document on one line.
std::string oneLine(std::string text)
{
    // Each line break becomes one space, so the length stays the same and words on neighbouring
    // lines do not run together.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Every tag's attributes on lines of their own.
std::string attributesOverLines(const std::string& text)
{
    std::string out;
    char quote = 0;
    bool inTag = false;
    for (char c : text) {
        if (c == '<') inTag = true;
        else if (c == '>') inTag = false;
        // A space is turned into a line break only between attributes. Spaces inside quotes belong
        // to the value, and those outside tags are part of the text, where numbers are divided by
        // spaces and a change would alter what is read.
        if (inTag && !quote && c == ' ') {
            out += "\n\t  ";
            continue;
        }
        // The first quote opens a value and the next one closes it, which is what tells the spaces
        // in between from those that divide attributes.
        if (inTag && (c == '"' || c == '\'')) quote = quote ? 0 : c;
        out += c;
    }
    return out;
}

std::string toUtf16LittleEndian(const std::string& ascii)
{
    // Begins with the byte-order mark of the low-byte-first form, and each character follows as
    // its own byte and a zero. That is correct for ASCII only, which is all these documents
    // contain.
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The model, its corners, the error entries and the log written by loading
// the text from the file, read by a loader of its own with a log of its own.
std::string loadReport(const std::string& text, const std::string& file, bool layoutPass = true)
{
    // Declared before the loader, which is given a reference to it, so the log is still there when
    // the loader is destroyed.
    ErrorLog errors("report_log.txt");
    ColladaLoader loader(errors);
    // Has to be set before the load, since it decides how the lines of the file are read.
    loader.reader().setLayoutPass(layoutPass);
    test::writeFile(file, text);
    EXPECT_NE(loader.load(file), nullptr);
    const SceneModel& model = loader.model();
    std::ostringstream out;
    out << describeModel(model, loader);
    for (int i = 0; i < model.shapeCount(); ++i)
        for (const CornerIndices& c : corners(*model.shapeAt(i))) out << c;
    out << "\n";
    for (const std::string& entry : errorEntries(errors)) out << entry << "\n";
    errors.flush();
    const std::string log = test::readFile("report_log.txt");
    // The headline holds the name of the file, and it is part of the text returned. Two reports
    // can therefore be equal only if both were loaded under the same name.
    const std::string headline = "\n \n\nLoading collada file: " + file;
    const std::size_t at = log.rfind(headline);
    // An expectation and not an assertion, because GoogleTest's assertions return without a value
    // and this function returns a string. The last step therefore copes with a missing headline
    // itself.
    EXPECT_NE(at, std::string::npos);
    out << "LOG" << (at == std::string::npos ? "" : log.substr(at));
    return out.str();
}

}  // namespace

TEST(ColladaLoader, ReadsADocumentTheSameInAnyLayout)
{
    test::MessageRecorder messages;
    const std::string doc = layoutDocument();
    // The document with one element a line is the yardstick. The variants are written to the same
    // file name, so that their headlines in the log match too.
    const std::string expected = loadReport(doc, "layout.dae");
    // The document holds what the comparison is about.
    EXPECT_NE(expected.find("S tri 3/3 1/1 3/3 3/1"), std::string::npos);
    // These checks guard against a comparison that would pass with nothing in it: if all the
    // layouts read an empty model, their reports would be equal as well.
    EXPECT_NE(expected.find("R car[1,0,0,0,0,1,0,0,0,0,1,0,10,20,30,1,] s:tri (wheel*->wheel"), std::string::npos);
    EXPECT_NE(expected.find("Triangles with no material g-nor-array"), std::string::npos);
    EXPECT_NE(expected.find("Base node not found ghost"), std::string::npos);

    // Each variant changes only line breaks, white space within tags or the encoding. Two of them
    // combine changes, since the layout has to be undone after the encoding and across attributes
    // that were spread out.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"whole document on one line", oneLine(doc)},
        {"attributes spread over lines", attributesOverLines(doc)},
        {"attributes over lines, then all on one line", oneLine(attributesOverLines(doc))},
        {"with a UTF-8 byte-order mark", "\xEF\xBB\xBF" + doc},
        {"in UTF-16", toUtf16LittleEndian(doc)},
        {"in UTF-16, on one line", toUtf16LittleEndian(oneLine(doc))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadReport(c.text, "layout.dae"), expected);
    }
}

TEST(ColladaLoader, WritesTheSameLogWithAndWithoutTheLayoutPass)
{
    test::MessageRecorder messages;
    // One document with errors and one without, so that both a filled report and an empty one are
    // compared.
    for (const std::string& doc : {layoutDocument(), document({kImages, kEffects, kMaterials, kGeometries, kNodes, kScenes})}) {
        const std::string without = loadReport(doc, "same.dae", false);
        EXPECT_EQ(loadReport(doc, "same.dae", true), without);
    }
    // Without the pass, the document on one line reads nothing.
    EXPECT_NE(loadReport(oneLine(layoutDocument()), "same.dae", false).find("T 0\n"), std::string::npos);
}

TEST(ColladaLoader, ReadsEveryPrefixOfAOneLineDocument)
{
    // On one line the cut falls within the same long line for each length, so the layout pass, and
    // not just the reading of short lines, meets an end of file at every character.
    expectEveryPrefixRead(oneLine(document({kImages, kEffects, kMaterials, kGeometries, kNodes, kScenes})),
                           "oneline.dae");
}
