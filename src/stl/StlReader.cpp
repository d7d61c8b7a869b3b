/*
 * Decides by size whether an STL file is binary or text and feeds its facets to one mesh through
 * addFacet(). Binary files state their triangle count, so the mesh is allocated at once and filled
 * in a single pass. Text is read twice by the same function: first to check it and count the
 * facets, then, after allocation, to store them. An outcome other than loaded empties the model,
 * so a half-built mesh does not remain.
 */
#include "stl/StlReader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/LoadFailure.h"
#include "scene/MeshBuilder.h"
#include "scene/MeshFile.h"
#include "scene/SceneModel.h"

namespace {

constexpr std::size_t kHeader = 84;
// Twelve 4-byte floats, the normal and three corners, take 48 bytes; the last two bytes of a
// record are not read.
constexpr std::size_t kRecord = 50;

std::uint32_t readU32(const char* p)
{
    // Plain char may be signed, and bytes from 0x80 up would then spread their sign over the
    // higher bits. Building the value byte by byte gives the same result on any host: 02 01 00 00
    // is 2 + 256 = 258.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

float readF32(const char* p)
{
    const std::uint32_t bits = readU32(p);
    float value;
    // Copying the bits avoids the aliasing rules that a pointer cast would break.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool isBinary(std::string_view bytes)
{
    // Must come first: it keeps the count at bytes 80 to 83 within the file and the subtraction
    // below from wrapping.
    if (bytes.size() < kHeader) return false;
    // Held in 64 bits because the count times 50 can exceed 32 bits. Two triangles need 84 + 100 =
    // 184 bytes.
    const std::uint64_t n = readU32(bytes.data() + 80);
    return bytes.size() - kHeader == n * kRecord;
}

// The normal as stored: the file's at the document scale, or none (the
// facet normal) when it is zero or not a number.
bool usableNormal(const double n[3])
{
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return std::isfinite(length) && length > 0.0;
}

// True when the corners wind clockwise seen from where the normal points:
// the file's normal and its corners' order disagree.
bool windsAgainst(const double n[3], const double p[9])
{
    // The cross product of the two edges points to the side from which the corners run
    // counterclockwise. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), so a normal of (0,0,-1)
    // yields -1 and true. A facet without area yields 0 and keeps its order.
    const double e1[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double e2[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    const double w[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    return n[0] * w[0] + n[1] * w[1] + n[2] * w[2] < 0.0;
}

void addFacet(SceneShape& shape, const double normal[3], const double corners[9])
{
    // Taken before the vertices are added: the corners refer to this index and the two after it.
    // Facets do not share vertices.
    const int first = shape.vertexCount();
    int normalIndex = SceneShape::kAbsent;
    // Some exporters (trueSpace) write outward normals with the corners
    // clockwise; the normal is believed, and the corners taken in its order,
    // so that the front face is the outside.
    bool reversed = false;
    if (usableNormal(normal)) {
        normalIndex = shape.normalCount();
        const double s = SceneShape::kDocumentNormalScale;
        shape.addNormal(normal[0] * s, normal[1] * s, normal[2] * s);
        reversed = windsAgainst(normal, corners);
    }
    for (int c = 0; c < 3; ++c) {
        // When reversed, the order 0, 1, 2 becomes 0, 2, 1: the first corner stays and the other
        // two change places.
        const int k = reversed && c > 0 ? 3 - c : c;
        shape.addVertex(corners[k * 3], corners[k * 3 + 1], corners[k * 3 + 2]);
    }
    for (int c = 0; c < 3; ++c) shape.addCorner(first + c, normalIndex, SceneShape::kAbsent, 0);
}

LoadOutcome readBinary(std::string_view bytes, MeshBuilder& mesh)
{
    // Signed 64 bits keep 3 * n from wrapping for any 32-bit count.
    const std::int64_t n = readU32(bytes.data() + 80);
    LoadOutcome allocated = mesh.allocate(3 * n, n, 0, n);
    if (!allocated.isLoaded()) return allocated;
    SceneShape& shape = mesh.shape();
    const char* record = bytes.data() + kHeader;
    for (std::int64_t t = 0; t < n; ++t, record += kRecord) {
        double numbers[12];
        for (int k = 0; k < 12; ++k) numbers[k] = readF32(record + 4 * k);
        // The check starts at 3, the first corner number. A bad normal does not refuse the file,
        // since addFacet() then stores none.
        for (int k = 3; k < 12; ++k)
            if (!std::isfinite(numbers[k]))
                return LoadOutcome::refused("triangle " + std::to_string(t + 1) + " has a corner that is not a number");
        addFacet(shape, numbers, numbers + 3);
    }
    return mesh.finish();
}

bool expectWord(MeshText& text, std::string_view word)
{
    std::string_view token;
    return text.token(token) && token == word;
}

// Reads the text form; with `shape` null it only checks and counts.
LoadOutcome readText(std::string_view bytes, SceneShape* shape, std::int64_t& facets)
{
    MeshText text(bytes);
    facets = 0;
    auto refuse = [&text](const std::string& what) {
        return LoadOutcome::refused("line " + std::to_string(text.line()) + ": " + what);
    };
    const LoadOutcome notStl =
        LoadOutcome::refused("not an STL file (neither \"solid\" text nor 84 + 50 n bytes of binary)");
    // A solid's name runs to its line's end, and is text.
    auto skipName = [&text, bytes]() {
        // A zero byte in the name means the file is not text, so a binary file of the wrong size
        // that happens to start with "solid" gets the plain "not an STL file" answer and not a
        // complaint about some line.
        const std::size_t start = text.position();
        text.skipLine();
        return bytes.substr(start, text.position() - start).find('\0') == std::string_view::npos;
    };
    std::string_view token;
    if (!text.token(token) || token != "solid" || !skipName()) return notStl;
    bool open = true;  // inside a solid
    while (text.token(token)) {
        // Further solids may follow this one; their facets go into the same mesh and the same
        // count.
        if (token == "endsolid" && open) {
            text.skipLine();
            open = false;
            continue;
        }
        if (!open) {
            if (token != "solid") return refuse("\"solid\" expected after \"endsolid\"");
            if (!skipName()) return notStl;
            open = true;
            continue;
        }
        // The unexpected word is cut to 40 characters to keep the message short.
        if (token != "facet") return refuse("\"facet\" or \"endsolid\" expected, not \"" + std::string(token.substr(0, 40)) + "\"");
        double normal[3];
        double corners[9];
        if (!expectWord(text, "normal")) return refuse("\"normal\" expected after \"facet\"");
        for (double& v : normal)
            if (!text.readFloat(v)) return refuse("the facet's normal needs three numbers");
        if (!expectWord(text, "outer") || !expectWord(text, "loop")) return refuse("\"outer loop\" expected");
        for (int c = 0; c < 3; ++c) {
            if (!expectWord(text, "vertex")) return refuse("\"vertex\" expected (a facet has three)");
            for (int k = 0; k < 3; ++k)
                if (!text.readFloat(corners[c * 3 + k])) return refuse("a vertex needs three numbers");
        }
        if (!expectWord(text, "endloop")) return refuse("\"endloop\" expected");
        if (!expectWord(text, "endfacet")) return refuse("\"endfacet\" expected");
        // Tested before the facet is stored, so a file over the limit is already refused in the
        // counting pass, before anything is allocated.
        if (++facets > MeshBuilder::kMaxTriangles) return LoadOutcome::refused(MeshBuilder::tooManyTriangles());
        if (shape) addFacet(*shape, normal, corners);
    }
    // A text that ends between facets is caught here; one that ends inside a facet fails at the
    // word or number it lacks.
    if (open) return refuse("cut short: \"endsolid\" is missing");
    return LoadOutcome::loaded(facets);
}

}  // namespace

LoadOutcome readStl(const std::string& path, SceneModel& model, ErrorLog& log)
{
    MeshFile file;
    MeshBuilder mesh(model, log, path);
    if (!file.load(path)) return LoadOutcome::failed(kCannotOpenReason);
    const std::string_view bytes = file.bytes();
    LoadOutcome outcome;
    if (isBinary(bytes)) {
        outcome = readBinary(bytes, mesh);
    } else {
        std::int64_t facets = 0;
        outcome = readText(bytes, nullptr, facets);
        if (outcome.isLoaded()) outcome = mesh.allocate(3 * facets, facets, 0, facets);
        // The count starts again from zero in this pass. `bytes` is a view into `file`, which must
        // stay alive until both passes are done.
        if (outcome.isLoaded()) outcome = readText(bytes, &mesh.shape(), facets);
        if (outcome.isLoaded()) outcome = mesh.finish();
    }
    // Asked last, after all reading, and it replaces even a refusal, since the error may come from
    // the change and not from the format.
    if (file.changed()) outcome = LoadOutcome::failed(kFileChangedReason);
    if (!outcome.isLoaded()) model.reset();
    return outcome;
}
