// Work and memory that grow with the document, on documents made to grow
// them faster: many inputs of one mesh, a polygons element of many lists,
// float arrays sharing one id, sources named under several semantics,
// shapes of many runs placed many times, and files of millions of lines
// alike. Costs are counted in the steps the code keeps count of, never in
// time; memory is bounded in a child process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bounded.h"
#include "TestSupport.h"
#include "collada/ColladaLoader.h"
#include "collada/MeshSources.h"
#include "collada/NumberTable.h"
#include "collada/PrimitiveReader.h"
#include "collada/XmlReader.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"
#include "scene/SceneWalk.h"

namespace {

using collada::Role;

std::string document(const std::string& geometries, const std::string& nodes = "", const std::string& library = "")
{
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n" +
           test::colladaLibrary("effects", "    <effect id=\"red-fx\">\n          <diffuse>\n"
                                           "            <color>1 0 0 1</color>\n          </diffuse>\n    </effect>\n"
                                           "    <effect id=\"blue-fx\">\n          <diffuse>\n"
                                           "            <color>0 0 1 1</color>\n          </diffuse>\n    </effect>\n") +
           test::colladaLibrary("materials", "    <material id=\"red\" name=\"red\">\n"
                                             "      <instance_effect url=\"#red-fx\"/>\n    </material>\n"
                                             "    <material id=\"blue\" name=\"blue\">\n"
                                             "      <instance_effect url=\"#blue-fx\"/>\n    </material>\n") +
           test::colladaLibrary("geometries", "    <geometry id=\"g\">\n      <mesh>\n" + geometries +
                                                  "      </mesh>\n    </geometry>\n") +
           test::colladaLibrary("visual_scenes", "    <visual_scene id=\"s\">\n      <node id=\"top\">\n" +
                                                     (nodes.empty() ? "        <instance_geometry url=\"#g\"/>\n" : nodes) +
                                                     "      </node>\n    </visual_scene>\n") +
           (library.empty() ? std::string() : test::colladaLibrary("nodes", library)) + "</COLLADA>\n";
}

// A source of the numbers, read `stride` at a time.
std::string source(const std::string& id, const std::string& arrayId, const std::string& numbers, int count,
                   int stride)
{
    return "        <source id=\"" + id + "\">\n          <float_array id=\"" + arrayId + "\" count=\"" +
           std::to_string(count * stride) + "\">" + numbers + "</float_array>\n          <technique_common>\n"
           "            <accessor source=\"#" + arrayId + "\" count=\"" + std::to_string(count) + "\" stride=\"" +
           std::to_string(stride) + "\"/>\n          </technique_common>\n        </source>\n";
}

SceneModel* loadText(const std::string& text, const std::string& file = "linear.dae")
{
    Renderer& renderer = test::engine();
    renderer.setTextureDirectory(".");
    return renderer.loadColladaDocument(test::writeFile(file, text)) ? renderer.sceneModel() : nullptr;
}

// The steps of planning a mesh of n sources, all in one "vertices" element
// that n VERTEX inputs name, and of its role indices.
std::int64_t planWork(int n)
{
    collada::MeshSources mesh;
    const char* semantics[] = {"POSITION", "NORMAL", "TEXCOORD", "COLOR"};
    for (int i = 0; i < n; ++i) {
        mesh.beginSource("s" + std::to_string(i));
        mesh.floatArray("a" + std::to_string(i), 3, 3);
        mesh.accessor(1, 3, 0);
        mesh.endSource();
    }
    mesh.beginVertices("v");
    for (int i = 0; i < n; ++i) mesh.input({semantics[i % 4], "s" + std::to_string(i), 0, -1});
    mesh.endVertices();
    std::vector<collada::InputRef> inputs;
    for (int i = 0; i < n; ++i) inputs.push_back({"VERTEX", "v", 0, -1});
    for (const collada::InputRef& in : inputs) mesh.input(in);
    mesh.plan();
    EXPECT_TRUE(mesh.bySources());
    // Every source of a role one after the other, one element each.
    EXPECT_EQ(mesh.capacity(Role::Position), n / 4);
    EXPECT_EQ(mesh.capacity(Role::Color), n / 4);
    EXPECT_EQ(mesh.storedSources().size(), static_cast<std::size_t>(n));
    const auto roles = mesh.roleIndices(inputs, -1);
    EXPECT_TRUE(roles[static_cast<int>(Role::Position)].present);
    EXPECT_EQ(roles[static_cast<int>(Role::Position)].count, 1);
    EXPECT_EQ(roles[static_cast<int>(Role::Normal)].base, 0);
    return mesh.work();
}

}  // namespace

TEST(ColladaLinear, PlanningSourcesGrowsWithTheInputsNotFaster)
{
    // Each doubling of the inputs doubles the work (it was five times).
    std::vector<std::int64_t> work;
    for (int n : {400, 800, 1600, 3200}) work.push_back(planWork(n));
    for (std::size_t i = 1; i < work.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(work[i], 2 * work[i - 1] + 16);
    }
    EXPECT_LE(work.back(), 8 * 3200);
}

TEST(ColladaLinear, APolygonsElementLaysOutItsInputsOnceForAllItsLists)
{
    // 300 inputs and 20,000 lists: the layout of the inputs is made once, not
    // once for every list; an input after a list makes it again.
    const struct {
        const char* name;
        bool inputAfterAList;
        std::int64_t inputsLookedAt;
    } cases[] = {{"inputs before the lists", false, 300}, {"one more input after the first list", true, 300 + 301}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "<COLLADA>\n <polygons count=\"20000\">\n  <input semantic=\"VERTEX\" offset=\"0\"/>\n";
        for (int i = 1; i < 300; ++i) text += "  <input semantic=\"NORMAL\" offset=\"0\"/>\n";
        for (int i = 0; i < 20000; ++i) {
            text += "  <p>0 1 2</p>\n";
            if (i == 0 && c.inputAfterAList) text += "  <input semantic=\"TEXCOORD\" offset=\"0\"/>\n";
        }
        text += " </polygons>\n</COLLADA>\n";
        XmlReader reader;
        ASSERT_TRUE(reader.open(test::writeFile("polygons.xml", text)));
        while (reader.nextElement() && reader.tagName() != "polygons") {
        }
        collada::NumberTable numbers;
        collada::PrimitiveReader primitives(reader, numbers);
        std::int64_t corners = 0;
        const collada::PrimitiveReader::CornerSink sink = [&](const collada::PrimitiveCorner& corner) {
            EXPECT_EQ(corner.position, corners % 3);
            ++corners;
        };
        EXPECT_EQ(primitives.read(collada::PrimitiveKind::Polygons, 20000, &sink).triangles, 20000);
        EXPECT_EQ(corners, 60000);
        EXPECT_EQ(primitives.layoutInputs(), c.inputsLookedAt);
    }
}

TEST(ColladaLinear, FloatArraysSharingAnIdAreEachReadOnceIntoTheirOwnSource)
{
    // n sources, each with a float array of the id "shared", all positions:
    // each source reads its own array, once, whatever the others are called
    // (reading by id read every array of the id for every source).
    for (int n : {250, 1000}) {
        SCOPED_TRACE(n);
        std::string mesh, inputs;
        for (int i = 0; i < n; ++i) {
            const std::string k = std::to_string(i);
            mesh += source("s" + k, "shared", k + " 0 0 " + k + " 1 0", 2, 3);
            inputs += "          <input semantic=\"POSITION\" source=\"#s" + k + "\"/>\n";
        }
        mesh += "        <vertices id=\"v\">\n" + inputs + "        </vertices>\n"
                "        <triangles material=\"red\" count=\"1\">\n"
                "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n          <p>0 1 2</p>\n"
                "        </triangles>\n";
        SceneModel* model = loadText(document(mesh));
        ASSERT_NE(model, nullptr);
        const SceneShape& shape = *model->shapeAt(0);
        ASSERT_EQ(shape.vertexCount(), 2 * n);
        for (int i = 0; i < n; i += n / 10) {
            EXPECT_EQ(shape.vertex(2 * i), (std::array<float, 3>{float(i), 0.0f, 0.0f}));
            EXPECT_EQ(shape.vertex(2 * i + 1), (std::array<float, 3>{float(i), 1.0f, 0.0f}));
        }
        EXPECT_EQ(shape.sourceNumbersOffered(), 6 * n);
    }
}

TEST(ColladaLinear, ASourceNamedUnderFourSemanticsIsKeptOnceAndReadByEach)
{
    // One stride-1 source: positions, normals, texture coordinates and
    // colours each read one number an element from the same kept numbers.
    const std::string mesh = source("s", "s-array", "2 4 8", 3, 1) +
                             "        <vertices id=\"v\">\n          <input semantic=\"POSITION\" source=\"#s\"/>\n"
                             "        </vertices>\n        <triangles material=\"red\" count=\"1\">\n"
                             "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n"
                             "          <input semantic=\"NORMAL\" source=\"#s\" offset=\"0\"/>\n"
                             "          <input semantic=\"TEXCOORD\" source=\"#s\" offset=\"0\"/>\n"
                             "          <input semantic=\"COLOR\" source=\"#s\" offset=\"0\"/>\n"
                             "          <p>0 1 2</p>\n        </triangles>\n";
    SceneModel* model = loadText(document(mesh));
    ASSERT_NE(model, nullptr);
    const SceneShape& shape = *model->shapeAt(0);
    ASSERT_EQ(shape.vertexCount(), 3);
    ASSERT_EQ(shape.normalCount(), 3);
    ASSERT_EQ(shape.texCoordCount(), 3);
    ASSERT_EQ(shape.colorCount(), 3);
    EXPECT_EQ(shape.sourceNumbersOffered(), 3);
    EXPECT_EQ(shape.vertex(2), (std::array<float, 3>{8.0f, 0.0f, 0.0f}));
    EXPECT_EQ(shape.normal(1), (std::array<float, 3>{static_cast<float>(4.0f * SceneShape::kDocumentNormalScale), 0.0f, 0.0f}));
    EXPECT_EQ(shape.texCoord(0), (std::array<double, 2>{2.0, 0.0}));
    EXPECT_EQ(shape.color(2), (std::array<float, 3>{8.0f, 0.0f, 0.0f}));
    EXPECT_EQ(shape.corner(1).position, 1);
    EXPECT_EQ(shape.corner(1).normal, 1);
    EXPECT_EQ(shape.cornerColor(2), 2);
}

TEST(ColladaLinear, StrideOneSourcesUnderFourSemanticsTakeMemoryInProportion)
{
    if (test::underAddressSanitizer()) GTEST_SKIP() << "memory cannot be limited under AddressSanitizer";
    // Four sources of a million numbers each (8 MB), each named as
    // positions, normals, texture coordinates and colours: kept once, 4
    // bytes a number, not 13 floats' worth for each of the four semantics.
    std::string numbers = "1";
    for (int i = 1; i < 999999; ++i) numbers += " 1";
    std::string mesh, held, inputs;
    for (int s = 0; s < 4; ++s) {
        const std::string id = "s" + std::to_string(s);
        mesh += source(id, id + "-array", numbers, 999999, 1);
        held += "          <input semantic=\"POSITION\" source=\"#" + id + "\"/>\n";
        for (const char* semantic : {"NORMAL", "TEXCOORD", "COLOR"})
            inputs += "          <input semantic=\"" + std::string(semantic) + "\" source=\"#" + id + "\" offset=\"0\"/>\n";
    }
    mesh += "        <vertices id=\"v\">\n" + held + "        </vertices>\n"
            "        <triangles material=\"red\" count=\"1\">\n"
            "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n" + inputs +
            "          <p>0 1 2</p>\n        </triangles>\n";
    const std::string text = document(mesh);
    const std::string path = test::writeFile("stride1.dae", text);
    test::engine();
    const test::BoundedRun run = test::runBounded(
        [&] {
            Renderer& renderer = test::engine();
            if (!renderer.loadColladaDocument(path)) return 1;
            const SceneShape& shape = *renderer.sceneModel()->shapeAt(0);
            if (shape.vertexCount() != 4 * 999999 || shape.colorCount() != 4 * 999999) return 2;
            return shape.texCoord(3 * 999999 + 5)[0] == 1.0 ? 0 : 3;
        },
        (std::size_t(16) << 20) + 10 * text.size(), 60);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
}

TEST(ColladaLinear, InstanceBindingsTakeMemoryForWhatTheyBindNotForEveryRun)
{
    if (test::underAddressSanitizer()) GTEST_SKIP() << "memory cannot be limited under AddressSanitizer";
    // A shape of 8000 runs of one symbol placed 8000 times, the instances
    // binding the symbol to one material or the other: one pair an instance
    // that binds it otherwise than the shape (an int for every run of every
    // instance would be 256 MB), none for those that bind it as it does,
    // and none for the instances the work budget leaves out. Its triangles
    // cover no area, so the budget draws the first hundred or so.
    std::string mesh = source("p", "p-array", "0 0 0 1 0 0 2 0 0", 3, 3) +
                       "        <vertices id=\"v\">\n          <input semantic=\"POSITION\" source=\"#p\"/>\n"
                       "        </vertices>\n";
    for (int r = 0; r < 8000; ++r)
        mesh += "        <triangles material=\"paint\" count=\"1\">\n"
                "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n          <p>0 1 2</p>\n"
                "        </triangles>\n";
    // Four nodes of 2000 instances (the most a node holds).
    std::string nodes;
    for (int n = 0; n < 4; ++n) {
        nodes += "        <node id=\"n" + std::to_string(n) + "\">\n";
        for (int i = 0; i < 2000; ++i)
            nodes += "          <instance_geometry url=\"#g\">\n            <bind_material>\n"
                     "              <technique_common>\n                <instance_material symbol=\"paint\" target=\"#" +
                     std::string(i % 2 ? "red" : "blue") +
                     "\"/>\n              </technique_common>\n            </bind_material>\n"
                     "          </instance_geometry>\n";
        nodes += "        </node>\n";
    }
    const std::string text = document(mesh, nodes);
    const std::string path = test::writeFile("bindings.dae", text);
    test::engine();
    const test::BoundedRun run = test::runBounded(
        [&] {
            Renderer& renderer = test::engine();
            if (!renderer.loadColladaDocument(path)) return 1;
            const SceneModel& model = *renderer.sceneModel();
            const SceneShape& shape = *model.shapeAt(0);
            if (shape.runs().size() != 8000) return 2;
            const SceneNode& top = *model.rootNodeAt(0);
            if (top.childCount() != 4 || top.childAt(3)->shapeCount() != 2000) return 3;
            const SceneNode& drawn = *top.childAt(0);
            const SceneNode& past = *top.childAt(3);
            int drawnEntries = 0, pastEntries = 0;
            model.forEachPlacedEntry([&](const PlacedEntry& entry) {
                drawnEntries += entry.node == &drawn;
                pastEntries += entry.node == &past;
            });
            if (drawnEntries < 2 || drawnEntries == 2000 || pastEntries != 0) return 4;
            // The document binds "paint" to blue (its first binding): the
            // blue instances keep nothing, the red ones one pair, to red,
            // as long as they are drawn.
            auto pairs = [](const ShapeInstance* instance) {
                return instance ? instance->runMaterials.entries.size() : std::size_t(0);
            };
            const ShapeInstance* red = drawn.shapeInstanceAt(1);
            if (pairs(drawn.shapeInstanceAt(0)) != 0 || pairs(red) != 1) return 5;
            if (pairs(past.shapeInstanceAt(0)) != 0 || pairs(past.shapeInstanceAt(1)) != 0) return 6;
            const int redEntry = model.findMaterial("red");
            if (redEntry < 0 || redEntry == shape.corner(0).material) return 7;
            return red->runMaterials.materialOf(renderer.colladaLoader()->materialSlot(shape, "paint")) == redEntry ? 0
                                                                                                                   : 8;
        },
        (std::size_t(16) << 20) + 10 * text.size(), 60);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
}

TEST(ColladaLinear, ANodePlacedInsideTheBudgetKeepsItsBindingsWhereverElseItIsPlaced)
{
    // A library node binding "paint" to red, placed after 2000 instances of
    // a shape of 8000 triangles without area, where the budget has left
    // off, and in the first case before them too: its one record serves
    // every place, and it keeps its pair as long as one of them is drawn.
    // The first of the 2000 binds "paint" as the document does: to blue.
    std::string triangles = "0 1 2";
    for (int t = 1; t < 8000; ++t) triangles += " 0 1 2";
    const std::string mesh = source("p", "p-array", "0 0 0 1 0 0 2 0 0", 3, 3) +
                             "        <vertices id=\"v\">\n          <input semantic=\"POSITION\" source=\"#p\"/>\n"
                             "        </vertices>\n        <triangles material=\"paint\" count=\"8000\">\n"
                             "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n          <p>" +
                             triangles + "</p>\n        </triangles>\n";
    const std::string library = "    <node id=\"lib\">\n      <instance_geometry url=\"#g\">\n"
                                "        <bind_material>\n          <technique_common>\n"
                                "            <instance_material symbol=\"paint\" target=\"#red\"/>\n"
                                "          </technique_common>\n        </bind_material>\n"
                                "      </instance_geometry>\n    </node>\n";
    std::string many = "        <node id=\"many\">\n          <instance_geometry url=\"#g\">\n"
                       "            <bind_material>\n              <technique_common>\n"
                       "                <instance_material symbol=\"paint\" target=\"#blue\"/>\n"
                       "              </technique_common>\n            </bind_material>\n"
                       "          </instance_geometry>\n";
    for (int i = 1; i < 2000; ++i) many += "          <instance_geometry url=\"#g\"/>\n";
    many += "        </node>\n";
    const std::string placeLib = "        <instance_node url=\"#lib\"/>\n";
    const struct {
        const char* name;
        bool placedFirst;
    } cases[] = {{"placed inside and past the cut", true}, {"placed past the cut only", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneModel* model = loadText(document(mesh, (c.placedFirst ? placeLib : "") + many + placeLib, library));
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->libraryNodeCount(), 1);
        const SceneNode& lib = *model->libraryNodeAt(0);
        ASSERT_EQ(lib.shapeCount(), 1);
        const SceneNode* manyNode = model->rootNodeAt(0)->childAt(c.placedFirst ? 1 : 0);
        int libEntries = 0, manyEntries = 0, red = 0;
        const int redEntry = model->findMaterial("red");
        model->forEachPlacedEntry([&](const PlacedEntry& entry) {
            libEntries += entry.node == &lib;
            manyEntries += entry.node == manyNode;
            red += entry.runMaterial(0) == redEntry;
        });
        // The budget leaves off within "many".
        EXPECT_GT(manyEntries, 0);
        EXPECT_LT(manyEntries, 2000);
        EXPECT_EQ(libEntries, c.placedFirst ? 1 : 0);
        EXPECT_EQ(red, libEntries);
        const ShapeInstance* instance = lib.shapeInstanceAt(0);
        const std::size_t pairs = instance ? instance->runMaterials.entries.size() : 0;
        EXPECT_EQ(pairs, c.placedFirst ? 1u : 0u);
        if (c.placedFirst && instance) {
            const SceneShape& shape = *model->shapeAt(0);
            EXPECT_NE(redEntry, shape.corner(0).material);
            const int slot = test::engine().colladaLoader()->materialSlot(shape, "paint");
            EXPECT_EQ(instance->runMaterials.materialOf(slot), redEntry);
        }
    }
}

namespace {

// The current element without handing its text out to be changed.
std::string describe(const XmlReader& reader)
{
    std::string out = std::string(reader.tagName()) + (reader.isOpen() ? "+" : "-");
    if (reader.isSelfClosing()) out += "/";
    out += "[" + std::string(reader.textView()) + "]";
    if (const char* b = reader.attribute("b")) out += "{b=" + std::string(b) + "}";
    return out;
}

std::vector<std::string> readPass(XmlReader& reader)
{
    std::vector<std::string> elements;
    reader.rewind();
    while (reader.nextElement()) elements.push_back(describe(reader));
    return elements;
}

}  // namespace

TEST(XmlReaderRuns, LinesAllAlikeAreHandedOutAlikeByEveryPass)
{
    // Runs of alike lines of every kind (text, tags in the layout, tags laid
    // out, CR LF ends, NUL bytes, a run that ends the file), each read by
    // the first pass and handed out again by the later ones without reading
    // its lines.
    const struct {
        const char* name;
        std::string line;
    } kinds[] = {
        {"text", "1 2 3\n"},
        {"a tag in the layout", " <a b=\"1\"/>\n"},
        {"a lone '<', laid out", "<\n"},
        {"a tag and its text", " <x b=\"2\">7 8</x>\n"},
        {"a closing tag", " </y>\n"},
        {"CR LF", "w v\r\n"},
        {"a NUL byte", std::string("n\0m\n", 4)},
        {"a blank line", "\n"},
    };
    for (bool layoutPass : {true, false}) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(k.name) + (layoutPass ? "" : ", layout pass off"));
            std::string text = "<?xml version=\"1.0\"?>\n<COLLADA>\n";
            for (int i = 0; i < 100; ++i) text += k.line;
            text += " <z b=\"3\"/>\n";
            for (int i = 0; i < 50; ++i) text += k.line;
            XmlReader reader;
            reader.setLayoutPass(layoutPass);
            ASSERT_TRUE(reader.open(test::writeFile("runs.xml", text)));
            std::vector<std::string> first = readPass(reader);
            EXPECT_EQ(reader.linesReplayed(), 0);
            std::vector<std::string> second = readPass(reader);
            std::vector<std::string> third = readPass(reader);
            // The very first line read is "nil", in the first pass only.
            ASSERT_EQ(first.at(0), "nil+[]");
            for (auto* pass : {&first, &second, &third}) pass->erase(pass->begin());
            EXPECT_EQ(second, first);
            EXPECT_EQ(third, first);
            // The first line of each run is read, the rest handed out again
            // (less what the layout pass joins or the end changes).
            EXPECT_GE(reader.linesReplayed(), 2 * (100 + 50 - 2 - 4));
        }
    }
}

TEST(XmlReaderRuns, AnElementTextChangedInPlaceIsNotHandedOutAgain)
{
    std::string text = "<COLLADA>\n";
    for (int i = 0; i < 100; ++i) text += " <x>abc</x>\n";
    XmlReader reader;
    ASSERT_TRUE(reader.open(test::writeFile("changed.xml", text)));
    std::vector<std::string> first = readPass(reader);
    reader.rewind();
    std::vector<std::string> second;
    while (reader.nextElement()) {
        second.push_back(describe(reader));
        if (second.size() == 50) reader.text()[0] = 'Q';  // the caller may change it
    }
    first.erase(first.begin());  // "nil"
    second.erase(second.begin());
    EXPECT_EQ(second, first);
    EXPECT_EQ(second.back(), "x+[abc]");
}

TEST(XmlReaderRuns, MillionsOfLinesAlikeAreReadByTheFirstPassAlone)
{
    // A million lines of '<' (the document check off, as the replays and the
    // fuzz target read): the eight passes of a load read them once; the
    // seven later ones hand them out again.
    std::string text;
    for (int i = 0; i < 1000000; ++i) text += "<\n";
    const std::string path = test::writeFile("lines.dae", text);
    Renderer& renderer = test::engine();
    ColladaLoader& loader = *renderer.colladaLoader();
    loader.setDocumentCheck(false);
    const std::int64_t before = loader.reader().linesReplayed();
    renderer.loadColladaDocument(path);
    loader.setDocumentCheck(true);
    EXPECT_GE(loader.reader().linesReplayed() - before, 7 * (1000000 - 10));
}

namespace {

// `lines` lines of one to three pieces drawn from `pieces` by a fixed-seed
// generator, after a first line of its own.
std::string randomLines(long lines, const std::vector<std::string>& pieces)
{
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto draw = [&](std::uint64_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((state >> 33) % n);
    };
    std::string text = "<?xml version=\"1.0\"?>\n";
    for (long i = 0; i < lines; ++i) {
        for (std::size_t k = 0, n = 1 + draw(3); k < n; ++k) text += pieces[draw(pieces.size())];
        text += '\n';
    }
    return text;
}

}  // namespace

TEST(XmlReaderJournal, LinesLaidOutAreComposedByTheFirstPassAlone)
{
    // Lines the layout must compose, mixed so that few follow alike: every
    // pass sees the same elements, also after the caller changed their
    // texts in place. Where the laid-out lines are all short (all kept),
    // the later passes hand out what the first composed without composing
    // a line again.
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        bool allKept;
    } kinds[] = {
        {"one character", {"<", ">", "a", " "}, true},
        {"short tags and text", {"<a>", "</a>", "<b c=\"1\"/>", "t u", "<", ">", " "}, true},
        {"tags, comments and CDATA",
         {"<a b='1'>", "</a>", "<c/>", "x y", "\t", "<!--", "-->", "<![CDATA[", "]]>", "<?p?>", ">", "<"},
         false},
        {"CR, NUL bytes and long text", {"<", ">", "\r", std::string(1, '\0'), std::string(300, 'n'), " 1 2"},
         false},
    };
    for (const auto& k : kinds) {
        for (long lines : {3000L, 12000L}) {
            SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(lines) + " lines");
            const std::string text = randomLines(lines, k.pieces);
            XmlReader reader;
            ASSERT_TRUE(reader.open(test::writeFile("journal.xml", text)));
            std::vector<std::string> first = readPass(reader);
            const std::int64_t composed = reader.linesComposed();
            EXPECT_GT(composed, lines / 8);
            EXPECT_EQ(reader.linesReplayed(), 0);
            ASSERT_GT(first.size(), 10u);
            first.erase(first.begin());  // "nil" in the first pass only

            for (int pass = 2; pass <= 8; ++pass) {
                SCOPED_TRACE("pass " + std::to_string(pass));
                std::vector<std::string> elements;
                reader.rewind();
                while (reader.nextElement()) {
                    elements.push_back(describe(reader));
                    if (pass == 3 && reader.text()[0] != '\0') reader.text()[0] = 'Q';
                }
                elements.erase(elements.begin());
                EXPECT_EQ(elements, first);
            }
            EXPECT_LE(reader.journal().bytes(), text.size());
            if (!k.allKept) continue;
            EXPECT_EQ(reader.linesComposed(), composed);
            // Every line but the first and the few before the first composed
            // one came from the journal or a run.
            EXPECT_GE(reader.linesReplayed(), 7 * (static_cast<std::int64_t>(first.size()) - 10));
        }
    }
}

TEST(XmlReaderJournal, RunsOfAlikeLinesAreLeftToTheRuns)
{
    // Random lines the layout composes between runs of a thousand lone
    // '<': the journal keeps the random lines and ends a stretch where each
    // run begins, which is handed out again as a run.
    const std::string random = randomLines(100, {"<", ">", "a", " "});
    std::string text = random;
    for (int block = 0; block < 20; ++block) {
        for (int i = 0; i < 1000; ++i) text += "<\n";
        text += random.substr(random.find('\n') + 1);
    }
    XmlReader reader;
    ASSERT_TRUE(reader.open(test::writeFile("runs-between.xml", text)));
    std::vector<std::string> first = readPass(reader);
    const std::int64_t composed = reader.linesComposed();
    first.erase(first.begin());
    EXPECT_GE(reader.journal().stretches(), 20u);
    for (int pass = 2; pass <= 4; ++pass) {
        std::vector<std::string> elements = readPass(reader);
        elements.erase(elements.begin());
        EXPECT_EQ(elements, first);
    }
    // Later passes compose the first line of each run (and the first line
    // they read) alone.
    EXPECT_LE(reader.linesComposed(), composed + 3 * 21);
    EXPECT_GE(reader.linesReplayed(), 3 * (static_cast<std::int64_t>(first.size()) - 10 - 20));
}
