// Long number lists read on every core: the same pieces, numbers, counts and
// models as one thread gives, wherever the cuts between the threads fall.
// The threshold for sharing out is lowered so that small texts are cut
// between every few characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "base/ParallelWork.h"
#include "collada/ColladaLoader.h"
#include "collada/NumberTable.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "obj/ObjReaderOptimized.h"
#include "visibility/Octree.h"
#include "scene/SceneModel.h"
#include "scene/SceneShape.h"

namespace {

// Restores the usual threshold and slots at the end of a test.
struct UsualSharing {
    // The three settings are shared by the whole program, so a test that left them changed would
    // alter the tests after it. Doing this in a destructor puts them back even when a test leaves
    // early.
    ~UsualSharing()
    {
        parallel::setParallelTextBytes(parallel::kParallelTextBytes);
        parallel::setParallelPieces(0);
        collada::NumberTable::setSlots(collada::NumberTable::kSlots);
    }
};

// Everything a table gives for a text, read back in every way.
std::string readings(std::string_view text)
{
    // One table serves all four calls on purpose: each later call must cope with whatever the one
    // before it left in the table.
    collada::NumberTable table;
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // numbers. Comparing text also lets a nan match a nan, which comparing the doubles themselves
    // would not.
    out.precision(17);
    out << "count " << table.count(text) << "\n";
    const int pieces = table.split(text);
    out << "pieces " << pieces << ":";
    // The loop goes one index past the last piece, here and in the two loops below, so the answer
    // for a piece that isn't there is compared too. An empty text still reads index 0.
    for (int i = 0; i <= pieces; ++i) out << " [" << table.piece(i) << "]";
    out << "\ndoubles " << table.splitDoubles(text) << ":";
    for (int i = 0; i <= pieces; ++i) out << " " << table.asDouble(i);
    out << "\nints " << table.splitInts(text) << ":";
    for (int i = 0; i <= pieces; ++i) out << " " << table.asInt(i);
    return out.str();
}

}  // namespace

// Each text is first read with sharing switched off by a huge threshold, and that result is the
// yardstick for every mix of threshold and thread count. Nothing here says what the numbers should
// be, only that cutting the text leaves them unchanged.
TEST(ParallelReading, NumberListsReadTheSameOnAnyNumberOfThreads)
{
    UsualSharing usual;
    // The 28 digits and ".5e1" make 32 characters, so a cut to 29 keeps the point and loses the
    // "5e1" after it.
    const std::string longPiece = "1234567890123456789012345678.5e1";  // cut to 29 characters
    // The texts put awkward things where a cut may fall: no text at all, only blanks, runs of
    // mixed blanks, numbers with letters in them, values out of range. The last one is 164
    // characters long, so among 13 threads the average share is under 13 characters, far less than
    // its run of 100 letters or of 60 blanks.
    const std::string texts[] = {
        "",
        "     ",
        "7",
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
        "   -1.5   2.25e3  0x1p4\n\t8   inf  nan  -0  +3 ",
        "12abc 4.5.6 -- 99999999999 -99999999999 0.000001 1e-320 1e400",
        longPiece + " " + longPiece + "  " + longPiece,
        std::string(100, 'x') + " 5 " + std::string(60, ' ') + "6",
    };
    // Three slots are fewer than most of the texts have pieces, so this round also checks that the
    // table fills up at the same piece whichever thread finds it.
    const int slotsCases[] = {collada::NumberTable::kSlots, 3};
    for (const int slots : slotsCases) {
        collada::NumberTable::setSlots(slots);
        for (const std::string& text : texts) {
            SCOPED_TRACE("slots " + std::to_string(slots) + ", text \"" + text + "\"");
            // The threshold alone forces one thread here. The piece count set by the previous
            // round of the inner loops is still in force, but it has no effect on a text shorter
            // than the threshold.
            parallel::setParallelTextBytes(std::size_t{1} << 30);
            const std::string single = readings(text);
            // Every text over 40 characters has at least three pieces, so it must fill all three
            // slots. Shorter ones may not: "7" has a single piece.
            if (slots == 3 && text.size() > 40) {
                EXPECT_NE(single.find("pieces 3:"), std::string::npos) << single;
            }
            for (const std::size_t threshold : {1, 3, 13})
                for (const unsigned pieces : {2u, 3u, 5u, 8u, 13u}) {
                    SCOPED_TRACE("threshold " + std::to_string(threshold) + ", pieces " + std::to_string(pieces));
                    parallel::setParallelTextBytes(threshold);
                    parallel::setParallelPieces(pieces);
                    // Makes sure the text really is shared out, since otherwise the next check
                    // would compare one thread with itself. With threshold 1 the text "7" is
                    // expected to go to as many as 13 pieces, more than it has characters; with
                    // threshold 3 it stays whole.
                    EXPECT_EQ(parallel::piecesFor(text.size()), text.size() >= threshold ? pieces : 1u);
                    EXPECT_EQ(readings(text), single);
                }
        }
    }
}

namespace {

// A grid of quads as a document of two meshes, one of triangles and one of
// a polylist (quads and triangles), with a few indices beyond the arrays.
std::string gridDocument(int side)
{
    std::string positions, normals, uvs, p, vcount, polyP;
    char number[64];
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x) {
            // The double blank and the line end vary the separators, so cuts also fall between two
            // blanks. The height runs from -0.333333 to 0.666667: x = 1, z = 0 gives 0.7 -
            // 0.333333 = 0.366667.
            std::snprintf(number, sizeof number, "%d %.6g  %d\n", x, 0.1 * ((x * 7 + z * 3) % 11) - 0.333333, -z);
            positions += number;
            // The blank comes first here, so this list starts with a separator and ends on a
            // digit, the reverse of the positions.
            std::snprintf(number, sizeof number, " %.9f 1 0", 0.001 * x);
            normals += number;
            std::snprintf(number, sizeof number, "%.4f %.4f ", x / double(side), z / double(side));
            uvs += number;
        }
    int triangles = 0, polygons = 0;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            // Corners are numbered row by row from 0, with side + 1 to a row. For side 12, x = 0
            // and z = 1 this gives a = 13, b = 14, c = 27 and d = 26.
            const int a = z * (side + 1) + x;
            const int b = a + 1, c = a + side + 2, d = a + side + 1;
            // Each corner number is written twice because the triangles have two inputs, the
            // vertex at offset 0 and the normal at offset 1.
            for (int corner : {a, b, c, a, c, d}) p += std::to_string(corner) + " " + std::to_string(corner) + " ";
            triangles += 2;
            // For side 12 this picks 48 of the 144 cells. They give one triangle each and the
            // other 96 a quad, so the polylist comes to 48 + 2 * 96 = 240 triangles.
            if ((x + z) % 3 == 0) {
                vcount += "3 ";
                // The polylist has a single input, so a corner is one number here and not a pair.
                for (int corner : {a, b, c}) polyP += std::to_string(corner) + "  ";
            } else {
                vcount += "4\n";
                for (int corner : {a, b, c, d}) polyP += std::to_string(corner) + " ";
            }
            ++polygons;
        }
    // With two inputs a triangle takes six numbers and this adds four, so the list also runs out
    // before the last corner. The 867 corners expected of the grid count that corner all the same.
    p += "999999 0 1 77777";  // one more triangle, two of its indices beyond the arrays
    ++triangles;
    const int vertices = (side + 1) * (side + 1);
    // The count is of single numbers and the accessor's is of whole entries: 507 numbers with
    // stride 3 make 169 entries.
    auto source = [](const std::string& id, int count, int stride, const std::string& numbers) {
        return "        <source id=\"" + id + "\">\n          <float_array id=\"" + id + "-array\" count=\"" +
               std::to_string(count) + "\">" + numbers + "</float_array>\n          <technique_common>\n" +
               "            <accessor source=\"#" + id + "-array\" count=\"" + std::to_string(count / stride) +
               "\" stride=\"" + std::to_string(stride) + "\"/>\n          </technique_common>\n        </source>\n";
    };
    // Both meshes get the same three arrays, under ids that start with their own name so that
    // references stay within the mesh. The arrays are captured by reference and must be complete
    // before this is called.
    auto mesh = [&](const std::string& id, const std::string& primitive) {
        return "    <geometry id=\"" + id + "\">\n      <mesh>\n" + source(id + "-pos", 3 * vertices, 3, positions) +
               source(id + "-nor", 3 * vertices, 3, normals) + source(id + "-uv", 2 * vertices, 2, uvs) +
               "        <vertices id=\"" + id + "-v\">\n          <input semantic=\"POSITION\" source=\"#" + id +
               "-pos\"/>\n        </vertices>\n" + primitive + "      </mesh>\n    </geometry>\n";
    };
    const std::string grid =
        mesh("grid", "        <triangles count=\"" + std::to_string(triangles) + "\">\n" +
                         "          <input semantic=\"VERTEX\" source=\"#grid-v\" offset=\"0\"/>\n" +
                         "          <input semantic=\"NORMAL\" source=\"#grid-nor\" offset=\"1\"/>\n" +
                         "          <p>" + p + "</p>\n        </triangles>\n");
    const std::string poly =
        mesh("poly", "        <polylist count=\"" + std::to_string(polygons) + "\">\n" +
                         "          <input semantic=\"VERTEX\" source=\"#poly-v\" offset=\"0\"/>\n" +
                         "          <vcount>" + vcount + "</vcount>\n          <p>" + polyP + "</p>\n" +
                         "        </polylist>\n");
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA version=\"1.4.1\">\n  <library_geometries>\n" +
           grid + poly + "  </library_geometries>\n</COLLADA>\n";
}

// Every array of every shape and the error log's entries, as text.
std::string loadedModel(const std::string& path)
{
    // The log is declared before the loader, which is given it, so it is destroyed after the
    // loader.
    ErrorLog log("parallel_log.txt");
    ColladaLoader loader(log);
    // A function that returns a value can't use the ASSERT macros, so a failed load is reported
    // and the writing goes on.
    EXPECT_NE(loader.load(path), nullptr);
    const SceneModel& model = loader.model();
    std::ostringstream out;
    // Nine significant digits are enough to tell any two different floats apart.
    out.precision(9);
    out << "T " << model.totalTriangles() << "\n";
    for (int s = 0; s < model.shapeCount(); ++s) {
        const SceneShape& shape = *model.shapeAt(s);
        out << "S " << shape.id() << " " << shape.vertexCount() << " " << shape.normalCount() << " "
            << shape.texCoordCount() << " " << shape.cornerCount() << "\nV";
        for (int i = 0; i < shape.vertexCount(); ++i)
            for (float v : shape.vertex(i)) out << " " << v;
        out << "\nN";
        for (int i = 0; i < shape.normalCount(); ++i)
            for (float v : shape.normal(i)) out << " " << v;
        out << "\nUV";
        for (int i = 0; i < shape.texCoordCount(); ++i)
            for (double v : shape.texCoord(i)) out << " " << v;
        out << "\nC";
        for (int i = 0; i < shape.cornerCount(); ++i) {
            const SceneShape::Corner& c = shape.corner(i);
            out << " " << c.position << "/" << c.normal << "/" << c.texCoord << "/" << c.material;
        }
        out << "\nR";
        for (const SceneShape::Run& run : shape.runs()) out << " " << run.firstCorner << ":" << run.symbolNumber;
        out << "\n";
    }
    // Entries are written in the order the log holds them, so the same messages in another order
    // count as a difference.
    for (int i = 0; i < log.entryCount(); ++i) out << "E " << log.entry(i).level << " " << log.entry(i).message << "\n";
    return out.str();
}

}  // namespace

// One document is loaded whole and then again under every mix of threshold and thread count. The
// fixed strings in between prove that the yardstick holds real content, because two equally empty
// results would match as well.
TEST(ParallelReading, ADocumentLoadsTheSameOnAnyNumberOfThreads)
{
    UsualSharing usual;
    test::MessageRecorder boxes;
    const std::string path = test::writeFile("grid.dae", gridDocument(12));
    parallel::setParallelTextBytes(std::size_t{1} << 30);
    const std::string single = loadedModel(path);
    // What the comparison is about: both meshes with all their corners.
    EXPECT_NE(single.find("T 529\n"), std::string::npos) << single.substr(0, 200);
    // The grid has 13 * 13 = 169 vertices and 2 * 144 + 1 = 289 triangles, hence 867 corners.
    // Together with the polylist's 240 triangles that makes the total of 529.
    EXPECT_NE(single.find("S grid 169 169 0 867\n"), std::string::npos);
    // The polylist names no normals, and neither mesh names its texture coordinates, so those
    // sources are in the document but count as 0 in the shapes.
    EXPECT_NE(single.find("S poly 169 0 0 "), std::string::npos);
    EXPECT_NE(single.find("E 2 Triangles with no material\n"), std::string::npos);
    // The thresholds decide which lists are shared. At 1 nearly everything is cut; at 1000 the
    // vcount text, 288 characters, is below the limit while the positions are above it.
    for (const std::size_t threshold : {1, 7, 64, 1000})
        for (const unsigned pieces : {2u, 3u, 7u}) {
            SCOPED_TRACE(std::to_string(threshold) + " bytes, " + std::to_string(pieces) + " pieces");
            parallel::setParallelTextBytes(threshold);
            parallel::setParallelPieces(pieces);
            EXPECT_EQ(loadedModel(path), single);
        }
}

namespace {

template <typename Floats>
void putFloats(std::ostringstream& out, const char* name, const Floats& values)
{
    out << name;
    for (float v : values) out << " " << v;
    out << "\n";
}

// Everything the plain reader made of a file, and everything it said.
std::string objReading(const std::string& path)
{
    std::ostringstream out;
    out.precision(9);
    test::Output said = test::captureOutput([&] {
        ObjModel* read = nullptr;
        const LoadOutcome outcome = readObjPlain(path, read);
        test::ModelPtr model(read);
        // Written before the check for a missing model, so that a refused file is compared by its
        // reason and not just by having no model.
        out << "outcome " << static_cast<int>(outcome.kind) << " " << outcome.triangles << " " << outcome.reason << "\n";
        if (!model) return;
        out << "counts " << model->vertexCount << " " << model->normalCount << " " << model->texCoordCount << " "
            << model->triangleCount << "\n";
        putFloats(out, "v", model->vertices);
        putFloats(out, "vt", model->texCoords);
        putFloats(out, "vn", model->normals);
        putFloats(out, "fn", model->facetNormals);
        out << "t";
        for (const ObjTriangle& t : model->triangles)
            for (int k = 0; k < 3; ++k)
                out << " " << t.vertexIndices[k] << "/" << t.texCoordIndices[k] << "/" << t.normalIndices[k];
        out << "\n";
        // The groups are a linked list and are written in list order, so both the order in which
        // they were made and the order of triangles within each are compared.
        for (const ObjGroup* g = model->groups.get(); g; g = g->next.get()) {
            out << "g " << g->name << " m" << g->material << ":";
            for (std::uint32_t i = 0; i < g->triangleCount; ++i) out << " " << g->triangles[i];
            putFloats(out, " box", g->bounds);
        }
        putFloats(out, "box", model->bounds);
    });
    return out.str() + "OUT " + said.out + "ERR " + said.err;
}

}  // namespace

// Every face here is complete on its own line, but the negative indices still depend on what came
// earlier. At "f -1/-1/-1 -2/-2/-1 -3/-1/-1" six vertices and two texture coordinates have been
// read, so it means vertices 6, 5 and 4 and texture coordinates 2, 1 and 2. A part that starts
// just above that line must learn those counts from the parts before it.
const char* const kPlainLines =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\nusemtl red\nf 1/1/1 2/2/1 3/1/1\n"
    "f 1/1/1 3/1/1 4/2/1\nv 2 0 0\nv 2 1 0\nusemtl blue\nf 2/1/1 5/2/1 6/1/1 3/2/1\nusemtl red\n"
    "f -1/-1/-1 -2/-2/-1 -3/-1/-1\nv 3 0 0\nv 3 1 0\nf 5 7 8 6\nf 7/2 8/1 6/2\n";

// Files read in two to nine parts at once, so that the cuts fall on every
// kind of line: the model, or the refusal with its line, is the one reading
// in order gives.
TEST(ParallelReading, AnObjFileReadsTheSameInAnyNumberOfParts)
{
    UsualSharing usual;
    test::writeFile("parts.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    // Several entries run over a line end or lean on the line before, so a part can't tell from
    // its own first line alone where it stands.
    const std::string body =
        "# corners of every form\nmtllib parts.mtl\n"
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 -0.25\nv 2 2\n 2\n"  // a vertex over two lines
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nvn 0 1 0\n\n\n"
        "usemtl red\nf 1 2 3 4\nf 1/1 2/2 3/3\nf 1/1/1 2/2/2 3/3/1 4/4/2 5/1/1\n"
        "usemtl blue\nf 2//1 3//2 6//1\nf 1// 2//2 3//\n"  // the second takes its first normal from the face before
        "g ignored\nf -1 -2 -3\nf 4 5\n6\nusemtl red\nf 1 2 3 \n4 5\nvp 1 2\nf\nv 3 3 3\n"
        "f 1/2 3 4\nusemtl nothing\nf 6 5 4\nusemtl blue\nf 6 1 2\n";
    struct Case {
        // More than a label: names that begin with "plain lines" are also held to the stricter
        // check on the number of parts below.
        const char* name;
        std::string text;
    } cases[] = {
        {"every form", body},
        {"three times over", body + body + body},
        {"a vertex beyond the file near the end", body + body + "f 1 2 99\n" + body},
        {"a texture coordinate of none, early", "v 0 0 0\nf 1/1 1/1 1/1\n" + body + body},
        {"a negative index before anything", body + "f -40 1 2\n" + body},
        {"a face cut short at the end", body + "f 1 2"},
        {"Windows line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\nf 3 2 1\r\n"},
        {"plain lines", "mtllib parts.mtl\n" + std::string(kPlainLines)},
        {"plain lines with groups met again, unknown and without faces",
         "mtllib parts.mtl\n" + std::string(kPlainLines) +
             "usemtl nothing\nf 1 2 3\nusemtl blue\nusemtl red\nvt 0.5 0.5\nf 2/3 3/3 4/3\nvp 1 2\n"
             "usemtl nothing\nf 3 2 1\nusemtl blue\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::writeFile("parts.obj", c.text);
        parallel::setParallelTextBytes(std::size_t{1} << 30);
        const std::string inOrder = objReading(path);
        EXPECT_NE(inOrder.find("outcome"), std::string::npos);
        for (unsigned pieces = 2; pieces <= 9; ++pieces) {
            SCOPED_TRACE(pieces);
            parallel::setParallelTextBytes(1);
            parallel::setParallelPieces(pieces);
            // With a threshold of 1 every case is long enough to be shared, so the full number of
            // parts is always asked for.
            EXPECT_EQ(parallel::piecesFor(c.text.size()), pieces);
            EXPECT_EQ(objReading(path), inOrder);
            // Lines that each stand alone are read in the parts.
            if (std::string(c.name).rfind("plain lines", 0) == 0) {
                // piecesFor tells how many parts are asked for, this how many the last reading
                // used. It has to follow objReading directly. The other cases only have to give
                // the right result, however the reader gets there.
                EXPECT_EQ(objLastReadParts(), pieces);
            }
        }
    }
    // What the comparison is about.
    parallel::setParallelTextBytes(std::size_t{1} << 30);
    const std::string loaded = objReading(test::writeFile("parts.obj", body));
    EXPECT_NE(loaded.find("outcome 0 "), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("g blue m2:"), std::string::npos) << loaded;
    // The 18 is six vertices for each of the three bodies, including the one after the bad face.
    // The limit is therefore the whole file's count, which a part that knew only the lines above
    // its own would get wrong.
    const std::string refused = objReading(test::writeFile("parts.obj", body + body + "f 1 2 99\n" + body));
    EXPECT_NE(refused.find("names vertex 99 of 18"), std::string::npos) << refused;
}

namespace {

// A node and everything under it: cells, counts, each leaf's records and
// index classes.
void putTree(std::ostringstream& out, const Octree& node)
{
    // Writes the node before its children and the children in fixed order, so two trees give the
    // same text only if they have the same shape.
    out << "node " << node.triangleCount() << " " << node.halfSize() << " " << node.leafIndexCount();
    if (node.isLeaf()) {
        for (const OctreeTriangle& t : node.triangles()) {
            out << " " << t.ordinal << ":" << t.area;
            for (int k = 0; k < 3; ++k) out << "/" << t.corner[k] << "," << t.position[k][0] << "," << t.position[k][2];
        }
        for (int c = 0; c < 4; ++c) {
            out << "\nclass";
            for (std::int32_t i : node.classIndices(c)) out << " " << i;
        }
        out << "\n";
        return;
    }
    out << "\n";
    for (int k = 0; k < 8; ++k) {
        // The count is written even for a child that doesn't exist. Whether it does shows in the
        // "node" line that follows or is missing.
        out << "child " << k << " " << node.childCount(k) << "\n";
        if (node.child(k)) putTree(out, *node.child(k));
    }
}

// Everything the octree reader made of a file, its tree and what it said.
std::string octreeReading(const std::string& path)
{
    std::ostringstream out;
    out.precision(9);
    // Declared outside the lambda because it is written after the reading, also when the file gave
    // no model.
    Octree tree;
    test::Output said = test::captureOutput([&] {
        ObjModel* read = nullptr;
        const LoadOutcome outcome = readObjOptimized(path, tree, read);
        test::ModelPtr model(read);
        out << "outcome " << static_cast<int>(outcome.kind) << " " << outcome.triangles << "\n";
        if (!model) return;
        out << "normals " << model->normalCount << " leaf " << model->octreeLeafSize << "\n";
        putFloats(out, "vn", model->normals);
        // Only the first normalCount + 1 entries of three floats are compared: a normalCount of 2
        // gives 9 floats. Both arrays must be at least that long, as the copies below don't check.
        const std::size_t used = (std::size_t{model->normalCount} + 1) * 3;
        putFloats(out, "cp", std::vector<float>(model->cornerPositions.begin(), model->cornerPositions.begin() + used));
        putFloats(out, "cc", std::vector<float>(model->cornerColors.begin(), model->cornerColors.begin() + used));
        putFloats(out, "box", model->bounds);
    });
    putTree(out, tree);
    return out.str() + "OUT " + said.out + "ERR " + said.err;
}

}  // namespace

// A model large enough that the octree splits: model, records and tree are
// the same however many threads read and build it.
TEST(ParallelReading, AnOctreeLoadIsTheSameOnAnyNumberOfThreads)
{
    UsualSharing usual;
    test::writeFile("hills.mtl", "newmtl grass\nKd 0 1 0\nnewmtl rock\nKd 0.5 0.5 0.5\n");
    const int side = 150;  // 45,000 triangles: more than a leaf holds
    std::string text = "mtllib hills.mtl\n";
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x)
            text += "v " + std::to_string(x) + " " + std::to_string((x * 7 + z * 13) % 23) + " " + std::to_string(z) + "\n";
    for (int z = 0; z < side; ++z) {
        // The material changes with every row, so a part will often begin with faces whose
        // material was named in the part before it.
        text += z % 2 ? "usemtl rock\n" : "usemtl grass\n";
        for (int x = 0; x < side; ++x) {
            // Vertices in the file are numbered from 1, hence the + 1 that the grid document
            // lacks. For x = 0, z = 0 the corners are 1, 2, 153 and 152, as a row has 151
            // vertices.
            const int a = z * (side + 1) + x + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\nf " +
                    std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
        }
    }
    const std::string path = test::writeFile("hills.obj", text);
    parallel::setParallelTextBytes(std::size_t{1} << 30);
    const std::string inOrder = octreeReading(path);
    EXPECT_NE(inOrder.find("outcome 0 45000"), std::string::npos);
    // Only a node that isn't a leaf writes "child" lines, so finding one proves the tree has more
    // than a single leaf.
    EXPECT_NE(inOrder.find("child 7 "), std::string::npos);  // the root split
    for (unsigned pieces : {2u, 3u, 7u}) {
        SCOPED_TRACE(pieces);
        parallel::setParallelTextBytes(1);
        parallel::setParallelPieces(pieces);
        EXPECT_EQ(octreeReading(path), inOrder);
        // Each line of this file stands alone, so the reader must really have used all the parts.
        // Without this check a reader that fell back to one part would pass unnoticed.
        EXPECT_EQ(objLastReadParts(), pieces);
    }
}
