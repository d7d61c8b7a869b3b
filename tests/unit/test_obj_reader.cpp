// The plain OBJ reader and the MTL reader, on small inline files.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Bounded.h"
#include "TestSupport.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "obj/ObjReaderOptimized.h"
#include "visibility/Octree.h"

namespace {

using test::ModelPtr;

// A read with what it printed.
struct Read {
    // Owns the model. It stays null when the read was refused or failed, so tests look here before
    // they follow the pointer.
    ModelPtr model;
    LoadOutcome outcome;
    std::string out;
    std::string err;
};

// Runs the plain reader with both console streams captured. The reader hands back a raw pointer,
// which is given to the owning pointer inside the captured call, so the model is freed whichever
// check of the calling test fails later.
Read readObj(const std::string& path)
{
    Read r;
    test::Output output = test::captureOutput([&] {
        // Starts as null, so a reader that leaves the pointer alone yields an empty `model`.
        ObjModel* model = nullptr;
        r.outcome = readObjPlain(path, model);
        r.model.reset(model);
    });
    r.out = output.out;
    r.err = output.err;
    return r;
}

// Writes the text to `path` and reads it back at once. Calls without a path share "model.obj" and
// overwrite it, so a test that needs two files at the same time has to name them.
Read readText(const std::string& text, const std::string& path = "model.obj")
{
    return readObj(test::writeFile(path, text));
}

// "b:1 a:2 default:1": group names and triangle counts in list order.
std::string groupList(const ObjModel& m)
{
    // Groups form a linked list with the newest at its head, so the text runs from the last group
    // made to the first. "default", made before the others, comes out last.
    std::string s;
    for (const ObjGroup* g = m.groups.get(); g; g = g->next.get())
        s += (s.empty() ? "" : " ") + g->name + ":" + std::to_string(g->triangleCount);
    return s;
}

using Triple = std::array<int, 3>;

// Lists the corners' vertex indices in the order the triangles were stored. They count from 1, as
// in the file, and negative indices have already been turned into positive ones.
std::vector<Triple> vertexTriples(const ObjModel& m)
{
    std::vector<Triple> v;
    for (const ObjTriangle& t : m.triangles) v.push_back({t.vertexIndices[0], t.vertexIndices[1], t.vertexIndices[2]});
    return v;
}

// The same for texture coordinates, where 0 stands for a corner that names none: "f 1 2 3" gives
// {0, 0, 0}.
std::vector<Triple> texCoordTriples(const ObjModel& m)
{
    std::vector<Triple> v;
    for (const ObjTriangle& t : m.triangles)
        v.push_back({t.texCoordIndices[0], t.texCoordIndices[1], t.texCoordIndices[2]});
    return v;
}

// The structural promises every read model keeps: sizes match counts, each
// triangle is in exactly one group, and every index names an entry.
void expectConsistent(const ObjModel& m)
{
    // Indices count from 1 and entry 0 is a filler, so every array has one entry more than its
    // count: 3 vertices take (3 + 1) * 3 = 12 floats. A failing ASSERT leaves only this helper;
    // the calling test goes on.
    ASSERT_EQ(m.vertices.size(), (m.vertexCount + 1) * 3u);
    ASSERT_EQ(m.triangles.size(), m.triangleCount);
    ASSERT_EQ(m.facetNormals.size(), (m.facetNormalCount + 1) * 3u);
    ASSERT_EQ(m.normals.size(), (m.normalCount + 1) * 3u);
    // Material 0 is "default" even when no library could be read. Groups fall back to index 0, so
    // the entry must exist.
    ASSERT_GE(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].name, "default");
    // Counts how many groups hold each triangle. After the walk every count must be 1: a 0 is a
    // triangle that would never be drawn with a group, a 2 one that is listed twice.
    std::vector<int> seen(m.triangleCount, 0);
    std::uint32_t groups = 0;
    for (const ObjGroup* g = m.groups.get(); g; g = g->next.get(), ++groups) {
        // The index list may be longer than the number in use, so the loop below goes by
        // `triangleCount` and not by the size of the vector.
        ASSERT_LE(g->triangleCount, g->triangles.size());
        ASSERT_LT(g->material, m.materials.size());
        for (std::uint32_t i = 0; i < g->triangleCount; ++i) {
            // Triangle numbers count from 0, unlike vertex indices. Both bounds are asserted
            // before the number is used as an index into `seen`, since a bad one would write
            // outside that vector.
            ASSERT_GE(g->triangles[i], 0);
            ASSERT_LT(static_cast<std::uint32_t>(g->triangles[i]), m.triangleCount);
            ++seen[g->triangles[i]];
        }
    }
    // The stored count has to match the length of the list just walked.
    EXPECT_EQ(groups, m.groupCount);
    for (int s : seen) ASSERT_EQ(s, 1);
    for (const ObjTriangle& t : m.triangles) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(t.vertexIndices[k], 1);
            ASSERT_LE(static_cast<std::uint32_t>(t.vertexIndices[k]), m.vertexCount);
            // A normal index of 0 is not accepted, even for files without a vn line: after a read
            // every corner has a normal.
            ASSERT_GE(t.normalIndices[k], 1);
            ASSERT_LE(static_cast<std::uint32_t>(t.normalIndices[k]), m.normalCount);
            // Here 0 is allowed, because a corner may go without a texture coordinate.
            ASSERT_GE(t.texCoordIndices[k], 0);
            ASSERT_LE(static_cast<std::uint32_t>(t.texCoordIndices[k]), m.texCoordCount);
        }
        // Only not-a-number is rejected; an infinite normal would pass. The loop sits inside the
        // one over triangles, so it is skipped for a model without any, and its cost grows with
        // triangles times normals. Keep the models given to this helper small.
        for (float n : m.normals) ASSERT_FALSE(std::isnan(n));
    }
}

// Five vertices: the corners of a unit square, counter-clockwise, and a point above its top edge.
// "f 1 2 3 5 4" is therefore a convex pentagon. Cases that append to this text expect a vertex
// count of 5, so another vertex here changes all of them.
const char* kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\n";

TEST(ObjReader, ReadsFacesFansAndGroups)
{
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t vertices;
        std::vector<Triple> triangles;
        std::vector<Triple> texCoords;  // empty: not checked
        std::string groups;
    };
    // Four texture coordinates but only three normals, so the indices in the cases below must stay
    // within 4 and 3.
    const std::string vt = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    const std::string vn = "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n";
    // Faces are cut into fans around their first corner: "1 2 3 5 4" gives 1 2 3, 1 3 5 and 1 5 4.
    // A negative index counts back from the vertices read so far: with three read, -3 is 3 + 1 - 3
    // = 1; once a fourth is read, -4 is 4 + 1 - 4 = 1 and -2 is 3. A second "usemtl a" goes on
    // filling the first group a, which is why it ends with two triangles and keeps its place in
    // the list.
    const std::vector<Case> cases = {
        {"vertex only", std::string(kSquare) + "f 1 2 3\n", 5, {{1, 2, 3}}, {{0, 0, 0}}, "default:1"},
        {"vertex/texcoord", kSquare + vt + "f 1/4 2/3 3/2\n", 5, {{1, 2, 3}}, {{4, 3, 2}}, "default:1"},
        {"vertex/texcoord/normal", kSquare + vt + vn + "f 1/2/3 2/3/1 3/4/2\n", 5, {{1, 2, 3}}, {{2, 3, 4}},
         "default:1"},
        {"vertex//normal", kSquare + vn + "f 3//1 2//2 1//3\n", 5, {{3, 2, 1}}, {{0, 0, 0}}, "default:1"},
        {"quad fan", kSquare + vt + "f 1/1 2/2 3/3 4/4\n", 5, {{1, 2, 3}, {1, 3, 4}}, {{1, 2, 3}, {1, 3, 4}},
         "default:2"},
        {"pentagon fan", std::string(kSquare) + "f 1 2 3 5 4\n", 5, {{1, 2, 3}, {1, 3, 5}, {1, 5, 4}}, {},
         "default:3"},
        {"corners across line ends", std::string(kSquare) + "f 1\n2 3\n4\n", 5, {{1, 2, 3}, {1, 3, 4}}, {},
         "default:2"},
        {"two-corner face repeats its second corner", std::string(kSquare) + "f 1 2\nf 2 3 4\n", 5,
         {{1, 2, 2}, {2, 3, 4}}, {}, "default:2"},
        {"negative indices count back from what is read",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\nv 0 1 0\nf -4 -2 -1\n", 4, {{1, 2, 3}, {1, 3, 4}}, {},
         "default:2"},
        {"negative texcoords", std::string(kSquare) + "vt 0 0\nvt 1 0\nf 1/-2 2/-1 3/-1\n", 5, {{1, 2, 3}},
         {{1, 2, 2}}, "default:1"},
        {"groups per usemtl, newest first",
         std::string(kSquare) + "f 1 2 3\nusemtl a\nf 1 3 4\nusemtl b\nf 2 3 4\nusemtl a\nf 1 2 4\n", 5,
         {{1, 2, 3}, {1, 3, 4}, {2, 3, 4}, {1, 2, 4}}, {}, "b:1 a:2 default:1"},
        {"g, s and o lines first", std::string("g part\ns 1\no thing\n") + kSquare + "f 1 2 3\n", 5, {{1, 2, 3}},
         {}, "default:1"},
        {"vp is skipped", std::string("vp 0.5 0.5\n") + kSquare + "vp 1 f 9 9 9\nf 1 2 3\n", 5, {{1, 2, 3}}, {},
         "default:1"},
        {"a long comment is dropped whole",
         std::string(kSquare) + "# " + std::string(150, 'x') + " f 1 2 3\nf 2 3 4\n", 5, {{2, 3, 4}}, {},
         "default:1"},
        {"CRLF line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", 3, {{1, 2, 3}}, {}, "default:1"},
        {"empty file", "", 0, {}, {}, "default:0"},
    };
    // Two cases hide a face in text that must be dropped. If the reader resumed in the middle of
    // the long comment, "f 1 2 3" would add a triangle; if it resumed within the vp line, "f 9 9
    // 9" would get the file refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r = readText(c.text);
        ASSERT_TRUE(r.model) << r.err;
        const ObjModel& m = *r.model;
        // The structure is checked first, for every case, as the comparisons after it look only at
        // what the case spells out.
        expectConsistent(m);
        EXPECT_EQ(m.vertexCount, c.vertices);
        EXPECT_EQ(vertexTriples(m), c.triangles);
        if (!c.texCoords.empty()) {
            EXPECT_EQ(texCoordTriples(m), c.texCoords);
        }
        EXPECT_EQ(groupList(m), c.groups);
    }
}

// Covers the number forms (plain integers, exponents, a leading plus sign) and the two kinds of
// bounding box, which differ in whether the origin counts.
TEST(ObjReader, StoresNumbersAndBoundsAroundTheOrigin)
{
    Read r = readText("v 1.5 2 3\nv 4e-1 -5.25 +6\nv 7 8 9\nvt 0.25 0.75\n"
                      "usemtl m\nf 1 2 3\nusemtl empty\n");
    ASSERT_TRUE(r.model);
    const ObjModel& m = *r.model;
    // The first three zeros are the filler entry 0; the file's vertex 1 starts at the fourth
    // float.
    const ZeroedFloats vertices = {0, 0, 0, 1.5f, 2, 3, 0.4f, -5.25f, 6, 7, 8, 9};
    EXPECT_EQ(m.vertices, vertices);
    // Texture coordinates take two floats an entry, again behind a filler entry of zeros.
    EXPECT_EQ(m.texCoords, (ZeroedFloats{0, 0, 0.25f, 0.75f}));
    // Boxes hold the three minima, then the three maxima. The model's box starts from the origin:
    // the smallest x in the file is 0.4 and the smallest z is 3, yet both minima are 0. A group's
    // box covers only the vertices of its own triangles, so for "m" they are 0.4 and 3.
    const float modelBox[6] = {0, -5.25f, 0, 7, 8, 9};
    const float groupBox[6] = {0.4f, -5.25f, 3, 7, 8, 9};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.bounds[i], modelBox[i]) << i;
        // The lookup takes a pointer to a model that is not const, hence the cast; the test itself
        // changes nothing through it.
        EXPECT_EQ(glmGroupByName(const_cast<ObjModel*>(&m), "m")->bounds[i], groupBox[i]) << i;
        // A usemtl without faces after it still makes a group, whose box must be all zeros and not
        // the start values of a minimum search.
        EXPECT_EQ(glmGroupByName(const_cast<ObjModel*>(&m), "empty")->bounds[i], 0.0f) << i;
    }
}

// Words that merely begin with v are reported on standard output and skipped. The vertex between
// the two unknown words shows that reading goes on after the first, and the count of 1 that
// neither is taken for a vertex.
TEST(ObjReader, PrintsUnknownTokensAndGoesOn)
{
    Read r = readText("vp 1 2\nv 0 0 0\nvx\n");
    ASSERT_TRUE(r.model);
    EXPECT_EQ(r.model->vertexCount, 1u);
    EXPECT_NE(r.out.find("glmFirstPass(): Unknown token \"vp\".\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("glmFirstPass(): Unknown token \"vx\".\n"), std::string::npos) << r.out;
}

// The console line names the file, line and index; the reason the window
// shows says the same in words.
TEST(ObjReader, RefusesIndicesThatNameNothing)
{
    const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct Case {
        const char* name;
        std::string text;
        const char* index;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"vertex 0", three + "f 0 1 2\n", "0", "face 1 on line 4 names vertex 0 of 3"},
        {"vertex beyond the file", three + "f 1 2 4\n", "4", "face 1 on line 4 names vertex 4 of 3"},
        {"fan corner beyond the file", three + "f 1 2 3 9\n", "9", "face 1 on line 4 names vertex 9 of 3"},
        {"third face, its corner on the next line", three + "f 1 2 3\n# c\nf 3 2 1\nf 1 2\n5\n", "5",
         "face 3 on line 8 names vertex 5 of 3"},
        {"negative before enough are read", "v 0 0 0\nf -1 -2 -3\nv 1 0 0\nv 0 1 0\n", "-2",
         "face 1 on line 2 names vertex -2 of the 1 before it"},
        {"texcoord beyond the file", three + "vt 0 0\nf 1/1 2/2 3/1\n", "2",
         "face 1 on line 5 names texture coordinate 2 of 1"},
        {"normal 0", three + "vn 0 0 1\nf 1//1 2//0 3//1\n", "0", "face 1 on line 5 names normal 0 of 1"},
        {"texcoord without any", three + "f 1/1/1 2/1/1 3/1/1\nvn 0 0 1\n", "1",
         "face 1 on line 4 names texture coordinate 1 of 0"},
        {"empty face at the end", three + "f", "0", "face 1 on line 4 names vertex 0 of 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r = readText(c.text, "bad.obj");
        EXPECT_FALSE(r.model);
        EXPECT_EQ(r.outcome.kind, LoadOutcome::Kind::Refused);
        EXPECT_EQ(r.outcome.reason, c.reason);
        // One line naming the file and the index (beside the missing
        // library's line).
        std::vector<std::string> lines;
        // Cuts the captured text at line ends and drops the report about the material library,
        // which these files do not name. The 12 is the length of "glmReadMTL()" and has to change
        // along with that text.
        for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
            if (r.err.compare(at, 12, "glmReadMTL()") != 0) lines.push_back(r.err.substr(at, end - at));
        // Reading stops at the first bad index, so there is one line even when more corners would
        // be wrong.
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find("\"bad.obj\""), std::string::npos) << lines[0];
        // The blank after the index keeps "index 4" from also matching a longer number such as 45.
        EXPECT_NE(lines[0].find(std::string("index ") + c.index + " "), std::string::npos) << lines[0];
    }
}

// A folder is tried beside a missing path because on Linux opening a folder for reading can
// succeed, with the error coming only at the first read. Both must end in the same report.
TEST(ObjReader, ReportsAFileThatCannotBeOpened)
{
    // The result is not looked at: a folder left by an earlier run serves just as well.
    mkdir("folder.obj", 0755);
    for (const char* path : {"no/such/model.obj", "folder.obj"}) {
        Read r = readObj(path);
        EXPECT_FALSE(r.model);
        // Compares the whole error output, so it also shows that no material library is looked for
        // once the model file cannot be opened.
        EXPECT_EQ(r.err, std::string("glmReadOBJNotOptimized() failed: can't open data file \"") + path + "\".\n");
        EXPECT_EQ(r.outcome.kind, LoadOutcome::Kind::Failed);
        EXPECT_EQ(r.outcome.reason, "the file cannot be opened");
    }
}

// What each read returns: loaded with the triangles read (a model without
// a triangle is returned all the same), refused or failed with the reason
// for the window and whether its box was shown; the model only when loaded.
TEST(ObjReader, EveryReadSaysWhetherItLoadedAndWhyNot)
{
    mkdir("a-folder.obj", 0755);
    // 500003 corners make 500003 - 2 = 500001 triangles. The table below keeps a pointer into this
    // string, so it must not change or go away while the cases run.
    std::string overLimit = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";  // one fan of 500001 triangles
    for (int i = 0; i < 500003; ++i) overLimit += i % 2 ? " 2" : " 3";
    using Kind = LoadOutcome::Kind;
    const struct {
        const char* name;
        const char* text;  // null: read `path` as it is
        const char* path;
        Kind kind;
        long long triangles;
        const char* reason;
        bool box;
    } cases[] = {
        {"a triangle", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "one.obj", Kind::Loaded, 1, "", false},
        {"a quad and a triangle", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 4 3\nf 1 2 3\n", "three.obj",
         Kind::Loaded, 3, "", false},
        {"empty file", "", "empty.obj", Kind::Loaded, 0, "", false},
        {"no OBJ text at all", "\x89PNG\r\n\x1a\n\x01\x02", "picture.obj", Kind::Loaded, 0, "", false},
        {"missing", nullptr, "nowhere/none.obj", Kind::Failed, 0, "the file cannot be opened", false},
        {"a folder", nullptr, "a-folder.obj", Kind::Failed, 0, "the file cannot be opened", false},
        {"bad index", "v 0 0 0\nf 1 1 2\n", "index.obj", Kind::Refused, 0, "face 1 on line 2 names vertex 2 of 1",
         false},
        {"over the limit", overLimit.c_str(), "over.obj", Kind::Refused, 0, "more than 500000 triangles", true},
    };
    for (const auto& c : cases) {
        // Both readers must give the same outcome for the same file, so a change to the messages
        // or limits of one has to be made in the other too.
        for (const bool optimized : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (optimized ? ", optimized reader" : ", plain reader"));
            // Made anew for each read, so the number of boxes checked below belongs to this read
            // alone.
            test::MessageRecorder boxes;
            if (c.text) test::writeFile(c.path, c.text);
            Read r;
            Octree tree;
            test::captureOutput([&] {
                ObjModel* model = nullptr;
                r.outcome = optimized ? readObjOptimized(c.path, tree, model) : readObjPlain(c.path, model);
                r.model.reset(model);
            });
            EXPECT_EQ(r.model != nullptr, c.kind == Kind::Loaded);
            EXPECT_EQ(r.outcome.kind, c.kind);
            EXPECT_EQ(r.outcome.isLoaded(), c.kind == Kind::Loaded);
            EXPECT_EQ(r.outcome.triangles, c.triangles);
            if (r.model) {
                EXPECT_EQ(r.model->triangleCount, static_cast<unsigned>(c.triangles));
            }
            EXPECT_EQ(r.outcome.reason, c.reason);
            EXPECT_EQ(r.outcome.boxShown, c.box);
            // Holds the flag in the outcome against the boxes really recorded: it may be neither
            // set without a box nor left unset with one.
            EXPECT_EQ(boxes.messages().size(), c.box ? 1u : 0u);
            EXPECT_EQ(r.outcome.logEntries, 0);  // the OBJ readers say what they say on the console
        }
    }
}

// One face of n corners gives n - 2 triangles: the limit is exact.
TEST(ObjReader, RefusesMoreThan500000TrianglesWithItsBox)
{
    // The largest number accepted and the first one refused. The faces name only vertices 2 and 3,
    // which exist, so the number of triangles is the only reason for a refusal.
    for (int triangles : {500000, 500001}) {
        SCOPED_TRACE(triangles);
        std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
        // Each corner adds two characters, so the larger text grows by 2 * 500003 bytes; reserving
        // them avoids repeated copying.
        text.reserve(text.size() + 2 * (triangles + 2));
        for (int i = 0; i < triangles + 2; ++i) text += i % 2 ? " 2" : " 3";
        test::MessageRecorder boxes;
        Read r = readText(text + "\n", "big.obj");
        if (triangles == 500000) {
            ASSERT_TRUE(r.model);
            EXPECT_EQ(r.model->triangleCount, 500000u);
            EXPECT_TRUE(boxes.messages().empty());
            continue;
        }
        EXPECT_FALSE(r.model);
        EXPECT_EQ(r.outcome.kind, LoadOutcome::Kind::Refused);
        EXPECT_EQ(r.outcome.reason, "more than 500000 triangles");
        EXPECT_TRUE(r.outcome.boxShown);
        ASSERT_EQ(boxes.messages().size(), 1u);
        const platform::Message& box = boxes.messages()[0];
        // The box names the limit, not the number of triangles found, so the text is the same for
        // every file that is too large.
        EXPECT_EQ(box.text, "Max number of triangles exceeded: 500000, unable to load model !");
        EXPECT_EQ(box.caption, "TestViewer");
        EXPECT_EQ(box.icon, platform::MessageIcon::Error);
        EXPECT_EQ(box.owner, platform::MessageOwner::None);
    }
}

// Every prefix of a file that uses each feature reads without stepping out
// of the text (the sanitizer build checks that) and either is refused or
// gives a consistent model.
TEST(ObjReader, EveryPrefixReadsSafely)
{
    // Only the OBJ text is cut short below; the library stays whole and is found once the mtllib
    // line is complete.
    test::writeFile("prefix.mtl", "newmtl red\nKd 1 0 0\nNs 10\nnewmtl blue\nKd 0 0 1\n");
    const std::string full = "# prefix test\nmtllib prefix.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 -1.5e0\n"
                             "vt 0 0\nvt 1 1\nvn 0 0 1\nusemtl red\nf 1/1/1 2/2/1 3/1/1 4/2/1\n"
                             "usemtl blue\nf -4//1 -3//1 -2//1\ng x\nf 1/1 3/2 4/1\nvp 1\nf 2 3 4\n";
    int models = 0;
    // The bound is inclusive: the first round reads an empty file and the last one the full text.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        Read r = readText(full.substr(0, n), "prefix.obj");
        if (!r.model) continue;
        ++models;
        expectConsistent(*r.model);
    }
    // Without this the test would also pass if every prefix were refused. Cuts within a face may
    // well be refused, for instance right after its "f", but more than half of the prefixes have
    // to load.
    EXPECT_GT(models, static_cast<int>(full.size() / 2));
}

// GTK sets LC_NUMERIC from the user's settings; "0.5" must stay 0.5.
TEST(ObjReader, ReadsNumbersUnderADecimalCommaLocale)
{
    if (!test::setDecimalCommaLocale()) GTEST_SKIP() << "no decimal-comma locale here";
    // Proves that the locale is really in force: with a decimal comma, atof stops at the point and
    // returns 0. Otherwise the test would pass without testing anything.
    ASSERT_EQ(std::atof("0.5"), 0.0) << "the locale does not use a decimal comma";
    test::writeFile("comma.mtl", "newmtl m\nKd 0.25 0.5 0.75\nNs 500.5\n");
    Read r = readText("mtllib comma.mtl\nv 0.5 -1.25 2e-1\nvt 0.125 1\n", "comma.obj");
    // Set back before the checks on the model, since a failing ASSERT leaves the test and would
    // carry the comma locale into the tests after it.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(r.model);
    EXPECT_EQ(r.model->vertices, (ZeroedFloats{0, 0, 0, 0.5f, -1.25f, 0.2f}));
    EXPECT_EQ(r.model->texCoords, (ZeroedFloats{0, 0, 0.125f, 1}));
    ASSERT_EQ(r.model->materials.size(), 2u);
    EXPECT_EQ(r.model->materials[1].diffuse[1], 0.5f);
    // Ns is scaled from 0..1000 to 0..128: 500.5 * 128 / 1000 = 64.064. A reader that stopped at
    // the point would give 64.
    EXPECT_FLOAT_EQ(r.model->materials[1].shininess, 64.064f);
}

TEST(ObjReader, CutsLongTokensWithoutOverrun)
{
    // A 300-character material name: the line remainder, its leading blank
    // included, is cut to 127 characters in both passes.
    const std::string longName(300, 'm');
    // Puts three oversized words in one file: the material name, an unknown word of 400 characters
    // and an index of 200 digits. The index must end in a refusal and not wrap round to a vertex
    // that exists.
    Read r = readText(std::string(kSquare) + "usemtl " + longName + "\nf 1 2 3\n" + std::string(400, 'q') +
                      " 1 2\nf " + std::string(200, '1') + " 2 3\n");
    ASSERT_FALSE(r.model);  // the 200-digit index is beyond the file
    Read ok = readText(std::string(kSquare) + "usemtl " + longName + "\nf 1 2 3\n");
    ASSERT_TRUE(ok.model);
    // 127 characters less the leading blank leave 126 of the name. The triangle is in that group,
    // so both passes arrived at the same shortened name.
    EXPECT_EQ(groupList(*ok.model), std::string(126, 'm') + ":1 default:0");
}

// --- Material libraries ---

TEST(MtlReader, ReadsCountsColoursAndShininess)
{
    // Colours ahead of the first newmtl go to "default", so its ambient becomes 0.1. A name ends
    // at the first blank, and "Kd 0 1" takes its third number from the next line.
    test::writeFile("lib.mtl",
                    "# library\nKa 0.1 0.1 0.1\n"
                    "newmtl red extra words\nKd 1 0 0\nKe 0.5 0.5 0.5\nNs 1000\n"
                    "newmtl green\nKd 0 1\n0.5\nKs 0.3 0.3 0.3\nNs 0\n"
                    "newmtl glass\nNs 250\nNi 1.45\nillum 2\nd 0.5\nmap_Kd x.png\n");
    Read r = readText(std::string("mtllib lib.mtl\n") + kSquare + "usemtl green\nf 1 2 3\nusemtl nothing\nf 1 3 4\n");
    ASSERT_TRUE(r.model) << r.err;
    const ObjModel& m = *r.model;
    EXPECT_EQ(m.materialLibrary, "lib.mtl");
    ASSERT_EQ(m.materials.size(), 4u);
    EXPECT_EQ(m.materialCount, 4u);

    struct Expect {
        const char* name;
        std::array<float, 4> ambient, diffuse, specular;
        float shininess;
    };
    // Values a material does not set keep their defaults: ambient 0.2, diffuse 0.8, specular 0 and
    // shininess 65. Ns 1000 becomes 1000 * 128 / 1000 = 128. For "glass" the expected 0.1856 is
    // 1.45 * 128 / 1000, from its Ni line, which comes after Ns 250. The alpha stays 1 in spite of
    // "d 0.5".
    const Expect expected[] = {
        {"default", {0.1f, 0.1f, 0.1f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 1}, 65.0f},
        {"red", {0.2f, 0.2f, 0.2f, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}, 128.0f},
        {"green", {0.2f, 0.2f, 0.2f, 1}, {0, 1, 0.5f, 1}, {0.3f, 0.3f, 0.3f, 1}, 0.0f},
        {"glass", {0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 1}, 0.1856f},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        const ObjMaterial& mat = m.materials[i];
        EXPECT_EQ(mat.name, expected[i].name);
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(mat.ambient[c], expected[i].ambient[c]);
            EXPECT_FLOAT_EQ(mat.diffuse[c], expected[i].diffuse[c]);
            EXPECT_FLOAT_EQ(mat.specular[c], expected[i].specular[c]);
        }
        EXPECT_NEAR(mat.shininess, expected[i].shininess, 1e-5);
    }
    // Groups take their material at usemtl; an unknown name is reported and
    // falls back to "default".
    EXPECT_EQ(glmGroupByName(r.model.get(), "green")->material, 2u);
    EXPECT_EQ(glmGroupByName(r.model.get(), "nothing")->material, 0u);
    // The whole output is compared, so the unknown name must be reported once, although the file
    // is gone through in two passes.
    EXPECT_EQ(r.out, "glmFindMaterial():  can't find material \"nothing\".\n");
}

TEST(MtlReader, MissingLibraryLeavesDefaultOnly)
{
    mkdir("sub", 0755);
    struct Case {
        const char* name;
        std::string objPath, text, library, err;
        std::size_t materials;
    };
    // Put only in the folder "sub", so the second case proves that the fallback library is looked
    // for beside the model and not in the working directory.
    test::writeFile("sub/dummy.mtl", "newmtl fromDummy\nKd 0 0 1\n");
    // Other tests may leave a dummy.mtl in the working directory, and the last two cases need it
    // to be missing.
    std::remove("dummy.mtl");
    const std::vector<Case> cases = {
        {"named library missing", "sub/a.obj", "mtllib gone.mtl\n", "gone.mtl",
         "glmReadMTL() failed: can't open material file \"sub/gone.mtl\".\n", 1},
        {"no mtllib reads dummy.mtl beside the model", "sub/b.obj", "# no library\n", "dummy.mtl", "", 2},
        {"no mtllib, no dummy.mtl", "c.obj", "g x\n", "dummy.mtl",
         "glmReadMTL() failed: can't open material file \"dummy.mtl\".\n", 1},
        {"empty file", "d.obj", "", "dummy.mtl",
         "glmReadMTL() failed: can't open material file \"dummy.mtl\".\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r = readText(c.text, c.objPath);
        ASSERT_TRUE(r.model);
        // The model keeps the library name as written, without the folder: "gone.mtl" is stored
        // while the message says "sub/gone.mtl".
        EXPECT_EQ(r.model->materialLibrary, c.library);
        EXPECT_EQ(r.err, c.err);
        ASSERT_EQ(r.model->materials.size(), c.materials);
        EXPECT_EQ(r.model->materials[0].name, "default");
        EXPECT_EQ(r.model->materialCount, c.materials);
    }
}

// The map_Kd file name: options skipped, "\\" as "/", placed after the
// directory of the MTL file unless absolute.
TEST(MtlReader, DiffuseMapNamesTheFileBesideTheLibrary)
{
    struct Case {
        const char* text;  // after the keyword
        const char* expected;
    };
    // An option takes as many numbers as follow, up to its own limit: in "-t 1 2 3.png" the last
    // word is not a number, so it is the file name. An unknown option is skipped along with its
    // number. Blanks inside a name stay, while those at the end and a carriage return go. If no
    // name is left the result is empty, without the folder, so that callers can test for "no map".
    const Case cases[] = {
        {" wall.png", "lib/wall.png"},
        {"\twall.png  \r", "lib/wall.png"},
        {" .\\tex\\wall.jpg", "lib/./tex/wall.jpg"},
        {" -s 2 2 1 -o 0.5 0.5 wall.png", "lib/wall.png"},
        {" -o 0.5 -bm 0.2 -clamp on -blendu off -blendv on -mm 0 1 -imfchan r -texres 512 -boost 2 -cc off wall.png",
         "lib/wall.png"},
        {" -t 1 2 3.png", "lib/3.png"},
        {" -unknown 4 wall.png", "lib/wall.png"},
        {" my wall.png", "lib/my wall.png"},
        {" /abs/wall.png", "/abs/wall.png"},
        {" ../shared/wall.png", "lib/../shared/wall.png"},
        {"", ""},
        {" -s 1 1 1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The directory is put in front as it stands, so it has to bring its own closing slash.
        EXPECT_EQ(glmDiffuseMapPath(c.text, "lib/"), c.expected);
    }

    // Through the reader: the library in a folder of its own, maps per
    // material, the last map_Kd of a material winning.
    mkdir("maplib", 0755);
    test::writeFile("maplib/maps.mtl",
                    "newmtl a\nmap_Kd -s 1 1 1 tex\\a.png\r\nmap_Ka ambient.png\nnewmtl b\nKd 1 0 0\n"
                    "newmtl c\nmap_Kd first.png\nmap_kd second.jpg\n");
    // A file with nothing but an mtllib line still loads, and its materials can be checked without
    // any geometry.
    Read r = readText("mtllib maplib/maps.mtl\n");
    ASSERT_TRUE(r.model);
    ASSERT_EQ(r.model->materials.size(), 4u);
    // Materials without a map_Kd keep an empty name, "b" included, though it follows one that has
    // a map.
    EXPECT_EQ(r.model->materials[0].diffuseMap, "");
    EXPECT_EQ(r.model->materials[1].diffuseMap, "maplib/tex/a.png");
    EXPECT_EQ(r.model->materials[2].diffuseMap, "");
    EXPECT_FLOAT_EQ(r.model->materials[2].diffuse[0], 1.0f);
    // The keyword is also accepted as map_kd, and the later line replaces the earlier one.
    EXPECT_EQ(r.model->materials[3].diffuseMap, "maplib/second.jpg");
}

// Each mtllib line replaces the materials; only the library named last
// counts, and a library that cannot be opened is reported at every line.
TEST(MtlReader, ManyLibraryLinesReadLikeOne)
{
    test::writeFile("first.mtl", "newmtl A\nKd 1 0 0\n");
    test::writeFile("second.mtl", "newmtl B\nKd 0 1 0\nnewmtl C\n");
    const std::string gone = "glmReadMTL() failed: can't open material file \"gone.mtl\".\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> materials;
        std::string err;
    };
    // In the first case gone.mtl is named twice, so its message appears twice, though its place in
    // the file is not the last. In the last case the materials of first.mtl must not survive the
    // missing library named after it: only "default" is left.
    const std::vector<Case> cases = {
        {"last one wins", "mtllib first.mtl\nmtllib gone.mtl\nmtllib second.mtl\nmtllib gone.mtl\nmtllib first.mtl\n"
                          "mtllib second.mtl extra\n", {"default", "B", "C"}, gone + gone},
        {"back to an earlier one", "mtllib second.mtl\nmtllib first.mtl\nmtllib second.mtl\nmtllib first.mtl\n",
         {"default", "A"}, ""},
        {"last one missing", "mtllib first.mtl\nmtllib gone.mtl\n", {"default"}, gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not every case ends with a material B; where it is missing the group falls back to
        // "default" and the model still loads.
        Read r = readText(c.text + "v 0 0 0\nusemtl B\nf 1 1 1\n");
        ASSERT_TRUE(r.model);
        std::vector<std::string> names;
        for (const ObjMaterial& m : r.model->materials) names.push_back(m.name);
        EXPECT_EQ(names, c.materials);
        EXPECT_EQ(r.model->materialCount, c.materials.size());
        EXPECT_EQ(r.err, c.err);
    }

    // 200000 lines naming the file itself: read once, this finishes at once;
    // read at every line, it would take hours.
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "mtllib self.obj\n";
    // The same file serves as model and as library: the newmtl line matters to the material
    // reader, the v, usemtl and f lines to the model reader.
    text += "newmtl fromSelf\nv 0 0 0\nusemtl fromSelf\nf 1 1 1\n";
    Read self = readText(text, "self.obj");
    // The error output could be huge with this many lines, so only its start goes into the failure
    // message.
    ASSERT_TRUE(self.model) << self.err.substr(0, 200);
    EXPECT_EQ(self.model->materialLibrary, "self.obj");
    ASSERT_EQ(self.model->materials.size(), 2u);
    EXPECT_EQ(self.model->materials[1].name, "fromSelf");
    EXPECT_EQ(glmGroupByName(self.model.get(), "fromSelf")->material, 1u);
}

// Only newmtl makes a material: other words beginning with 'n' are passed
// over, and the keywords after them still set the material before them.
TEST(MtlReader, OnlyNewmtlMakesAMaterial)
{
    struct Case {
        const char* name;
        std::string library;
        std::vector<std::string> materials;
        float lastRed;  // diffuse red of the last material
    };
    // The keyword has to match as a whole word, so "newmtlx a" makes nothing. A newmtl without a
    // name does make a material, with an empty one. Its red of 0.8 is the default, whereas in the
    // third case Kd reaches "default" itself, as no material has been made before it.
    const std::vector<Case> cases = {
        {"words beginning with n", "n\nnx y\nnewmtlx a\nnewmtl a\nKd 1 0 0\nn\nnote 0 0 1\n", {"default", "a"}, 1.0f},
        {"a keyword after them", "newmtl a\nn b\nKd 0.5 0 0\n", {"default", "a"}, 0.5f},
        {"only such words", "n\nn\nnn\nKd 0.25 0 0\n", {"default"}, 0.25f},
        {"newmtl among them", "nm\nnewmtl a\nn\nnewmtl b\nnewmtl\n", {"default", "a", "b", ""}, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile("nwords.mtl", c.library);
        Read r = readText("mtllib nwords.mtl\nv 0 0 0\nf 1 1 1\n");
        ASSERT_TRUE(r.model);
        std::vector<std::string> names;
        for (const ObjMaterial& m : r.model->materials) names.push_back(m.name);
        EXPECT_EQ(names, c.materials);
        EXPECT_EQ(r.model->materialCount, c.materials.size());
        EXPECT_FLOAT_EQ(r.model->materials.back().diffuse[0], c.lastRed);
    }
}

// 20 MB of lines that each begin with 'n' once made ten million materials
// (1.3 GB). Now the library costs about its own size, in a child whose
// memory is limited, through both readers.
TEST(MtlReader, ALibraryOfNLinesTakesMemoryInProportion)
{
    std::string library;
    library.reserve(20000000);
    while (library.size() < 20000000) library += "n\n";
    test::writeFile("nlines.mtl", library);
    // Swapping with a temporary gives the 20 MB back, where clear() would keep the buffer. It must
    // happen before the child is started, so that the text does not weigh on the measurement.
    std::string().swap(library);
    const std::string path = test::writeFile("nlines.obj", "mtllib nlines.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    for (const bool octree : {false, true}) {
        SCOPED_TRACE(octree ? "octree reader" : "plain reader");
        // The checks run in the child, so its result comes back as a code: 0 is good, 1 means no
        // model and 2 that something besides "default" was made.
        const test::BoundedRun run = test::runBounded(
            [&] {
                Octree tree;
                ModelPtr model;
                test::captureOutput(
                    [&] { model.reset(octree ? glmReadOBJOptimized(path, tree) : glmReadOBJNotOptimized(path)); });
                if (!model) return 1;
                return model->materials.size() == 1 && model->materialCount == 1 ? 0 : 2;
            },
            std::size_t(160) << 20, 30);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0);
        // Also where the address space cannot be limited (AddressSanitizer).
        EXPECT_LT(run.peakGrowthKb, 160 * 1024);
    }
}

// 20 MB of "newmtl NAME" lines once took 180 bytes a material (1.32 million
// of them, 352 MB): now at most 16 MB and ten times the library, names and
// maps as they were, and the last name is found by its face.
TEST(MtlReader, ALibraryOfNewmtlLinesTakesMemoryInProportion)
{
    std::string library;
    library.reserve(20000100);
    std::size_t count = 0;
    while (library.size() < 20000000) library += "newmtl m" + std::to_string(count++) + "\n";
    // Names run from m0 to m(count - 1). The Kd and map_Kd lines appended next follow the last
    // newmtl and so belong to this material alone.
    const std::string last = "m" + std::to_string(count - 1);
    library += "Kd 0.25 0.5 0.75\nmap_Kd textures\\a long texture name.png\n";
    const std::string mtl = test::writeFile("newmtl.mtl", library);
    std::string().swap(library);
    // The expected path comes from the same helpers the map test checks on their own, so this test
    // is about storage and not about how paths are put together.
    const std::string map = glmDiffuseMapPath("textures\\a long texture name.png", glmModelDirectory(mtl));
    // The path must be too long to be held inline; otherwise the text on the heap would go
    // untested here.
    ASSERT_GT(map.size(), ShortText::kInline);
    const std::string path = test::writeFile(
        "newmtl.obj", "mtllib newmtl.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl " + last + "\nf 1 2 3\n");
    for (const bool octree : {false, true}) {
        SCOPED_TRACE(octree ? "octree reader" : "plain reader");
        // Each check returns a code of its own, so a failure tells which one broke. With "default"
        // at 0, m0 is at 1 and the last name at `count`, hence a size of count + 1. Checking m0 as
        // well shows that the last material's colour and map did not spread to others.
        const test::BoundedRun run = test::runBounded(
            [&] {
                Octree tree;
                ModelPtr model;
                test::captureOutput(
                    [&] { model.reset(octree ? glmReadOBJOptimized(path, tree) : glmReadOBJNotOptimized(path)); });
                if (!model) return 1;
                if (model->materials.size() != count + 1 || model->materialCount != count + 1) return 2;
                const ObjMaterial& m = model->materials.back();
                if (m.name != last || model->materials[1].name != "m0" || model->materials[0].name != "default")
                    return 3;
                if (m.diffuse[1] != 0.5f || model->materials[1].diffuse[1] != 0.8f) return 4;
                if (m.diffuseMap != map || !model->materials[1].diffuseMap.empty())
                    return 5;
                if (glmFindMaterial(model.get(), last) != count) return 6;
                // Groups without triangles, such as "default" here, are left out; the one that
                // holds the face must use the last material.
                for (const ObjGroup* g = model->groups.get(); g; g = g->next.get())
                    if (g->triangleCount > 0 && g->material != count) return 7;
                return 0;
            },
            std::size_t(216) << 20, 30);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0);
        // 16 MB and ten times the 20 MB library make 216 MB, written here in kilobytes.
        EXPECT_LT(run.peakGrowthKb, 216 * 1024);
    }
}

TEST(ShortText, KeepsAnyBytesInlineOrOnTheHeap)
{
    // The lengths are 0, 1, 3, 15, 16 and 304. Sixteen characters and their closing zero cannot
    // fit into an object of 16 bytes, so the last two texts need the heap. Two texts hold a zero
    // byte inside, which cuts them short if a length is ever taken with strlen.
    const std::string texts[] = {"", "a", std::string("n\0m", 3), std::string(15, 'x'), std::string(16, 'y'),
                                 std::string(300, 'z') + std::string(1, '\0') + "end"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        ShortText a(text);
        EXPECT_EQ(a.size(), text.size());
        EXPECT_EQ(a.view(), text);
        // A closing zero follows the full length, whatever zeros the text has inside.
        EXPECT_EQ(a.c_str()[text.size()], '\0');
        ShortText b(a);
        ShortText c(std::move(b));
        EXPECT_EQ(c, text);
        // A text that was moved from must be empty, not merely valid.
        EXPECT_TRUE(b.empty());
        // The remainder is 1 for any text that has a character and 0 for the empty one, so substr
        // never starts past the end. The source lies in the target's own storage, so the
        // assignment must copy it before letting the old storage go.
        c = c.view().substr(1 % (text.size() + 1));  // assigned from a view of itself
        EXPECT_EQ(c.view(), text.substr(1 % (text.size() + 1)));
        a = std::string("other");
        EXPECT_EQ(a, "other");
        // Moves over a text that already has a value, which has to be replaced whether either side
        // is inline or on the heap.
        a = std::move(c);
        EXPECT_EQ(a.view(), text.substr(1 % (text.size() + 1)));
    }
    // The size counts where texts are held by the million, as in the library of newmtl lines
    // above; a larger object would raise the memory of each one.
    EXPECT_EQ(sizeof(ShortText), 16u);
}

TEST(ObjModel, HelpersFindGroupsMaterialsAndDirectories)
{
    // The directory ends with the last "/". A backslash counts only when there is no "/" at all,
    // so "a\b/c\ship.obj" gives "a\b/" and not "a\b/c\". The separator is kept, so a file name can
    // be appended directly.
    const std::pair<const char*, const char*> directories[] = {
        {"C:\\models\\ship.obj", "C:\\models\\"}, {"data/obj/ship.obj", "data/obj/"},
        {"ship.obj", ""},                          {"a\\b/c\\ship.obj", "a\\b/"},
        {"/ship.obj", "/"},
    };
    for (const auto& [path, directory] : directories) EXPECT_EQ(glmModelDirectory(path), directory) << path;

    ObjModel m;
    m.materials.resize(3);
    m.materials[0].name = "default";
    m.materials[1].name = "twice";
    m.materials[2].name = "twice";
    testing::internal::CaptureStdout();
    // With two materials of one name the first is found. The comparison heeds case, so "Twice" is
    // unknown and gives 0, the index of "default". Only this miss prints a line, as the captured
    // output shows.
    EXPECT_EQ(glmFindMaterial(&m, "twice"), 1u);
    EXPECT_EQ(glmFindMaterial(&m, "Twice"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "glmFindMaterial():  can't find material \"Twice\".\n");

    ObjGroup* a = glmNewGroup(&m, "a");
    ObjGroup* b = glmNewGroup(&m, "b");
    // Asking for a name that exists returns the group already made: the count stays at 2, and the
    // group is not moved to the head of the list, where b remains.
    EXPECT_EQ(glmNewGroup(&m, "a"), a);
    EXPECT_EQ(m.groupCount, 2u);
    EXPECT_EQ(m.groups.get(), b);
    EXPECT_EQ(glmGroupByName(&m, "b"), b);
    // An unknown group gives null, unlike an unknown material, which gives the default; callers
    // have to check.
    EXPECT_EQ(glmGroupByName(&m, "c"), nullptr);
}

}  // namespace
