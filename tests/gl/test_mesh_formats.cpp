// STL, PLY and OFF models opened as the window opens them: into the
// document's place, framed, drawn with their normals and colours; hostile
// headers refused with a reason while the model on screen stays; every
// prefix of each file read without a step past its end.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "core/FileOpener.h"
#include "core/Viewer.h"
#include "navigation/Navigator.h"
#include "off/OffReader.h"
#include "ply/PlyReader.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"
#include "stl/StlReader.h"

namespace {

using Rgb = std::array<int, 3>;

// The cube of edge 2 about the origin: its 8 corners and its 6 faces as
// quads wound outwards.
const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
// Bit 0 of a corner's index picks the side in x, bit 1 in y and bit 2 in z, so corner 5 (1 + 4) is
// (1, -1, 1). The writers split a quad q into (q0, q1, q2) and (q0, q2, q3), which keeps the
// outward winding and gives the 12 triangles and 36 corners the tests count.
const int kQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

// Without `bigEndian` the bytes go out in the host's own order, with it reversed, so the flag
// means what it says on a little-endian host: there a 32-bit 12 is 0C 00 00 00, or 00 00 00 0C
// reversed. The reversed loop tests `i` before lowering it, so it ends after index 0 although `i`
// is unsigned.
void appendBytes(std::string& out, const void* data, std::size_t size, bool bigEndian = false)
{
    const char* p = static_cast<const char*>(data);
    if (!bigEndian) out.append(p, size);
    else
        for (std::size_t i = size; i-- > 0;) out.push_back(p[i]);
}
// Callers name T outright because it fixes the width in the file: `append<std::uint32_t>(bytes,
// 12)` writes four bytes whatever the type of the argument.
template <typename T>
void append(std::string& out, T value, bool bigEndian = false)
{
    appendBytes(out, &value, sizeof value, bigEndian);
}

// The facet normals are written as 0 0 0, so the reader has only the winding to tell which side is
// out.
std::string stlText()
{
    std::string text = "solid cube\n";
    for (const auto& q : kQuads) {
        const int tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (const auto& t : tris) {
            text += "  facet normal 0 0 0\n    outer loop\n";
            for (int c : t)
                text += "      vertex " + std::to_string(kCorners[c][0]) + " " + std::to_string(kCorners[c][1]) + " " +
                        std::to_string(kCorners[c][2]) + "\n";
            text += "    endloop\n  endfacet\n";
        }
    }
    return text + "endsolid cube\n";
}

// A binary STL whose header begins with "solid", as some exporters write;
// `clockwise`: the corners wound the other way, with outward normals (as
// trueSpace writes them).
std::string stlBinary(bool clockwise = false)
{
    // The header is filled up to exactly 80 bytes, since the triangle count must start at offset
    // 80. With 50 bytes a triangle the whole file is 80 + 4 + 12 * 50 = 684 bytes, and the first
    // word alone can't tell it from a text file.
    std::string bytes = "solid binary cube";
    bytes.resize(80, ' ');
    append<std::uint32_t>(bytes, 12);
    for (const auto& q : kQuads) {
        const int tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (const auto& t : tris) {
            // The axis all four corners of the face share, and its side.
            for (int k = 0; k < 3; ++k) {
                // Three corners are enough to find the axis, as the fourth lies in their plane.
                // The cube reaches from -1 to 1 about the origin, so the shared coordinate is
                // itself the unit outward normal: quad {1, 3, 7, 5} has x = 1 throughout and gives
                // (1, 0, 0). The other winding gets a zero normal.
                const bool shared = kCorners[q[0]][k] == kCorners[q[1]][k] && kCorners[q[0]][k] == kCorners[q[2]][k];
                append<float>(bytes, clockwise && shared ? kCorners[q[0]][k] : 0.0f);
            }
            // Swapping the last two corners turns the winding round while the triangle keeps its
            // first corner and its place.
            const int order[2][3] = {{0, 1, 2}, {0, 2, 1}};
            for (int c : order[clockwise ? 1 : 0])
                for (int k = 0; k < 3; ++k) append<float>(bytes, kCorners[t[c]][k]);
            // The two attribute bytes complete the 50-byte record, after 12 floats (48 bytes).
            // Without them the following triangles would be read out of step.
            append<std::uint16_t>(bytes, 0);
        }
    }
    return bytes;
}

// Red vertices (uchar colours) with normals, quads, an unknown property
// and an unknown element, and a header line without its "comment" word
// (Blender 2.47 writes one).
std::string plyText()
{
    std::string text =
        "ply\nformat ascii 1.0\ncomment a cube\nCreated by hand, a cube\nelement vertex 8\nproperty float x\nproperty float y\n"
        "property float z\nproperty float nx\nproperty float ny\nproperty float nz\nproperty uchar red\n"
        "property uchar green\nproperty uchar blue\nproperty float confidence\nelement face 6\n"
        "property list uchar int vertex_indices\nelement edge 1\nproperty int vertex1\nproperty int vertex2\n"
        "end_header\n";
    // A row holds ten values in the header's order: position, normal, colour, confidence. The
    // factor 0.577 is about 1 / sqrt(3), which makes the corner's diagonal nearly a unit normal.
    for (const auto& c : kCorners)
        text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + " " +
                std::to_string(c[0] * 0.577f) + " " + std::to_string(c[1] * 0.577f) + " " +
                std::to_string(c[2] * 0.577f) + " 230 20 10 0.5\n";
    for (const auto& q : kQuads)
        text += "4 " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
                std::to_string(q[3]) + "\n";
    // The one row of the "edge" element, which the header declares last, so it has to follow the
    // faces.
    return text + "0 1\n";
}

// Green vertices (float colours), a skipped list property and a skipped
// double; triangles, with the byte order given.
std::string plyBinary(bool bigEndian)
{
    // The double stands before x, so a reader that doesn't step over its 8 bytes takes the
    // position from the wrong place. A vertex row is 8 + 12 + 12 = 32 bytes, a face row 1 + 12 + 2
    // + 4 = 19. Both byte orders give the same length.
    std::string bytes = std::string("ply\nformat ") + (bigEndian ? "binary_big_endian" : "binary_little_endian") +
                        " 1.0\nelement vertex 8\nproperty double weight\nproperty float x\nproperty float y\n"
                        "property float z\nproperty float red\nproperty float green\nproperty float blue\n"
                        "element face 12\nproperty list uchar uint vertex_indices\n"
                        "property list ushort short texnumbers\nend_header\n";
    for (const auto& c : kCorners) {
        append<double>(bytes, 1.5, bigEndian);
        for (int k = 0; k < 3; ++k) append<float>(bytes, c[k], bigEndian);
        append<float>(bytes, 0.05f, bigEndian);
        append<float>(bytes, 0.9f, bigEndian);
        append<float>(bytes, 0.1f, bigEndian);
    }
    for (const auto& q : kQuads) {
        const int tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (const auto& t : tris) {
            append<std::uint8_t>(bytes, 3);
            for (int c : t) append<std::uint32_t>(bytes, static_cast<std::uint32_t>(c), bigEndian);
            // The skipped list has its own count, 2, in another type than the index list's. It
            // ends the row, so its length must be worked out to find where the next face begins.
            append<std::uint16_t>(bytes, 2, bigEndian);
            append<std::int16_t>(bytes, 7, bigEndian);
            append<std::int16_t>(bytes, -7, bigEndian);
        }
    }
    return bytes;
}

// Quads with a colour each (ignored), a comment, the counts on their own line.
std::string offText()
{
    std::string text = "OFF\n# a cube\n8 6 12\n";
    for (const auto& c : kCorners)
        text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    for (const auto& q : kQuads)
        text += "4 " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
                std::to_string(q[3]) + " 255 0 0\n";
    return text;
}

// The tests look here for what openFile() has loaded, so this has to be the renderer that
// openFile() loads into.
Renderer& renderer()
{
    return test::drawingEngine().renderer;
}

// The framed model's pixel at the middle of the surface.
Rgb framedCentre()
{
    // The eye starts from the same place and direction each time, so framing doesn't depend on
    // where an earlier picture left it and two pictures can be compared.
    Viewpoint& eye = *Viewer::instance().navigator()->getViewpoint();
    eye.setPosition(0, 30, 100);
    eye.setHeading(0);
    eye.setPitch(0);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and this
    // function returns a colour.
    EXPECT_TRUE(renderer().frameLoadedModels(1.0));
    renderer().drawFrame();
    // The drawing commands must be finished before the surface's memory is read for the pixel.
    glFinish();
    return test::drawingEngine().surface.pixel(128, 128);
}

enum class Look { Grey, Red, Green };

// The margins leave room for shading, which changes brightness more than hue. Grey wants
// neighbouring channels less than 8 apart and red between 40 and 220, so a nearly black or white
// pixel fails. Red and green must lead both other channels by more than 60: an unshaded 230, 20,
// 10 passes as red.
bool looks(const Rgb& c, Look look)
{
    switch (look) {
    case Look::Grey: return std::abs(c[0] - c[1]) < 8 && std::abs(c[1] - c[2]) < 8 && c[0] > 40 && c[0] < 220;
    case Look::Red: return c[0] > c[1] + 60 && c[0] > c[2] + 60;
    case Look::Green: return c[1] > c[0] + 60 && c[1] > c[2] + 60;
    }
    return false;
}

// What a file should give once opened: the extension in `name` picks the reader, `look` is the
// colour expected on screen, and `fileNormals` tells whether corners carry normals from the file.
struct GoodFile {
    const char* name;
    std::string bytes;
    Look look;
    bool fileNormals;
};

// Only cube.ply brings usable normals: the text STL's are zero, as are the binary one's here, and
// the others have none. The upper-case ".STL" checks that the extension's case doesn't matter.
// cube.off looks grey because its face colours are ignored.
std::vector<GoodFile> goodFiles()
{
    return {{"cube.stl", stlText(), Look::Grey, false},          {"binary.STL", stlBinary(), Look::Grey, false},
            {"cube.ply", plyText(), Look::Red, true},            {"little.ply", plyBinary(false), Look::Green, false},
            {"big.ply", plyBinary(true), Look::Green, false},    {"cube.off", offText(), Look::Grey, false}};
}

TEST(MeshFormats, EachFormatOpensIntoTheDocumentPlaceFramedWithItsColours)
{
    LoadedModels& models = renderer().models();
    for (const GoodFile& f : goodFiles()) {
        SCOPED_TRACE(f.name);
        test::writeFile(f.name, f.bytes);
        test::MessageRecorder boxes;
        OpenOutcome outcome;
        // The outcome comes back through the captured reference, as the opening runs inside the
        // lambda.
        test::captureOutput([&] { outcome = openFile({fileKindForPath(f.name), f.name}); });
        ASSERT_TRUE(outcome.loaded()) << outcome.error;
        EXPECT_EQ(outcome.load.triangles, 12);
        EXPECT_TRUE(boxes.messages().empty());
        // An ASSERT, because the next line dereferences the scene model. It ends the whole test,
        // so the remaining files are then not tried.
        ASSERT_TRUE(models.documentLoaded());
        const SceneModel& model = *models.sceneModel();
        EXPECT_EQ(model.name(), f.name);
        EXPECT_EQ(model.totalTriangles(), 12);
        EXPECT_EQ(models.documentTriangles(), 12);
        ASSERT_EQ(model.shapeCount(), 1);
        const SceneShape& shape = *model.shapeAt(0);
        ASSERT_EQ(shape.cornerCount(), 36);
        // The file's normals where it has them, else facet normals.
        EXPECT_EQ(shape.corner(0).normal == SceneShape::kAbsent, !f.fileNormals);
        ASSERT_EQ(model.materialCount(), 1);
        // The material stays the same grey for coloured files too: their colours belong to the
        // corners, checked below.
        EXPECT_FLOAT_EQ(model.materialAt(0).red, 0.7f);
        if (f.look == Look::Grey) {
            EXPECT_EQ(shape.cornerColor(0), SceneShape::kAbsent);
        } else {
            // `kAbsent` is no index into the colours, so the lookup on the next line must not be
            // reached with it.
            ASSERT_NE(shape.cornerColor(0), SceneShape::kAbsent);
            const auto colour = shape.color(shape.cornerColor(0));
            // Byte colours are expected scaled to 0..1, so 230 becomes about 0.902, while float
            // colours come through as written.
            EXPECT_NEAR(colour[0], f.look == Look::Red ? 230 / 255.0 : 0.05, 1e-3);
            EXPECT_NEAR(colour[1], f.look == Look::Red ? 20 / 255.0 : 0.9, 1e-3);
        }
        // Every corner of the cube lies on it: nothing was read out of place.
        for (int i = 0; i < shape.cornerCount(); ++i) {
            // Each coordinate is 1 or -1, so the absolute values add up to 3. A value read from
            // the wrong offset or in the wrong byte order would almost surely break the sum.
            const auto v = shape.vertex(shape.corner(i).position);
            EXPECT_FLOAT_EQ(std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]), 3.0f);
        }
        const Rgb centre = framedCentre();
        EXPECT_TRUE(looks(centre, f.look)) << centre[0] << " " << centre[1] << " " << centre[2];
    }
}

// Outward normals with clockwise corners: the normal is believed, so the
// outside faces the eye and the picture is the counter-clockwise cube's.
TEST(MeshFormats, ClockwiseStlFacetsWithOutwardNormalsShowTheirOutside)
{
    LoadedModels& models = renderer().models();
    Rgb pictures[2];
    for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        const std::string name = clockwise ? "clockwise.stl" : "anticlockwise.stl";
        test::writeFile(name, stlBinary(clockwise));
        OpenOutcome outcome;
        test::captureOutput([&] { outcome = openFile({fileKindForPath(name), name}); });
        ASSERT_TRUE(outcome.loaded()) << outcome.error;
        const SceneShape& shape = *models.sceneModel()->shapeAt(0);
        ASSERT_EQ(shape.cornerCount(), 36);
        for (int t = 0; t < 12; ++t) {
            const auto a = shape.vertex(shape.corner(3 * t).position);
            const auto b = shape.vertex(shape.corner(3 * t + 1).position);
            const auto c = shape.vertex(shape.corner(3 * t + 2).position);
            // The winding's normal points away from the cube's centre.
            const float w[3] = {(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                                (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                                (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])};
            // The cube's centre is the origin, so the sum of the corners points outwards and its
            // dot product with the winding's normal must be positive. For corners 0, 2, 3 the
            // normal is (0, 0, -4) and the sum (-1, 1, -3), which gives 12; wound the other way it
            // would be -12. The clockwise file passes only if its corners were reordered on
            // loading.
            EXPECT_GT(w[0] * (a[0] + b[0] + c[0]) + w[1] * (a[1] + b[1] + c[1]) + w[2] * (a[2] + b[2] + c[2]), 0.0f)
                << "triangle " << t;
        }
        pictures[clockwise ? 1 : 0] = framedCentre();
    }
    // Two steps of 255 allow for rounding; a face lit from its wrong side should differ by more.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pictures[1][k], pictures[0][k], 2) << "channel " << k;
}

TEST(MeshFormats, HostileFilesAreRefusedWithTheirReasonAndTheModelOnScreenStays)
{
    LoadedModels& models = renderer().models();
    test::writeFile("keep.stl", stlText());
    // The model that has to survive the refusals below. Its name and its 12 triangles identify it
    // after each one.
    ASSERT_TRUE(openFile({FileKind::Document, "keep.stl"}).loaded());

    // The count claims 2147483648 triangles, one more than a signed 32-bit integer holds, with 16
    // bytes behind it. The size 84 + 50 * count must be worked out in 64 bits: in 32 bits the
    // product wraps to 0 and the file would seem long enough.
    std::string hugeStl = "solid";
    hugeStl.resize(80, ' ');
    append<std::uint32_t>(hugeStl, 0x80000000u);
    hugeStl.resize(100, '\0');
    std::string cutStl = stlBinary();
    cutStl.resize(cutStl.size() - 10);
    // Three bytes less leaves the last face's second list its count of 2 but one of its four
    // bytes, hence "item 12" in the expected reason.
    std::string cutPly = plyBinary(false);
    cutPly.resize(cutPly.size() - 3);
    // Three vertices and a promise of four faces: each case that uses this head adds four face
    // lines, so that only the fault it is about can refuse it.
    const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                "property float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n"
                                "0 0 0\n1 0 0\n0 1 0\n";
    std::string hugeList = "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\n"
                           "property float y\nproperty float z\nelement face 1\n"
                           "property list uint int vertex_indices\nend_header\n";
    for (int k = 0; k < 3; ++k) append<float>(hugeList, 0.0f);
    // The largest unsigned 32-bit count, which is -1 if taken as signed, followed by a single
    // index.
    append<std::uint32_t>(hugeList, 0xFFFFFFFFu);
    append<std::int32_t>(hugeList, 0);

    // An empty `reason` marks a file that must load. Those hold faces of 0, 1 or 2 corners, which
    // are valid but give no triangle, so just the one full face counts. The other reasons are
    // matched as parts of the message.
    const struct {
        const char* name;
        std::string bytes;
        long long triangles;  // when it loads
        const char* reason;   // when it is refused
    } cases[] = {
        {"huge.stl", hugeStl, 0, "not an STL file"},
        {"cut.stl", cutStl, 0, "not an STL file"},
        {"facet.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n", 0,
         "line 6: \"vertex\" expected"},
        {"word.stl", "solid x\nfacet normal 0 0 one\n", 0, "line 2: the facet's normal needs three numbers"},
        {"faces.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
                      "element face 2147483648\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n",
         0, "element \"face\" claims 2147483648 items, more than the file holds"},
        {"vertices.ply", "ply\nformat binary_big_endian 1.0\nelement vertex 4294967295\nproperty float x\n"
                         "property float y\nproperty float z\nend_header\n",
         0, "element \"vertex\" claims 4294967295 items"},
        {"middle.ply", "ply\nformat binary_middle_endian 1.0\nend_header\n", 0,
         "header line 2: unknown format \"format binary_middle_endian 1.0\""},
        {"noply.ply", "PLY\n", 0, "not a PLY file"},
        {"cut.ply", cutPly, 0, "item 12 of \"face\" lists 2 values, more than the file holds"},
        {"list.ply", hugeList, 0, "lists 4294967295 values, more than the file holds"},
        {"short lists.ply", plyHead + "0\n1 0\n2 0 1\n3 0 1 2\n", 1, ""},
        {"range.ply", plyHead + "3 0 1 2\n3 0 1 9\n0\n0\n", 0, "face 2 names vertex 9 of 3"},
        {"negative.ply", plyHead + "3 0 -1 2\n0\n0\n0\n", 0, "face 1 names vertex -1 of 3"},
        {"counts.off", "OFF\n2147483648 1 0\n0 0 0\n", 0, "are more than the file holds"},
        {"range.off", "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", 0, "line 5: face 1 names vertex 3 of 3"},
        {"short lists.off", "OFF\n3 3 0\n0 0 0\n1 0 0\n0 1 0\n0\n2 0 1\n3 0 1 2\n", 1, ""},
        {"nooff.off", "3 1 0\n", 0, "not an OFF file"},
        {"word.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 two\n", 0, "line 6: face 1 needs 3 indices"},
        {"word.ply", plyHead + "3 0 1 2.5\n0\n0\n0\n", 0, "a value is missing or no number in element \"face\""},
        {"cut.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1\n", 0, "line 6: face 1 has more corners than the file holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(c.name, c.bytes);
        test::MessageRecorder boxes;
        OpenOutcome outcome;
        test::captureOutput([&] { outcome = openFile({fileKindForPath(c.name), c.name}); });
        ASSERT_TRUE(outcome.attempted);
        if (c.reason[0] == '\0') {
            EXPECT_TRUE(outcome.loaded()) << outcome.error;
            EXPECT_EQ(outcome.load.triangles, c.triangles);
            EXPECT_EQ(models.sceneModel()->name(), c.name);
            // A file that loads replaces the document, so the kept model is opened again for the
            // refusals that follow.
            ASSERT_TRUE(openFile({FileKind::Document, "keep.stl"}).loaded());
            continue;
        }
        EXPECT_EQ(outcome.load.kind, LoadOutcome::Kind::Refused);
        EXPECT_NE(outcome.load.reason.find(c.reason), std::string::npos) << outcome.load.reason;
        // The status line names the file and the reason; one box says so.
        EXPECT_EQ(outcome.error, std::string(c.name) + ": " + outcome.load.reason);
        // Exactly one box, and an ASSERT because the next line reads the first message.
        ASSERT_EQ(boxes.messages().size(), 1u);
        EXPECT_NE(boxes.messages()[0].text.find(outcome.load.reason), std::string::npos);
        ASSERT_TRUE(models.documentLoaded());
        EXPECT_EQ(models.sceneModel()->name(), "keep.stl");
        EXPECT_EQ(models.sceneModel()->totalTriangles(), 12);
    }
}

// Every prefix of every file, each in a buffer of its own size, is read
// without a step past its end (the sanitizer build catches one) and either
// loads or is refused with a reason.
TEST(MeshFormats, EveryPrefixLoadsOrIsRefusedWithAReason)
{
    ErrorLog& log = test::ownLog();
    // One model serves all the reads, so a refused read must also clear what an earlier one left
    // in it; the shape count of 0 below checks that.
    SceneModel model(log);
    for (const GoodFile& f : goodFiles()) {
        SCOPED_TRACE(f.name);
        const std::string lower = [&] {
            std::string n = f.name;
            for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values other than EOF.
            return n;
        }();
        // The reader is picked here and called directly, without openFile(), since the file on
        // disk is named "prefix" and has no extension to go by.
        auto* read = lower.find(".stl") != std::string::npos   ? readStl
                     : lower.find(".ply") != std::string::npos ? readPly
                                                               : readOff;
        // Starts with the empty file and stops one byte short of the whole, which is read after
        // the loop.
        for (std::size_t n = 0; n < f.bytes.size(); ++n) {
            const std::string path = test::writeFile("prefix", f.bytes.substr(0, n));
            const LoadOutcome outcome = read(path, model, log);
            if (outcome.isLoaded()) {
                // A cut may fall behind the last data the reader needs, so loading is allowed, but
                // a prefix can't hold more triangles than the whole file.
                EXPECT_LE(outcome.triangles, 12) << n;
            } else {
                EXPECT_EQ(outcome.kind, LoadOutcome::Kind::Refused) << n;
                EXPECT_FALSE(outcome.reason.empty()) << n;
                EXPECT_EQ(model.shapeCount(), 0) << n;
            }
        }
        // The whole file loads.
        EXPECT_EQ(read(test::writeFile("prefix", f.bytes), model, log).triangles, 12);
    }
}

}  // namespace
