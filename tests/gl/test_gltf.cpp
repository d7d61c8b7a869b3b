// glTF documents written by the tests, opened as the window opens them
// (into the document's place, framed), their counts, skins and morphs read
// right, their materials drawn (two-sided, masked, blended, unlit, a map
// moved by its texture transform) and hostile references refused.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>
#include <meshoptimizer.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "PictureFiles.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "core/FileOpener.h"
#include "core/Viewer.h"
#include "gltf/GltfReader.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using Rgb = std::array<int, 3>;

// Turns each three bytes into four digits and pads the tail, so the result's length is a multiple
// of four and an empty input gives an empty text. One byte 1 gives "AQ==", the two bytes 1 and 2
// give "AQI=".
std::string base64(const std::string& bytes)
{
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // The bound adds to i instead of subtracting from size(), which is unsigned and would wrap
    // round for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Each byte goes through uint8_t first: where char is signed, a byte above 127 would
        // otherwise extend its sign over the bits of its neighbours.
        const unsigned v = unsigned(std::uint8_t(bytes[i])) << 16 | unsigned(std::uint8_t(bytes[i + 1])) << 8 |
                           std::uint8_t(bytes[i + 2]);
        // k counts down so that the highest six bits of the 24 come out first.
        for (int k = 3; k >= 0; --k) out += kDigits[(v >> (6 * k)) & 63];
    }
    // One or two bytes may be left here. When the length is a multiple of three, i equals size()
    // and neither branch runs.
    if (i + 1 == bytes.size()) {
        const unsigned v = unsigned(std::uint8_t(bytes[i])) << 16;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        // Sixteen bits fill two digits and four bits of a third, whose last two bits stay zero;
        // one '=' stands for the digit that is not there.
        const unsigned v = unsigned(std::uint8_t(bytes[i])) << 16 | unsigned(std::uint8_t(bytes[i + 1])) << 8;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Copies the value's bytes in the machine's own order. glTF data are little-endian, so the
// documents come out right on a little-endian host. T decides how many bytes are written: callers
// name it, or pass a variable of the exact type, where a literal would deduce a wider one.
template <typename T>
void append(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A document being written: one buffer, its views and accessors as JSON
// texts, and the rest of the document's JSON given by each test.
struct Document {
    // The bytes of buffer 0. It grows only at its end, because the texts in views already hold
    // offsets into it.
    std::string buffer;
    // One JSON object per view; the place in the list is the index by which accessors and images
    // refer to it.
    std::vector<std::string> views;
    // One JSON object per accessor, numbered by place as the views are.
    std::vector<std::string> accessors;

    // A view of the bytes (padded to 4), its index.
    int view(const std::string& bytes, int stride = 0)
    {
        while (buffer.size() % 4) buffer.push_back('\0');
        // The offset is taken after the padding and before the bytes are added. With 6 bytes in
        // the buffer, two zeros are added and the new view starts at 8. The length leaves the
        // padding out.
        std::string text = "{\"buffer\":0,\"byteOffset\":" + std::to_string(buffer.size()) +
                           ",\"byteLength\":" + std::to_string(bytes.size());
        // Stride 0 leaves byteStride out, which in glTF means that the elements lie tightly
        // packed.
        if (stride) text += ",\"byteStride\":" + std::to_string(stride);
        views.push_back(text + "}");
        buffer += bytes;
        return static_cast<int>(views.size()) - 1;
    }
    // Takes the JSON as it is and checks nothing, so that a test can describe accessors that point
    // outside their view or at no view. Returns the accessor's index.
    int accessor(const std::string& json)
    {
        accessors.push_back(json);
        return static_cast<int>(accessors.size()) - 1;
    }
    // Float VEC3 positions in a view of their own.
    int positions(const std::vector<float>& xyz)
    {
        std::string bytes;
        for (float f : xyz) append(bytes, f);
        const int v = view(bytes);
        // The count is in vertices, not floats: the twelve floats of kSquare make four. Component
        // type 5126 is glTF's 32-bit float.
        return accessor("{\"bufferView\":" + std::to_string(v) +
                        ",\"componentType\":5126,\"type\":\"VEC3\",\"count\":" + std::to_string(xyz.size() / 3) + "}");
    }
    // Indices as unsigned 16-bit numbers in a view of their own. An odd count ends off a multiple
    // of four, as three indices do with 6 bytes; the next call of view() pads that.
    int indices16(const std::vector<std::uint16_t>& values)
    {
        std::string bytes;
        for (auto i : values) append(bytes, i);
        const int v = view(bytes);
        return accessor("{\"bufferView\":" + std::to_string(v) +
                        ",\"componentType\":5123,\"type\":\"SCALAR\",\"count\":" + std::to_string(values.size()) + "}");
    }
    // Joins the parts into one JSON document. It reads buffer, views and accessors as they are at
    // the call, so they must be filled before. The text in rest is a list of members without a
    // comma at either end, since the comma before it and the closing brace are added here. An
    // empty uri leaves the member out.
    std::string lists(const std::string& rest, const std::string& uri) const
    {
        std::string text = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" +
                           std::to_string(buffer.size()) + (uri.empty() ? "" : ",\"uri\":\"" + uri + "\"") +
                           "}],\"bufferViews\":[";
        for (std::size_t i = 0; i < views.size(); ++i) text += (i ? "," : "") + views[i];
        text += "],\"accessors\":[";
        for (std::size_t i = 0; i < accessors.size(); ++i) text += (i ? "," : "") + accessors[i];
        return text + "]," + rest + "}";
    }
    // The .gltf text with the buffer embedded as base64.
    std::string gltf(const std::string& rest) const
    {
        // The base64 text grows the document by a third, but byteLength still gives the size of
        // the decoded buffer.
        return lists(rest, "data:application/octet-stream;base64," + base64(buffer));
    }
    // The .glb bytes: header, JSON chunk, binary chunk.
    std::string glb(const std::string& rest) const
    {
        // Without a uri, buffer 0 is the binary chunk that follows. The JSON is padded with
        // spaces, which a parser skips, so that the next chunk starts on a multiple of four.
        std::string json = lists(rest, "");
        while (json.size() % 4) json.push_back(' ');
        // Pads a copy, because byteLength in the JSON was written from the unpadded buffer. The
        // chunk may be up to three bytes longer than the buffer it carries.
        std::string bin = buffer;
        while (bin.size() % 4) bin.push_back('\0');
        std::string out = "glTF";
        // The container's version, stored as a 32-bit number like the lengths after it.
        append<std::uint32_t>(out, 2);
        // The whole file's length: 12 bytes of header, then 8 bytes of length and type before each
        // chunk. A JSON text of 400 bytes and a buffer of 60 give 12 + 8 + 400 + 8 + 60 = 488.
        append<std::uint32_t>(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
        append<std::uint32_t>(out, static_cast<std::uint32_t>(json.size()));
        out += "JSON" + json;
        append<std::uint32_t>(out, static_cast<std::uint32_t>(bin.size()));
        // The length 4 is given explicitly because a string made from the bare literal would stop
        // at its zero byte, leaving the chunk type one byte short and shifting the data.
        out += std::string("BIN\0", 4) + bin;
        return out;
    }
};

// A square of side 2 metres at z = 0 facing +z, as two indexed triangles.
const std::vector<float> kSquare = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
// Both triangles run counter-clockwise seen from +z and share the diagonal from vertex 0 to vertex
// 2.
const std::vector<std::uint16_t> kSquareIndices = {0, 1, 2, 0, 2, 3};

// Builds the text that Document takes as rest: one mesh, one node, one scene. The primitive text
// may hold several primitives separated by commas, and the materials text may carry further
// members, such as textures and images, after the materials.
std::string oneMesh(const std::string& primitive, const std::string& materials = "",
                    const std::string& node = "{\"mesh\":0}")
{
    return "\"meshes\":[{\"primitives\":[" + primitive + "]}],\"nodes\":[" + node +
           "],\"scenes\":[{\"nodes\":[0]}],\"scene\":0" + (materials.empty() ? "" : "," + materials);
}

// The square's two triangles as a Draco bitstream, with the unique id of its
// position attribute.
std::string dracoSquare(int& positionId)
{
    // The builder takes loose triangles, three corner positions per face, so the indexed square is
    // unrolled here.
    draco::TriangleSoupMeshBuilder builder;
    builder.Start(2);
    const int attribute = builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    for (int f = 0; f < 2; ++f) {
        const float* c[3];
        // An index counts vertices, so it is multiplied by 3 to reach the vertex's first float.
        // For f = 1 and k = 2, kSquareIndices[5] is 3 and the corner starts at float 9: (-1, 1,
        // 0).
        for (int k = 0; k < 3; ++k) c[k] = &kSquare[kSquareIndices[static_cast<std::size_t>(3 * f + k)] * 3u];
        builder.SetAttributeValuesForFace(attribute, draco::FaceIndex(f), c[0], c[1], c[2]);
    }
    std::unique_ptr<draco::Mesh> mesh = builder.Finalize();
    // The glTF extension names a Draco attribute by its unique id, not by its place in the mesh,
    // so the caller has to write this number into the primitive.
    positionId = static_cast<int>(mesh->attribute(attribute)->unique_id());
    draco::Encoder encoder;
    draco::EncoderBuffer out;
    // A fatal gtest assertion cannot stand in a function that returns a value. An empty bitstream
    // is returned instead, and the caller's checks on the loaded triangles report it.
    if (!encoder.EncodeMeshToBuffer(*mesh, &out).ok()) return std::string();
    return std::string(out.data(), out.size());
}

// The square as a meshopt-compressed document: its positions and indices
// encoded in buffer 0, their views on a fallback buffer 1 without data.
std::string meshoptSquare()
{
    // The encoder needs room for the worst case; the second resize cuts the vector down to the
    // bytes really written. Four vertices of 12 bytes, three floats each.
    std::vector<unsigned char> vertices(meshopt_encodeVertexBufferBound(4, 12));
    vertices.resize(meshopt_encodeVertexBuffer(vertices.data(), vertices.size(), kSquare.data(), 4, 12));
    // Widened to 32 bits to match the stride of 4 and the component type 5125 that the document
    // declares for its indices.
    const std::vector<unsigned> corners(kSquareIndices.begin(), kSquareIndices.end());
    std::vector<unsigned char> indices(meshopt_encodeIndexBufferBound(6, 4));
    indices.resize(meshopt_encodeIndexBuffer(indices.data(), indices.size(), corners.data(), 6));
    // The two streams lie one after the other with padding between them. The lengths written below
    // are those of the encoded vectors, so the padding is not passed off as part of the first
    // stream.
    std::string packed(vertices.begin(), vertices.end());
    while (packed.size() % 4) packed.push_back('\0');
    // Taken after the padding, so that the index stream starts on a multiple of four.
    const std::size_t indicesAt = packed.size();
    packed.append(indices.begin(), indices.end());
    // The extension object of one view. Its buffer, offset and length say where the compressed
    // stream lies, while the view's own members describe the decoded bytes on buffer 1.
    auto ext = [](std::size_t at, std::size_t length, int stride, int count, const char* mode) {
        return ",\"extensions\":{\"EXT_meshopt_compression\":{\"buffer\":0,\"byteOffset\":" + std::to_string(at) +
               ",\"byteLength\":" + std::to_string(length) + ",\"byteStride\":" + std::to_string(stride) +
               ",\"count\":" + std::to_string(count) + ",\"mode\":\"" + mode + "\"}}";
    };
    // The decoded sizes are written out by hand: 4 vertices of 12 bytes make 48, 6 indices of 4
    // bytes make 24, and the fallback buffer has their sum, 72. They have to be changed together
    // with kSquare and kSquareIndices.
    return "{\"asset\":{\"version\":\"2.0\"},\"extensionsUsed\":[\"EXT_meshopt_compression\"],"
           "\"extensionsRequired\":[\"EXT_meshopt_compression\"],\"buffers\":[{\"byteLength\":" +
           std::to_string(packed.size()) + ",\"uri\":\"data:application/octet-stream;base64," + base64(packed) +
           "\"},{\"byteLength\":72,\"extensions\":{\"EXT_meshopt_compression\":{\"fallback\":true}}}],"
           "\"bufferViews\":[{\"buffer\":1,\"byteOffset\":0,\"byteLength\":48,\"byteStride\":12" +
           ext(0, vertices.size(), 12, 4, "ATTRIBUTES") + "},{\"buffer\":1,\"byteOffset\":48,\"byteLength\":24" +
           ext(indicesAt, indices.size(), 4, 6, "TRIANGLES") +
           "}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"type\":\"VEC3\",\"count\":4},"
           "{\"bufferView\":1,\"componentType\":5125,\"type\":\"SCALAR\",\"count\":6}],"
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1,\"material\":0}]}],"
           "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0,"
           "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.9,0.05,0.05,1]}}]}";
}

// A whole materials member for oneMesh(). Green and blue are kept low so that the lit square still
// passes reddish().
const char* kRed = "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.9,0.05,0.05,1]}}]";

Renderer& renderer()
{
    return test::drawingEngine().renderer;
}

// Loads through the same openFile() as the window, into the shared engine's renderer. The kind of
// file is taken from the name, so the ending a test chooses matters. Returns the outcome
// unchecked; each caller asserts it.
OpenOutcome open(const std::string& name, const std::string& bytes)
{
    renderer();  // the engine, started at its first use
    test::writeFile(name, bytes);
    OpenOutcome outcome;
    test::captureOutput([&] { outcome = openFile({fileKindForPath(name), name}); });
    return outcome;
}

// The framed model's pixel at the middle of the surface.
Rgb framedCentre()
{
    // The engine is shared between tests, and an earlier case may have left the eye elsewhere,
    // even behind the square. Framing therefore starts from the same place and direction each
    // time.
    Viewpoint& eye = *Viewer::instance().navigator()->getViewpoint();
    eye.setPosition(0, 30, 100);
    eye.setHeading(0);
    eye.setPitch(0);
    EXPECT_TRUE(renderer().frameLoadedModels(1.0));
    renderer().drawFrame();
    // The pixel is read from the surface's memory, so the drawing commands have to be completed
    // first.
    glFinish();
    return test::drawingEngine().surface.pixel(128, 128);
}

// Asks for red to lead by more than 60 instead of fixed values, because lighting changes the
// brightness: (200, 40, 40) passes, white and grey do not.
bool reddish(const Rgb& c) { return c[0] > c[1] + 60 && c[0] > c[2] + 60; }

// The entries of the log that errorEntries() reads by default; the tests that call the reader
// directly pass their own log instead.
std::vector<std::string> entries() { return test::errorEntries(); }

// Looks for a part of an entry, so that a test need not repeat the whole message.
bool hasEntry(const std::string& text)
{
    for (const std::string& e : entries())
        if (e.find(text) != std::string::npos) return true;
    return false;
}

// Collects the documents first, then opens them one after the other in the shared renderer and
// compares counts, log entries, winding and the drawn centre. A new form needs only a further
// Case.
TEST(Gltf, DocumentsOfEachFormOpenFramedWithTheirCounts)
{
    struct Case {
        const char* name;
        std::string bytes;
        int triangles;
        int lines;
        const char* entry;  // a log entry the load makes, or ""
        bool drawn = true;  // the red square in the middle (else "No triangles found" is logged too)
    };
    std::vector<Case> cases;
    {
        Document d;
        const int p = d.positions(kSquare), i = d.indices16(kSquareIndices);
        const std::string prim = "{\"attributes\":{\"POSITION\":" + std::to_string(p) + "},\"indices\":" +
                                 std::to_string(i) + ",\"material\":0}";
        cases.push_back({"embedded.gltf", d.gltf(oneMesh(prim, kRed)), 2, 0, ""});
        cases.push_back({"binary.glb", d.glb(oneMesh(prim, kRed)), 2, 0, ""});
        // A picture named by a URL is not fetched: one entry, the colour stays.
        cases.push_back({"url image.gltf",
                         d.gltf(oneMesh(prim, "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":"
                                              "[0.9,0.05,0.05,1],\"baseColorTexture\":{\"index\":0}}}],"
                                              "\"textures\":[{\"source\":0}],"
                                              "\"images\":[{\"uri\":\"http://example.com/red.png\"}]")),
                         2, 0, "URL not fetched"});
    }
    {
        // Positions and normals interleaved (stride 24), byte indices.
        Document d;
        // Each vertex takes 24 bytes, its position followed by its normal (0, 0, 1).
        std::string bytes;
        for (std::size_t v = 0; v < 4; ++v) {
            for (int k = 0; k < 3; ++k) append<float>(bytes, kSquare[v * 3 + k]);
            for (float n : {0.0f, 0.0f, 1.0f}) append<float>(bytes, n);
        }
        // Both accessors use this one view and differ only in byteOffset. The normal of vertex 2
        // is read from 2 * 24 + 12 = 60.
        const int view = d.view(bytes, 24);
        const int p = d.accessor("{\"bufferView\":" + std::to_string(view) +
                                 ",\"componentType\":5126,\"type\":\"VEC3\",\"count\":4}");
        const int n = d.accessor("{\"bufferView\":" + std::to_string(view) +
                                 ",\"byteOffset\":12,\"componentType\":5126,\"type\":\"VEC3\",\"count\":4}");
        std::string idx;
        // Component type 5121 is the unsigned byte, so the indices are narrowed to one byte each
        // before they are written.
        for (int k : kSquareIndices) append<std::uint8_t>(idx, static_cast<std::uint8_t>(k));
        const int iv = d.view(idx);
        const int i = d.accessor("{\"bufferView\":" + std::to_string(iv) +
                                 ",\"componentType\":5121,\"type\":\"SCALAR\",\"count\":6}");
        const std::string prim = "{\"attributes\":{\"POSITION\":" + std::to_string(p) + ",\"NORMAL\":" +
                                 std::to_string(n) + "},\"indices\":" + std::to_string(i) + ",\"material\":0}";
        cases.push_back({"interleaved.gltf", d.gltf(oneMesh(prim, kRed)), 2, 0, ""});
    }
    {
        // A strip of four vertices, then a line loop and points beside it.
        Document d;
        // The order differs from kSquare: a strip zigzags, here bottom left, bottom right, top
        // left, top right. The three primitives share this accessor: the strip gives 2 triangles,
        // the loop 4 lines with its closing one, and the points only a log entry.
        const int p = d.positions({-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0});
        const std::string prims = "{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                                  "},\"mode\":5,\"material\":0},{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                                  "},\"mode\":2},{\"attributes\":{\"POSITION\":" + std::to_string(p) + "},\"mode\":0}";
        cases.push_back({"strip.gltf", d.gltf(oneMesh(prims, kRed)), 2, 4, "Points not drawn"});
    }
    for (const bool broken : {false, true}) {
        // Draco-compressed, the position accessor without a view of its own;
        // a bitstream cut short leaves the primitive out with one entry.
        Document d;
        int id = 0;
        // Must come before the primitive's text is put together, which needs the id that this call
        // sets.
        std::string bitstream = dracoSquare(id);
        if (broken) bitstream.resize(bitstream.size() / 2);
        const int v = d.view(bitstream);
        // These accessors only say what type and how many elements the decoded data have; the data
        // themselves come from the view named in the extension.
        const int p = d.accessor("{\"componentType\":5126,\"type\":\"VEC3\",\"count\":4}");
        const int i = d.accessor("{\"componentType\":5123,\"type\":\"SCALAR\",\"count\":6}");
        const std::string prim = "{\"attributes\":{\"POSITION\":" + std::to_string(p) + "},\"indices\":" +
                                 std::to_string(i) + ",\"material\":0,\"extensions\":{\"KHR_draco_mesh_compression\":"
                                 "{\"bufferView\":" + std::to_string(v) + ",\"attributes\":{\"POSITION\":" +
                                 std::to_string(id) + "}}}}";
        // The broken document still counts as loaded, with no triangles. It makes two entries: one
        // for the failed decoding and one because nothing is left to draw.
        cases.push_back({broken ? "broken draco.gltf" : "draco.gltf", d.gltf(oneMesh(prim, kRed)), broken ? 0 : 2, 0,
                         broken ? "Draco-compressed mesh not decoded" : "", !broken});
    }
    cases.push_back({"meshopt.gltf", meshoptSquare(), 2, 0, ""});
    // The first failed ASSERT ends the whole test, so the cases after it do not run; a failed
    // EXPECT lets them go on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenOutcome outcome = open(c.name, c.bytes);
        ASSERT_TRUE(outcome.loaded()) << outcome.error;
        // This reference is used for one case only, as the next open() puts another document in
        // this one's place.
        const SceneModel& model = *renderer().models().sceneModel();
        EXPECT_EQ(model.totalTriangles(), c.triangles);
        EXPECT_EQ(model.totalLines(), c.lines);
        // One entry if the case names one, and one more if nothing is drawn: 2 for the broken
        // Draco case, 1 for the strip, 0 for the embedded square.
        EXPECT_EQ((std::string(c.entry).empty() ? 0u : 1u) + (c.drawn ? 0u : 1u), entries().size());
        if (*c.entry) {
            EXPECT_TRUE(hasEntry(c.entry));
        }
        // With nothing drawn there is no shape to look at, so the checks below are skipped.
        if (!c.drawn) {
            EXPECT_TRUE(hasEntry("No triangles found"));
            continue;
        }
        ASSERT_GE(model.shapeCount(), 1);
        const SceneShape& shape = *model.shapeAt(0);
        // Every triangle winds counter-clockwise seen from +z (the strip's
        // second one turned round).
        for (int t = 0; t < shape.cornerCount() / 3; ++t) {
            const auto a = shape.vertex(shape.corner(3 * t).position);
            const auto b = shape.vertex(shape.corner(3 * t + 1).position);
            const auto e = shape.vertex(shape.corner(3 * t + 2).position);
            // The z part of the cross product of two edges, positive when the corners turn
            // counter-clockwise. The strip's second triangle taken in plain order, (1,-1), (-1,1),
            // (1,1), gives -2 * 2 - 2 * 0 = -4; with its first two corners swapped it gives 4.
            EXPECT_GT((b[0] - a[0]) * (e[1] - a[1]) - (b[1] - a[1]) * (e[0] - a[0]), 0.0f) << "triangle " << t;
        }
        // Compared as strings, since comparing the two pointers would not compare the text.
        if (std::string(c.name) == "interleaved.gltf") {
            ASSERT_NE(shape.corner(0).normal, SceneShape::kAbsent);
            // Normals are kept multiplied by kDocumentNormalScale, so the z of a unit normal along
            // +z is compared with that scale and not with 1.
            EXPECT_NEAR(shape.normal(shape.corner(0).normal)[2], SceneShape::kDocumentNormalScale, 1e-6);
        }
        EXPECT_TRUE(reddish(framedCentre()));
    }
}

// Reads the document directly with readGltfScene() into a model of its own, as only the numbers
// read are of interest and nothing is drawn.
TEST(Gltf, SparseAccessorsSubstituteTheirElements)
{
    Document d;
    // Base positions all zero (no view), three substituted by a sparse part.
    std::string idx, values;
    // The loop variables' types set the width of what is appended: two bytes for each index, as
    // component type 5123 asks, and four for each value.
    for (std::uint16_t k : {0, 1, 2}) append(idx, k);
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f}) append(values, f);
    const int iv = d.view(idx), vv = d.view(values);
    // Without a bufferView the base elements count as zeros. The sparse part puts (1,2,3), (4,5,6)
    // and (7,8,9) at 0, 1 and 2, and element 3 stays zero.
    const int p = d.accessor("{\"componentType\":5126,\"type\":\"VEC3\",\"count\":4,\"sparse\":{\"count\":3,"
                             "\"indices\":{\"bufferView\":" + std::to_string(iv) +
                             ",\"componentType\":5123},\"values\":{\"bufferView\":" + std::to_string(vv) + "}}}");
    const std::string prim = "{\"attributes\":{\"POSITION\":" + std::to_string(p) + "}}";
    test::writeFile("sparse.gltf", d.gltf(oneMesh(prim)));
    SceneModel model(test::ownLog());
    ASSERT_TRUE(readGltfScene("sparse.gltf", model, test::ownLog()).isLoaded());
    const SceneShape& shape = *model.shapeAt(0);
    ASSERT_EQ(shape.vertexCount(), 4);
    const float expected[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 0}};
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(shape.vertex(v)[static_cast<std::size_t>(k)], expected[v][k]);
    // Four vertices without indices give one triangle from the first three; the fourth has no
    // partners.
    EXPECT_EQ(model.totalTriangles(), 1);
}

// Each document has one reference or count that does not fit. The reader has to refuse it, name
// the reason and leave the model without shapes.
TEST(Gltf, HostileReferencesAreRefusedWithTheirReason)
{
    Document d;
    // The order of these calls fixes the view numbers: the positions are view 0 and the indices
    // view 1. The accessors written by hand below rely on that.
    const int p = d.positions(kSquare);
    // The square's vertices are 0 to 3, so the index 4 is the first one past them.
    const int past = d.indices16({0, 1, 4});
    // View 0 has 48 bytes; four positions starting at 40 would need bytes up to 88.
    const int beyond = d.accessor("{\"bufferView\":0,\"byteOffset\":40,\"componentType\":5126,\"type\":\"VEC3\",\"count\":4}");
    const int noView = d.accessor("{\"bufferView\":9,\"componentType\":5126,\"type\":\"VEC3\",\"count\":4}");
    // Harmless if read once: 100,000 zeros come to 1.2 MB. The document with a hundred morph
    // targets asks for it again and again.
    const int bigZeros = d.accessor("{\"componentType\":5126,\"type\":\"VEC3\",\"count\":100000}");
    // Two billion zeros asked for by a few bytes, sparse or not.
    const int zeros = d.accessor("{\"componentType\":5126,\"type\":\"VEC3\",\"count\":2000000000,"
                                 "\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":1,\"componentType\":5123},"
                                 "\"values\":{\"bufferView\":0}}}");
    // A negative value for indices leaves the member out. The position index is not checked, which
    // is how a case can name accessor 77.
    auto prim = [&](int position, int indices) {
        return "{\"attributes\":{\"POSITION\":" + std::to_string(position) + "}" +
               (indices >= 0 ? ",\"indices\":" + std::to_string(indices) : std::string()) + "}";
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"past.gltf", d.gltf(oneMesh(prim(p, past))), "index 4 is past the 4 vertices of its accessor"},
        {"beyond.gltf", d.gltf(oneMesh(prim(beyond, -1))), "reaches past the end of buffer view 0"},
        {"view.gltf", d.gltf(oneMesh(prim(noView, -1))), "buffer view 9 does not exist"},
        {"accessor.gltf", d.gltf(oneMesh(prim(77, -1))), "accessor 77, which does not exist"},
        {"zeros.gltf", d.gltf(oneMesh(prim(zeros, -1))), "has more elements than the document can describe"},
        // A hundred morph targets of 100,000 zeros each, asked for by a
        // file of about 100 kB: more than the file describes.
        {"reserve.gltf", d.gltf(oneMesh(prim(bigZeros, -1).insert(std::size_t(prim(bigZeros, -1).size() - 1), [&] {
                                            // The targets are inserted before the primitive's
                                            // closing brace, its last character. Of three floats
                                            // each, they would take 100 * 100,000 * 12 bytes, or
                                            // 120 MB.
                                            std::string many = ",\"targets\":[";
                                            for (int k = 0; k < 100; ++k)
                                                many += (k ? ",{\"POSITION\":" : "{\"POSITION\":") +
                                                        std::to_string(bigZeros) + "}";
                                            return many + "]";
                                        }())) +
                                ",\"extras\":{\"pad\":\"" + std::string(100000, 'x') + "\"}"),
         "the meshes ask for more than the file describes"},
        {"url.gltf", d.lists(oneMesh(prim(p, -1)), "https://example.com/square.bin"), "is a URL, which is not fetched"},
        {"text.gltf", "{\"asset\":", ""},
        {"meshopt count.gltf", [] {
             // Only the vertex view's extension has a count of 4 followed by a mode; the
             // accessor's count is not followed by one. Five vertices of 12 bytes make 60, more
             // than the view's 48. If the text is not found, the document stays valid and the
             // check for a refusal fails.
             std::string text = meshoptSquare();
             const std::size_t at = text.find("\"count\":4,\"mode\"");
             return at == std::string::npos ? text : text.replace(at, 9, "\"count\":5");
         }(),
         "buffer view 0: its meshopt data do not fit the view"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(c.name, c.bytes);
        // A fresh model for each case, so that the shape count below speaks for this document
        // alone. The log is shared, so it is emptied before reading.
        SceneModel model(test::ownLog());
        test::ownLog().reset();
        const LoadOutcome outcome = readGltfScene(c.name, model, test::ownLog());
        // Refused is a kind apart from Failed, so a document that ends in a failure does not pass
        // here.
        EXPECT_EQ(outcome.kind, LoadOutcome::Kind::Refused);
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        EXPECT_EQ(model.shapeCount(), 0);
        // A buffer named by a URL is both refused and logged, which the other cases are not asked
        // to show.
        if (std::string(c.name) == "url.gltf") {
            const std::vector<std::string> logged = test::errorEntries(test::ownLog());
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_NE(logged[0].find("URL not fetched"), std::string::npos) << logged[0];
        }
    }
}

// A node that is its own ancestor, or placed by two parents, is placed once:
// the load goes on with one entry.
TEST(Gltf, NodeCyclesArePlacedOnce)
{
    // Node 0 leads to 1 and 2, node 1 leads back to 0 and again to 2, and the scene names node 1
    // as a root besides. Several references therefore repeat, yet one entry is expected for the
    // whole document and one root remains.
    Document d;
    const int p = d.positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const std::string text = "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                             "}}]}],\"nodes\":[{\"children\":[1,2]},{\"children\":[0,2],\"mesh\":0},{\"mesh\":0}],"
                             "\"scenes\":[{\"nodes\":[0,1]}]";
    test::writeFile("cycle.gltf", d.gltf(text));
    SceneModel model(test::ownLog());
    test::ownLog().reset();
    const LoadOutcome outcome = readGltfScene("cycle.gltf", model, test::ownLog());
    ASSERT_TRUE(outcome.isLoaded()) << outcome.reason;
    const std::vector<std::string> logged = test::errorEntries(test::ownLog());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Node placed twice or in a cycle"), std::string::npos) << logged[0];
    EXPECT_EQ(model.rootNodeCount(), 1);
    EXPECT_EQ(model.drawnTriangles(), 2);  // nodes 1 and 2, once each
}

// Every prefix of a .glb and of a .gltf is read or refused, never past its
// end (the sanitizer build checks that), and only the whole file loads.
TEST(Gltf, EveryPrefixIsReadOrRefused)
{
    Document d;
    const int p = d.positions(kSquare), i = d.indices16(kSquareIndices);
    const std::string prim = "{\"attributes\":{\"POSITION\":" + std::to_string(p) + "},\"indices\":" +
                             std::to_string(i) + ",\"material\":0}";
    // Both forms are written under the same name ending in .gltf, so the binary one can only be
    // recognised by its contents.
    for (const std::string& whole : {d.glb(oneMesh(prim, kRed)), d.gltf(oneMesh(prim, kRed))}) {
        // Starts with an empty file and ends with the whole one, so each cut is tried: inside the
        // header, the JSON, the chunk lengths and the data.
        for (std::size_t n = 0; n <= whole.size(); ++n) {
            test::writeFile("prefix.gltf", whole.substr(0, n));
            SceneModel model(test::ownLog());
            const LoadOutcome outcome = readGltfScene("prefix.gltf", model, test::ownLog());
            // A cut document may be refused, or loaded with less in it, but must not end as
            // Failed.
            ASSERT_NE(outcome.kind, LoadOutcome::Kind::Failed) << n;
            if (n == whole.size()) {
                EXPECT_TRUE(outcome.isLoaded()) << outcome.reason;
            } else {
                // A prefix may not give both triangles, except when only the last one or two bytes
                // are gone. For a file of 1000 bytes, n = 997 is still checked, while 998 and 999
                // are let through.
                ASSERT_FALSE(outcome.isLoaded() && outcome.triangles == 2 && n + 2 < whole.size()) << n;
            }
        }
    }
}

// One triangle with two joints and one morph target, read without drawing, to check how the glTF
// arrays become the model's skin and morph.
TEST(Gltf, SkinAndMorphAreRead)
{
    Document d;
    const int p = d.positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    std::string joints, weights, inverse;
    // Four joints and four weights for each vertex. Vertices 0 and 1 each hang on a single joint;
    // vertex 2 is shared, a quarter to joint 0 and three quarters to joint 1.
    const std::uint8_t js[3][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    const float ws[3][4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0.25f, 0.75f, 0, 0}};
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 4; ++k) {
            append(joints, js[v][k]);
            append(weights, ws[v][k]);
        }
    // Two matrices, column by column: the elements 0, 5, 10 and 15 are the diagonal, and element
    // 12 is the shift along x. The second shifts by -1, which undoes the knee's place at x = 1.
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 16; ++k) append<float>(inverse, k % 5 == 0 ? 1.0f : (k == 12 ? -float(j) : 0.0f));
    const int jv = d.view(joints), wv = d.view(weights), iv = d.view(inverse);
    const int ja = d.accessor("{\"bufferView\":" + std::to_string(jv) + ",\"componentType\":5121,\"type\":\"VEC4\",\"count\":3}");
    const int wa = d.accessor("{\"bufferView\":" + std::to_string(wv) + ",\"componentType\":5126,\"type\":\"VEC4\",\"count\":3}");
    const int ia = d.accessor("{\"bufferView\":" + std::to_string(iv) + ",\"componentType\":5126,\"type\":\"MAT4\",\"count\":2}");
    // The target's values are differences from the base positions: each vertex moves by 1 along z.
    const int delta = d.positions({0, 0, 1, 0, 0, 1, 0, 0, 1});
    // The weight is given twice, 0.5 on the mesh and 0.25 on the node, to see which one counts.
    // The skin's joints are nodes 1 and 2, and the scene has two roots: the mesh's node and the
    // hip.
    const std::string text =
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) + ",\"JOINTS_0\":" +
        std::to_string(ja) + ",\"WEIGHTS_0\":" + std::to_string(wa) + "},\"targets\":[{\"POSITION\":" +
        std::to_string(delta) + "}]}],\"weights\":[0.5]}],\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":" +
        std::to_string(ia) + "}],\"nodes\":[{\"mesh\":0,\"skin\":0,\"weights\":[0.25]},{\"name\":\"hip\",\"children\":[2]},"
        "{\"name\":\"knee\",\"translation\":[1,0,0]}],\"scenes\":[{\"nodes\":[0,1]}]";
    test::writeFile("skin.gltf", d.gltf(text));
    SceneModel model(test::ownLog());
    const LoadOutcome outcome = readGltfScene("skin.gltf", model, test::ownLog());
    ASSERT_TRUE(outcome.isLoaded()) << outcome.reason;
    ASSERT_EQ(model.skinCount(), 1);
    const SceneSkin& skin = model.skinAt(0);
    ASSERT_EQ(skin.joints.size(), 2u);
    EXPECT_EQ(skin.joints[0]->name(), "hip");
    EXPECT_EQ(skin.joints[1]->name(), "knee");
    EXPECT_DOUBLE_EQ(skin.inverseBindMatrices[1][12], -1.0);
    // One entry more than there are vertices: the influences of vertex v run from vertexFirst[v]
    // up to vertexFirst[v + 1]. Weights of zero are left out, so vertices 0 and 1 have one each
    // and vertex 2 has two.
    ASSERT_EQ(skin.vertexFirst, (std::vector<std::int64_t>{0, 1, 2, 4}));
    const std::pair<int, float> expected[4] = {{0, 1.0f}, {1, 1.0f}, {0, 0.25f}, {1, 0.75f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(skin.influences[static_cast<std::size_t>(k)].joint, expected[k].first);
        EXPECT_FLOAT_EQ(skin.influences[static_cast<std::size_t>(k)].weight, expected[k].second);
    }
    ASSERT_EQ(model.morphCount(), 1);
    const SceneMorph& morph = model.morphAt(0);
    EXPECT_EQ(morph.method, SceneMorph::Method::Normalized);  // targets made whole
    ASSERT_EQ(morph.targets.size(), 1u);
    EXPECT_EQ(morph.weights, std::vector<float>{0.25f});  // the node's weights over the mesh's
    // The target holds finished positions, not differences: vertex 1 is (1,0,0) + (0,0,1) =
    // (1,0,1), so both its z and its x are 1.
    EXPECT_FLOAT_EQ(morph.targets[0]->vertex(1)[2], 1.0f);
    EXPECT_FLOAT_EQ(morph.targets[0]->vertex(1)[0], 1.0f);
    // The node holds the base shape with both deformers; the target shape is
    // not counted.
    EXPECT_EQ(model.totalTriangles(), 1);
    const SceneNode& node = *model.rootNodeAt(0);
    ASSERT_EQ(node.shapeCount(), 1);
    ASSERT_NE(node.shapeInstanceAt(0), nullptr);
    // Compares addresses: the shape's instance must point at the skin and the morph held by the
    // model, not at copies.
    EXPECT_EQ(node.shapeInstanceAt(0)->skin, &skin);
    EXPECT_EQ(node.shapeInstanceAt(0)->morph, &morph);
    // The knee is the hip's child, and element 12 is the x of its translation.
    EXPECT_EQ(model.rootNodeAt(1)->childAt(0)->localTransform()[12], 1.0);
}

// The square's material drawn with the eye in front of it or behind it.
TEST(Gltf, MaterialsDrawAsTheirFacesAsk)
{
    struct Case {
        const char* name;
        std::string material;
        bool behind;     // the eye behind the square
        bool red;        // the centre shows the square's red
        bool exactRed;   // unlit: the colour as it is
    };
    // The masked cases share the alpha 0.3. Against the default cutoff of 0.5 the square vanishes,
    // against 0.2 it is drawn in full.
    const Case cases[] = {
        {"front", "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.9,0.05,0.05,1]}}", false, true, false},
        {"one-sided behind", "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.9,0.05,0.05,1]}}", true, false, false},
        {"two-sided behind", "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.9,0.05,0.05,1]},\"doubleSided\":true}",
         true, true, false},
        {"mask under cutoff",
         "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.9,0.05,0.05,0.3]},\"alphaMode\":\"MASK\"}", false, false, false},
        {"mask over cutoff",
         "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.9,0.05,0.05,0.3]},\"alphaMode\":\"MASK\",\"alphaCutoff\":0.2}",
         false, true, false},
        {"unlit", "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.8,0.2,0.4,1]},\"extensions\":{\"KHR_materials_unlit\":{}}}",
         false, true, true},
    };
    // The first case leaves its colour here for the comparison with the blended square after the
    // loop, so the case named "front" has to stay in the table.
    Rgb opaque{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        const int p = d.positions(kSquare), i = d.indices16(kSquareIndices);
        const std::string prim = "{\"attributes\":{\"POSITION\":" + std::to_string(p) + "},\"indices\":" +
                                 std::to_string(i) + ",\"material\":0}";
        const OpenOutcome outcome = open("material.gltf", d.gltf(oneMesh(prim, "\"materials\":[" + c.material + "]")));
        ASSERT_TRUE(outcome.loaded()) << outcome.error;
        // Framing looks at the square's front; the eye turned round the
        // square's centre (the origin) about the vertical sees its back.
        Rgb centre = framedCentre();
        if (c.behind) {
            Viewpoint& eye = *Viewer::instance().navigator()->getViewpoint();
            // Negating x and z carries the eye half a turn about the vertical through the origin,
            // and the heading turns with it. Height and pitch stay, so the eye looks at the same
            // point from behind.
            eye.setPosition(-eye.getX(), eye.getY(), -eye.getZ());
            eye.setHeading(eye.getHeading() + 180.0);
            renderer().drawFrame();
            glFinish();
            centre = test::drawingEngine().surface.pixel(128, 128);
        }
        EXPECT_EQ(reddish(centre) || (c.exactRed && centre[0] > centre[1] + 40), c.red)
            << centre[0] << " " << centre[1] << " " << centre[2];
        if (c.exactRed) {
            // The factors times 255: 0.8 gives 204, 0.2 gives 51 and 0.4 gives 102. An unlit
            // material is drawn without shading, so fixed values can be expected.
            EXPECT_NEAR(centre[0], 204, 6);
            EXPECT_NEAR(centre[1], 51, 6);
            EXPECT_NEAR(centre[2], 102, 6);
        }
        if (std::string(c.name) == "front") opaque = centre;
    }
    // Half opaque and blended: between the square's colour and what is behind.
    Document d;
    const int p = d.positions(kSquare), i = d.indices16(kSquareIndices);
    const std::string prim = "{\"attributes\":{\"POSITION\":" + std::to_string(p) + "},\"indices\":" +
                             std::to_string(i) + ",\"material\":0}";
    ASSERT_TRUE(open("blend.gltf", d.gltf(oneMesh(prim, "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":"
                                                        "[0.9,0.05,0.05,0.5]},\"alphaMode\":\"BLEND\"}]")))
                    .loaded());
    const Rgb blended = framedCentre();
    // Red is allowed to equal the opaque square's; the blue from behind the square is what has to
    // rise.
    EXPECT_LT(blended[0], opaque[0] + 1);
    EXPECT_GT(blended[2], opaque[2] + 20) << "what is behind shows through";

    // Two blended squares, the near blue one listed first: drawn back to
    // front, the blue one lies over the red one whatever the order.
    const std::string two =
        "\"meshes\":[{\"primitives\":[" + prim + "]},{\"primitives\":[" +
        prim.substr(0, prim.size() - 2) + "1}]}],\"nodes\":[{\"mesh\":0,\"translation\":[0,0,0.5]},"
        "{\"mesh\":1,\"translation\":[0,0,-0.5]}],\"scenes\":[{\"nodes\":[0,1]}],\"materials\":["
        "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0,0,1,0.5]},\"alphaMode\":\"BLEND\","
        "\"extensions\":{\"KHR_materials_unlit\":{}}},"
        "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0,0,0.5]},\"alphaMode\":\"BLEND\","
        "\"extensions\":{\"KHR_materials_unlit\":{}}}]";
    // The second mesh reuses the primitive's text with its last two characters, the material's 0
    // and the brace, replaced, so that it takes the red material 1 and stands one metre behind the
    // blue one.
    ASSERT_TRUE(open("two blended.gltf", d.gltf(two)).loaded());
    const Rgb layered = framedCentre();
    // Over white, for example, red first gives (255, 128, 128) and blue on top about (128, 64,
    // 191), so blue leads by some 60. Drawn the other way round, red would lead by as much.
    EXPECT_GT(layered[2], layered[0] + 30) << layered[0] << " " << layered[1] << " " << layered[2];
}

// A map (red left half, blue right half) on the square, its texture
// coordinates 0..1 across: as it is, moved by a texture transform, scaled
// past its edge and repeated or clamped by its sampler, and embedded in a
// .glb's buffer; the colour at a point a little left or right of the middle.
TEST(Gltf, BaseColourMapsFollowTheirTransformAndSampler)
{
    // Must be on disk before any document is opened, because the cases that are not embedded name
    // it by a relative uri.
    test::writeHalvesImage("halves.png");
    const std::string picture = test::readFile("halves.png");
    ASSERT_FALSE(picture.empty());
    const struct {
        const char* name;
        const char* transform;  // the texture info's extensions
        const char* sampler;    // the texture's sampler, or ""
        bool embedded;
        int x;
        // Pixels 112 and 144 lie just left and right of the middle at 128. Take 0.4 and 0.6 as
        // their coordinates: moved by a half, 0.4 becomes 0.9 and blue. Scaled by two, 0.6 becomes
        // 1.2, which repeats as 0.2, red, or is clamped to the blue edge.
        bool red;
    } cases[] = {
        {"as it is", "", "", false, 112, true},
        {"moved half a width", ",\"extensions\":{\"KHR_texture_transform\":{\"offset\":[0.5,0]}}", "", false, 112, false},
        {"scaled, repeated", ",\"extensions\":{\"KHR_texture_transform\":{\"scale\":[2,1]}}", "", false, 144, true},
        {"scaled, clamped", ",\"extensions\":{\"KHR_texture_transform\":{\"scale\":[2,1]}}",
         "{\"wrapS\":33071,\"magFilter\":9729,\"minFilter\":9987}", false, 144, false},
        {"embedded", "", "", true, 112, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        const int p = d.positions(kSquare), i = d.indices16(kSquareIndices);
        std::string uv;
        // One pair for each vertex of kSquare, from bottom left round to top left. In glTF the
        // second coordinate counts down from the picture's top, so the bottom vertices have 1.
        for (float f : {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}) append(uv, f);
        const int uvView = d.view(uv);
        const int t = d.accessor("{\"bufferView\":" + std::to_string(uvView) +
                                 ",\"componentType\":5126,\"type\":\"VEC2\",\"count\":4}");
        // Embedding adds the picture to the buffer as another view, so this has to be done before
        // the document's text is made. A picture in a view has no file name, hence the mimeType.
        const std::string image = c.embedded
                                      ? "{\"bufferView\":" + std::to_string(d.view(picture)) + ",\"mimeType\":\"image/png\"}"
                                      : std::string("{\"uri\":\"halves.png\"}");
        const std::string prim = "{\"attributes\":{\"POSITION\":" + std::to_string(p) + ",\"TEXCOORD_0\":" +
                                 std::to_string(t) + "},\"indices\":" + std::to_string(i) + ",\"material\":0}";
        // Without a sampler the texture takes glTF's defaults, which repeat in both directions.
        const bool sampled = *c.sampler != '\0';
        const std::string rest =
            oneMesh(prim, std::string("\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0") +
                              c.transform + "}},\"extensions\":{\"KHR_materials_unlit\":{}}}],\"textures\":[{\"source\":0" +
                              (sampled ? ",\"sampler\":0" : "") + "}],\"images\":[" + image + "]" +
                              (sampled ? std::string(",\"samplers\":[") + c.sampler + "]" : std::string()));
        const OpenOutcome outcome = c.embedded ? open("mapped.glb", d.glb(rest)) : open("mapped.gltf", d.gltf(rest));
        ASSERT_TRUE(outcome.loaded()) << outcome.error;
        EXPECT_TRUE(entries().empty());
        // Called for the framing and drawing only; the pixel wanted lies beside the centre it
        // returns.
        framedCentre();
        const Rgb colour = test::drawingEngine().surface.pixel(c.x, 128);
        // The expected channel must be strong and the opposite one weak, so a pixel that mixes
        // both halves fails.
        EXPECT_GT(colour[c.red ? 0 : 2], 200) << colour[0] << " " << colour[1] << " " << colour[2];
        EXPECT_LT(colour[c.red ? 2 : 0], 60) << colour[0] << " " << colour[1] << " " << colour[2];
    }
}

// A red map of two texels, the left one with the alpha 40, the right one
// 220 (or without alpha), on the unlit square, embedded in the document:
// a masked material shows what is behind where the map's alpha times the
// base colour's alpha is under the cutoff and the map where it is over; a
// blended one mixes the map with what is behind by that product; a map
// without alpha, and an opaque material, draw the map all over.
TEST(Gltf, MapAlphaMasksAndBlends)
{
    // The colour is the same red in both texels, so a difference between left and right can only
    // come from the alpha.
    const std::string rgba = test::pngOfPixels(2, 1, 4, {255, 0, 0, 40, 255, 0, 0, 220});
    const std::string rgb = test::pngOfPixels(2, 1, 3, {255, 0, 0, 255, 0, 0});
    // The material: the map times white of alpha `factor`, its alpha mode,
    // its cutoff when not negative.
    const auto draw = [&](const std::string& picture, double factor, const std::string& mode, double cutoff, Rgb& left,
                          Rgb& right) {
        Document d;
        const int p = d.positions(kSquare), i = d.indices16(kSquareIndices);
        std::string uv;
        for (float f : {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}) append(uv, f);
        const int t = d.accessor("{\"bufferView\":" + std::to_string(d.view(uv)) +
                                 ",\"componentType\":5126,\"type\":\"VEC2\",\"count\":4}");
        const std::string image = "{\"bufferView\":" + std::to_string(d.view(picture)) + ",\"mimeType\":\"image/png\"}";
        const std::string prim = "{\"attributes\":{\"POSITION\":" + std::to_string(p) + ",\"TEXCOORD_0\":" +
                                 std::to_string(t) + "},\"indices\":" + std::to_string(i) + ",\"material\":0}";
        std::string material = "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0},\"baseColorFactor\":[1,1,1," +
                               std::to_string(factor) + "]},\"alphaMode\":\"" + mode + "\",";
        // A negative cutoff leaves the member out, and the reader has to use glTF's default of
        // 0.5.
        if (cutoff >= 0) material += "\"alphaCutoff\":" + std::to_string(cutoff) + ",";
        material += "\"extensions\":{\"KHR_materials_unlit\":{}}}";
        const std::string rest = oneMesh(prim, "\"materials\":[" + material + "],\"textures\":[{\"source\":0}],"
                                               "\"images\":[" + image + "]");
        const OpenOutcome outcome = open("alpha map.gltf", d.gltf(rest));
        // Within a lambda this assertion returns from the lambda only: the caller goes on with
        // left and right unchanged.
        ASSERT_TRUE(outcome.loaded()) << outcome.error;
        EXPECT_TRUE(entries().empty());
        framedCentre();
        left = test::drawingEngine().surface.pixel(112, 128);
        right = test::drawingEngine().surface.pixel(144, 128);
    };
    // What is behind the square: the square masked off everywhere.
    Rgb behindLeft{}, behindRight{};
    // A base alpha of 0 makes the product 0 in both texels, under the cutoff, so nothing of the
    // square is drawn. The square still sets the framing, so these pixels can be compared with
    // those of the cases below.
    draw(rgba, 0.0, "MASK", -1, behindLeft, behindRight);
    // If the background itself were red, the shares computed below could not tell the map from
    // what is behind it.
    ASSERT_FALSE(reddish(behindLeft) || reddish(behindRight));

    const struct {
        const char* name;
        bool alpha;            // the map with alpha
        double factor;         // the base colour's alpha
        const char* mode;
        double cutoff;         // -1: the default (0.5)
        // The product decides: 40/255 is about 0.16, over a cutoff of 0.1 but under 0.5. With the
        // base alpha 0.5, even 220/255 drops to 0.43 and is masked. When blended, the product
        // itself is the share, 20/255 and 110/255.
        double left, right;    // the map's share of the pixel: 0 what is behind, 1 the map
    } cases[] = {
        {"mask at 0.5", true, 1.0, "MASK", -1, 0, 1},
        {"mask at 0.1", true, 1.0, "MASK", 0.1, 1, 1},
        {"mask, half the base alpha", true, 0.5, "MASK", -1, 0, 0},
        {"blend", true, 1.0, "BLEND", -1, 40 / 255.0, 220 / 255.0},
        {"blend, half the base alpha", true, 0.5, "BLEND", -1, 20 / 255.0, 110 / 255.0},
        {"opaque", true, 1.0, "OPAQUE", -1, 1, 1},
        {"mask, no alpha in the map", false, 1.0, "MASK", -1, 1, 1},
        {"blend, no alpha in the map", false, 1.0, "BLEND", -1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rgb left{}, right{};
        draw(c.alpha ? rgba : rgb, c.factor, c.mode, c.cutoff, left, right);
        // Mixes pure red with the background pixel by the map's share and allows 8 steps of
        // difference in each channel. With a share of 110/255 over a grey of 200, red should be
        // about 224 and green and blue about 114.
        const auto expect = [](const Rgb& got, const Rgb& behind, double share) {
            const Rgb red{255, 0, 0};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], share * red[k] + (1 - share) * behind[k], 8)
                    << k << ": " << got[0] << " " << got[1] << " " << got[2];
        };
        // Left and right are compared with their own background pixels, since what lies behind the
        // square need not be the same at both places.
        expect(left, behindLeft, c.left);
        expect(right, behindRight, c.right);
    }
}

}  // namespace
