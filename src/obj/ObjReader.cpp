#include "obj/ObjReader.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/LoadFailure.h"
#include "base/ParallelWork.h"
#include "obj/ObjNormals.h"
#include "platform/Platform.h"

namespace {

// The corner format of a face, fixed by its first corner.
enum class CornerFormat { Vertex, VertexTexCoord, VertexTexCoordNormal, VertexNormal };

// Index values as read; like the variables of a scanf loop they keep their
// value when a later read does not convert them.
struct Corner {
    int v = 0;
    int t = 0;
    int n = 0;
};

// A cursor over one token with the read operations of ObjSource that corner
// reading needs.
class TokenCursor {
public:
    explicit TokenCursor(std::string_view text) : text_(text) {}
    bool readInt(int& value)
    {
        const std::size_t used = objParseInt(text_.substr(pos_), value);
        pos_ += used;
        return used != 0;
    }
    bool matchChar(char c)
    {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// One corner in the format, as scanf would read it; returns the number of
// conversions.
template <typename Cursor>
inline __attribute__((always_inline)) int readCorner(Cursor& in, CornerFormat format, Corner& c)
{
    if (!in.readInt(c.v)) return 0;
    switch (format) {
    case CornerFormat::Vertex:
        return 1;
    case CornerFormat::VertexNormal:
        if (!in.matchChar('/') || !in.matchChar('/')) return 1;
        return in.readInt(c.n) ? 2 : 1;
    case CornerFormat::VertexTexCoord:
        if (!in.matchChar('/')) return 1;
        return in.readInt(c.t) ? 2 : 1;
    case CornerFormat::VertexTexCoordNormal:
        if (!in.matchChar('/')) return 1;
        if (!in.readInt(c.t)) return 1;
        if (!in.matchChar('/')) return 2;
        return in.readInt(c.n) ? 3 : 2;
    }
    return 0;
}

// The format the first corner fixes, with that corner's values read into c.
CornerFormat firstCornerFormat(std::string_view token, Corner& c)
{
    CornerFormat format = CornerFormat::Vertex;
    Corner probe = c;
    if (token.find("//") != std::string_view::npos) {
        format = CornerFormat::VertexNormal;
    } else if (TokenCursor in(token); readCorner(in, CornerFormat::VertexTexCoordNormal, probe) == 3) {
        // The probe read exactly what reading in this format reads.
        c = probe;
        return CornerFormat::VertexTexCoordNormal;
    } else if (TokenCursor in2(token); readCorner(in2, CornerFormat::VertexTexCoord, probe) == 2) {
        // Both probes set v and t alone (the first stopped before n).
        c = probe;
        return CornerFormat::VertexTexCoord;
    }
    TokenCursor in(token);
    readCorner(in, format, c);
    return format;
}

// Reads a face from after its keyword: the first corner token, the second
// and third corners, then further corners while a read converts a number.
// `onCorner(i, corner)` sees corner i (0-based) right after its read and
// returns false to stop.
template <typename OnCorner>
bool readFace(ObjSource& source, Corner& corner, CornerFormat& format, OnCorner onCorner)
{
    std::string_view token;
    source.readToken(token);
    format = firstCornerFormat(token, corner);
    if (!onCorner(0, corner)) return false;
    for (int i = 1; i < 3; ++i) {
        readCorner(source, format, corner);
        if (!onCorner(i, corner)) return false;
    }
    for (int i = 3; readCorner(source, format, corner) > 0; ++i) {
        if (!onCorner(i, corner)) return false;
    }
    return true;
}

std::string firstWordOfLine(ObjSource& source)
{
    return std::string(objFirstWord(source.readRestOfLine()));
}

// Resolves a file index against `defined` entries, `readSoFar` of them read
// before this corner: negative indices count back from those read so far.
// Returns 0 when the index names no entry.
std::int32_t resolveIndex(int index, std::uint32_t readSoFar, std::uint32_t defined)
{
    if (index > 0) return static_cast<std::uint32_t>(index) <= defined ? index : 0;
    if (index < 0) {
        const long long resolved = static_cast<long long>(readSoFar) + 1 + index;
        return resolved >= 1 ? static_cast<std::int32_t>(resolved) : 0;
    }
    return 0;
}

// "face 3 on line 7 names vertex 9 of 4"; a negative index is measured
// against the entries before it ("names vertex -5 of the 4 before it").
std::string refusedIndexReason(unsigned face, int line, const char* names, int index, std::uint32_t of)
{
    const std::string count = std::to_string(of);
    return "face " + std::to_string(face) + " on line " + std::to_string(line) + " names " + names + " " +
           std::to_string(index) + (index < 0 ? " of the " + count + " before it" : " of " + count);
}

void growBox(float* box, const float* p, bool first)
{
    for (int i = 0; i < 3; ++i) {
        if (first || p[i] < box[i]) box[i] = p[i];
        if (first || p[i] > box[i + 3]) box[i + 3] = p[i];
    }
}

std::atomic<unsigned> triangleLimit{kObjMaxTriangles};
std::atomic<unsigned> lastReadParts{1};

}  // namespace

void setObjTriangleLimit(unsigned limit)
{
    triangleLimit = std::clamp(limit, 1u, kObjHighestTriangleLimit);
}

unsigned objTriangleLimit() { return triangleLimit; }

unsigned objLastReadParts() { return lastReadParts; }

namespace {

// What the first pass counts and meets, in order.
struct FirstPassState {
    ObjGroup* group = nullptr;
    std::uint64_t vertices = 0, normals = 0, texCoords = 0, triangles = 0;
    bool librarySeen = false;
    ObjLibraryMemo libraries;
};

// Counts a v, vn or vt token in `counts` (its vertices, normals and
// texCoords); false for another token starting with v.
template <typename Counts>
bool countVertexToken(std::string_view token, Counts& counts)
{
    if (token.size() == 1)
        ++counts.vertices;
    else if (token[1] == 'n')
        ++counts.normals;
    else if (token[1] == 't')
        ++counts.texCoords;
    else
        return false;
    return true;
}

void countInOrder(ObjModel* model, ObjSource& source, FirstPassState& state)
{
    Corner corner;
    CornerFormat format;
    std::string_view token;
    while (source.readToken(token)) {
        switch (token[0]) {
        case 'v':
            if (!countVertexToken(token, state))
                std::printf("glmFirstPass(): Unknown token \"%s\".\n", std::string(token).c_str());
            source.skipRestOfLine();
            break;
        case 'm': {
            const std::string name = firstWordOfLine(source);
            model->materialLibrary = name;
            glmNameMTL(model, state.libraries, name);
            state.librarySeen = true;
            break;
        }
        case 'u':
            state.group = glmNewGroup(model, firstWordOfLine(source));
            break;
        case 'f':
            readFace(source, corner, format, [&](int i, const Corner&) {
                if (i >= 2) {
                    ++state.triangles;
                    ++state.group->triangleCount;
                }
                return true;
            });
            break;
        default:
            source.skipRestOfLine();
            break;
        }
    }
}

// A part hands back the mapped pages it has gone past every megabyte, as the
// reading in order does.
constexpr std::size_t kReleaseStep = std::size_t{1} << 20;

// What one part of the text holds for the first pass.
struct PartCount {
    // A line the pass acts on in order: a material library ('m'), a group
    // ('u') or an unknown v-token ('?'), after `triangles` of the part's.
    struct Event {
        char kind;
        std::uint64_t triangles;
        std::string text;
    };
    std::uint64_t vertices = 0, normals = 0, texCoords = 0, triangles = 0;
    std::vector<Event> events;
    std::size_t stop = 0;
    bool outOfMemory = false;
};

// As readPart, for the first pass.
void countPart(ObjSource& owner, std::size_t from, std::size_t to, PartCount& part, ObjSource* progress,
               unsigned parts)
{
    const std::string_view text = owner.text();
    ObjSource source(text, from);
    std::size_t released = from;  // the mapped pages before this go back
    Corner corner;
    CornerFormat format;
    std::string_view token;
    for (;;) {
        std::size_t next = source.position();
        while (next < text.size() && ObjSource::isSpace(text[next])) ++next;
        part.stop = next;
        if (progress) progress->reportRead((next - from) * parts);
        if (next - released > kReleaseStep) {
            owner.releaseRead(released, next);
            released = next;
        }
        if (next >= to || !source.readToken(token)) break;
        switch (token[0]) {
        case 'v':
            if (!countVertexToken(token, part)) part.events.push_back({'?', part.triangles, std::string(token)});
            source.skipRestOfLine();
            break;
        case 'm':
        case 'u':
            part.events.push_back({token[0], part.triangles, firstWordOfLine(source)});
            break;
        case 'f':
            readFace(source, corner, format, [&](int i, const Corner&) {
                if (i >= 2) ++part.triangles;
                return true;
            });
            break;
        default:
            source.skipRestOfLine();
            break;
        }
    }
}

// The cuts of a text into `parts` parts at line starts.
std::vector<std::size_t> lineCuts(std::string_view text, unsigned parts)
{
    std::vector<std::size_t> cuts(parts + 1, text.size());
    cuts[0] = 0;
    for (unsigned k = 1; k < parts; ++k) {
        std::size_t at = std::max(cuts[k - 1], text.size() / parts * k);
        if (at > 0 && at < text.size() && text[at - 1] != '\n') {
            const void* end = std::memchr(text.data() + at, '\n', text.size() - at);
            at = end ? static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) + 1 : text.size();
        }
        cuts[k] = at;
    }
    return cuts;
}

// Whether parts that each stopped at the first keyword at or after their end
// (`stop`) join up: the next part began at that same keyword.
template <typename Part>
bool partsJoin(std::string_view text, const std::vector<std::size_t>& cuts, const std::vector<Part>& read)
{
    for (std::size_t k = 1; k < read.size(); ++k) {
        const std::size_t stop = read[k - 1].stop;
        if (stop < cuts[k]) return false;
        for (std::size_t i = cuts[k]; i < stop; ++i)
            if (!ObjSource::isSpace(text[i])) return false;
    }
    return true;
}

// The first pass's counting with the text counted in `parts` parts at once,
// then everything it acts on done in file order; false, having done
// nothing, when the parts do not join up exactly.
bool countInParts(ObjModel* model, ObjSource& source, unsigned parts, FirstPassState& state)
{
    const std::string_view text = source.text();
    const std::vector<std::size_t> cuts = lineCuts(text, parts);
    std::vector<PartCount> read(parts);
    parallel::runPieces(parts, [&](unsigned k) {
        try {
            countPart(source, cuts[k], cuts[k + 1], read[k], k == 0 ? &source : nullptr, parts);
        } catch (const std::bad_alloc&) {
            read[k] = PartCount();
            read[k].outOfMemory = true;
        }
    });
    for (const PartCount& part : read)
        if (part.outOfMemory) throw std::bad_alloc();
    source.reportRead(text.size());
    if (!partsJoin(text, cuts, read)) return false;

    std::vector<ObjSource::CountedPart>& counted = source.countedParts();
    counted.resize(parts);
    for (unsigned k = 0; k < parts; ++k) {
        const PartCount& part = read[k];
        counted[k] = {cuts[k], part.vertices, part.normals, part.texCoords, part.triangles};
    }
    for (const PartCount& part : read) {
        state.vertices += part.vertices;
        state.normals += part.normals;
        state.texCoords += part.texCoords;
        std::uint64_t counted = 0;  // of the part's triangles
        auto countUpTo = [&](std::uint64_t triangles) {
            state.triangles += triangles - counted;
            state.group->triangleCount += static_cast<std::uint32_t>(triangles - counted);
            counted = triangles;
        };
        for (const PartCount::Event& event : part.events) {
            countUpTo(event.triangles);
            if (event.kind == '?') {
                std::printf("glmFirstPass(): Unknown token \"%s\".\n", event.text.c_str());
            } else if (event.kind == 'm') {
                model->materialLibrary = event.text;
                glmNameMTL(model, state.libraries, event.text);
                state.librarySeen = true;
            } else {
                state.group = glmNewGroup(model, event.text);
            }
        }
        countUpTo(part.triangles);
    }
    return true;
}

}  // namespace

int glmFirstPass(ObjModel* model, ObjSource& source)
{
    FirstPassState state;
    state.group = glmNewGroup(model, "default");
    source.countedParts().clear();
    const unsigned parts = parallel::piecesFor(source.text().size());
    lastReadParts = parts;
    if (parts < 2 || !countInParts(model, source, parts, state)) {
        lastReadParts = 1;
        countInOrder(model, source, state);
    }
    ObjLibraryMemo& libraries = state.libraries;
    const bool librarySeen = state.librarySeen;
    const std::uint64_t vertices = state.vertices, normals = state.normals, texCoords = state.texCoords,
                        triangles = state.triangles;

    glmFinishMTL(model, libraries);
    if (!librarySeen) {
        model->materialLibrary = "dummy.mtl";
        glmReadMTL(model, "dummy.mtl");
    }

    model->vertexCount = static_cast<std::uint32_t>(vertices);
    model->normalCount = static_cast<std::uint32_t>(normals);
    model->texCoordCount = static_cast<std::uint32_t>(texCoords);
    model->triangleCount = static_cast<std::uint32_t>(triangles);

    const unsigned limit = objTriangleLimit();
    if (triangles > limit) {
        char text[128];
        std::snprintf(text, sizeof text, "Max number of triangles exceeded: %d, unable to load model !",
                      static_cast<int>(limit));
        platform::showMessage(text, "TestViewer", platform::MessageIcon::Error, platform::MessageOwner::None);
        source.refuse("more than " + std::to_string(limit) + " triangles");
        return 0;
    }

    for (ObjGroup* g = model->groups.get(); g; g = g->next.get()) {
        assignZeroed(g->triangles, g->triangleCount);
        g->triangleCount = 0;
    }
    return 1;
}

namespace {

// Corner i of the face being read into `current`: the first three make its
// first triangle, each one after them a triangle fanned around the first
// corner. False when the corner or the triangle is refused.
template <typename SetCorner, typename AddTriangle>
bool takeFaceCorner(ObjTriangle& current, int i, const Corner& c, SetCorner& setCorner, AddTriangle& addTriangle)
{
    if (i < 3) {
        if (!setCorner(current, i, c)) return false;
        return i < 2 || addTriangle(current);
    }
    ObjTriangle next = current;
    next.vertexIndices[1] = current.vertexIndices[2];
    next.texCoordIndices[1] = current.texCoordIndices[2];
    next.normalIndices[1] = current.normalIndices[2];
    if (!setCorner(next, 2, c)) return false;
    current = next;
    return addTriangle(current);
}

int readTrianglesInOrder(ObjModel* model, ObjSource& source)
{
    ObjGroup* group = glmGroupByName(model, "default");
    std::uint32_t nextVertex = 1, nextNormal = 1, nextTexCoord = 1, nextTriangle = 0;
    unsigned faces = 0;  // ordinal of the face being read, from 1
    Corner corner;
    CornerFormat format;
    ObjTriangle current;
    bool ok = true;

    // Stores the triangle and appends it to the current group; false when the
    // arrays sized by the first pass have no room (the passes disagree).
    auto addTriangle = [&](const ObjTriangle& triangle) {
        if (!group || nextTriangle >= model->triangles.size() || group->triangleCount >= group->triangles.size()) {
            std::fprintf(stderr, "glmDataPass(): \"%s\" does not read the same twice, model refused.\n",
                         model->path.c_str());
            source.refuse(kFileChangedReason);
            return false;
        }
        model->triangles[nextTriangle] = triangle;
        group->triangles[group->triangleCount++] = static_cast<std::int32_t>(nextTriangle++);
        return true;
    };

    // The corner's indices resolved into `slot` of `triangle`; false (after
    // one line on stderr) when an index given by the format names no entry.
    auto setCorner = [&](ObjTriangle& triangle, int slot, const Corner& c) {
        const bool hasTexCoord = format == CornerFormat::VertexTexCoord || format == CornerFormat::VertexTexCoordNormal;
        const bool hasNormal = format == CornerFormat::VertexNormal || format == CornerFormat::VertexTexCoordNormal;
        const std::int32_t v = resolveIndex(c.v, nextVertex - 1, model->vertexCount);
        const std::int32_t t = hasTexCoord ? resolveIndex(c.t, nextTexCoord - 1, model->texCoordCount) : 0;
        const std::int32_t n = hasNormal ? resolveIndex(c.n, nextNormal - 1, model->normalCount) : 0;
        int bad = 0;
        const char* names = nullptr;  // what the bad index names
        std::uint32_t readSoFar = 0, defined = 0;
        if (v == 0) {
            bad = c.v;
            names = "vertex";
            readSoFar = nextVertex - 1;
            defined = model->vertexCount;
        } else if (hasTexCoord && t == 0) {
            bad = c.t;
            names = "texture coordinate";
            readSoFar = nextTexCoord - 1;
            defined = model->texCoordCount;
        } else if (hasNormal && n == 0) {
            bad = c.n;
            names = "normal";
            readSoFar = nextNormal - 1;
            defined = model->normalCount;
        }
        if (names) {
            const int line = source.lineAt(source.position());
            std::fprintf(stderr, "glmDataPass(): face index %d out of range in \"%s\" line %d, model refused.\n",
                         bad, model->path.c_str(), line);
            source.refuse(refusedIndexReason(faces, line, names, bad, bad < 0 ? readSoFar : defined));
            return false;
        }
        triangle.vertexIndices[slot] = v;
        triangle.texCoordIndices[slot] = t;
        triangle.normalIndices[slot] = n;
        return true;
    };

    std::string_view token;
    while (ok && source.readToken(token)) {
        switch (token[0]) {
        case 'v':
            if (token.size() == 1) {
                float* p = nextVertex <= model->vertexCount ? &model->vertices[3 * nextVertex] : nullptr;
                float scratch[3] = {0, 0, 0};
                for (int i = 0; i < 3; ++i) source.readFloat(p ? p[i] : scratch[i]);
                ++nextVertex;
            } else if (token[1] == 'n') {
                // Read as any number is, but not kept: the normals are
                // computed below.
                float scratch[3] = {0, 0, 0};
                for (float& value : scratch) source.readFloat(value);
                ++nextNormal;
            } else if (token[1] == 't') {
                float* p = nextTexCoord <= model->texCoordCount ? &model->texCoords[2 * nextTexCoord] : nullptr;
                float scratch[2] = {0, 0};
                for (int i = 0; i < 2; ++i) source.readFloat(p ? p[i] : scratch[i]);
                ++nextTexCoord;
            } else {
                source.skipRestOfLine();
            }
            break;
        case 'u': {
            const std::string name = firstWordOfLine(source);
            if (ObjGroup* named = glmGroupByName(model, name)) group = named;
            if (group) group->material = glmFindMaterial(model, name);
            break;
        }
        case 'f':
            ++faces;
            ok = readFace(source, corner, format, [&](int i, const Corner& c) {
                return takeFaceCorner(current, i, c, setCorner, addTriangle);
            });
            break;
        default:
            source.skipRestOfLine();
            break;
        }
    }
    return ok ? 1 : 0;
}

// A corner value no read of this part has set: the face takes it from the
// part before, which only reading in order knows.
constexpr int kUnread = INT_MIN;

// Where one part's entries go in the model's arrays: the entries of the
// parts before it, and how many the counting pass found in it.
struct PartPlace {
    std::uint64_t vertexBase = 0, texCoordBase = 0, normalBase = 0, triangleBase = 0;
    ObjSource::CountedPart counted;
    std::size_t to = 0;  // where the next part starts
};

// What one part of the text read straight into the model's arrays, from a
// line start until the first keyword at or after its end.
struct PartRead {
    // The usemtl names, each with the number of the part's triangles before it.
    std::vector<std::pair<std::uint64_t, std::string>> materials;
    std::uint64_t vertices = 0, texCoords = 0, normals = 0, triangles = 0;
    std::size_t stop = 0;  // the keyword the reading stopped at (or the end)
    // False when the part cannot stand alone (a face takes a value from the
    // part before, an index names nothing) or holds more than was counted.
    bool fits = true;
    bool outOfMemory = false;
};

// Reads [place.from, place.to) of the text as the data pass reads it, the
// vertices, texture coordinates and triangles straight into their places in
// the model, never beyond what the counting pass found in the part. The part
// read on the loading thread reports the progress of all `parts` to
// `progress` (null for the others), as if they kept pace with it.
void readPart(ObjModel* model, ObjSource& owner, const PartPlace& place, PartRead& part, ObjSource* progress,
              unsigned parts)
{
    const std::string_view text = owner.text();
    const std::size_t from = place.counted.from;
    ObjSource source(text, from);
    std::size_t released = from;  // the mapped pages before this go back
    Corner corner{kUnread, kUnread, kUnread};
    CornerFormat format = CornerFormat::Vertex;
    ObjTriangle current;

    // The corner's indices resolved into `slot` of `triangle`, as reading in
    // order resolves them; false when the part cannot resolve them alone.
    auto setCorner = [&](ObjTriangle& triangle, int slot, const Corner& c) {
        const bool hasTexCoord = format == CornerFormat::VertexTexCoord || format == CornerFormat::VertexTexCoordNormal;
        const bool hasNormal = format == CornerFormat::VertexNormal || format == CornerFormat::VertexTexCoordNormal;
        if (c.v == kUnread || (hasTexCoord && c.t == kUnread) || (hasNormal && c.n == kUnread)) return false;
        const std::int32_t v =
            resolveIndex(c.v, static_cast<std::uint32_t>(place.vertexBase + part.vertices), model->vertexCount);
        const std::int32_t t = hasTexCoord ? resolveIndex(c.t, static_cast<std::uint32_t>(place.texCoordBase + part.texCoords),
                                                          model->texCoordCount)
                                           : 0;
        const std::int32_t n = hasNormal ? resolveIndex(c.n, static_cast<std::uint32_t>(place.normalBase + part.normals),
                                                        model->normalCount)
                                         : 0;
        if (v == 0 || (hasTexCoord && t == 0) || (hasNormal && n == 0)) return false;
        triangle.vertexIndices[slot] = v;
        triangle.texCoordIndices[slot] = t;
        triangle.normalIndices[slot] = n;
        return true;
    };
    auto addTriangle = [&](const ObjTriangle& triangle) {
        if (part.triangles >= place.counted.triangles) return false;
        model->triangles[place.triangleBase + part.triangles++] = triangle;
        return true;
    };

    std::string_view token;
    while (part.fits) {
        // The next keyword starts at or after the end: the next part's.
        std::size_t next = source.position();
        while (next < text.size() && ObjSource::isSpace(text[next])) ++next;
        part.stop = next;
        if (progress) progress->reportRead((next - from) * parts);
        if (next - released > kReleaseStep) {
            owner.releaseRead(released, next);
            released = next;
        }
        if (next >= place.to || !source.readToken(token)) break;
        switch (token[0]) {
        case 'v':
            if (token.size() == 1) {
                if (part.vertices >= place.counted.vertices) {
                    part.fits = false;
                    break;
                }
                float* p = &model->vertices[3 * (place.vertexBase + part.vertices + 1)];
                for (int i = 0; i < 3; ++i) source.readFloat(p[i]);
                ++part.vertices;
            } else if (token[1] == 'n') {
                // Read as any number is, but not kept.
                float scratch[3] = {0, 0, 0};
                for (float& v : scratch) source.readFloat(v);
                ++part.normals;
            } else if (token[1] == 't') {
                if (part.texCoords >= place.counted.texCoords) {
                    part.fits = false;
                    break;
                }
                float* p = &model->texCoords[2 * (place.texCoordBase + part.texCoords + 1)];
                for (int i = 0; i < 2; ++i) source.readFloat(p[i]);
                ++part.texCoords;
            } else {
                source.skipRestOfLine();
            }
            break;
        case 'u':
            part.materials.emplace_back(part.triangles, firstWordOfLine(source));
            break;
        case 'f':
            part.fits = readFace(source, corner, format, [&](int i, const Corner& c) {
                return takeFaceCorner(current, i, c, setCorner, addTriangle);
            });
            break;
        default:
            source.skipRestOfLine();
            break;
        }
    }
}

// The data pass's steps 1 and 2 with the text read in the counting pass's
// parts at once, each straight into its places in the model's arrays, then
// the groups and materials put together in file order. False, with the
// groups as they were, when the parts do not join up exactly (a face or a
// number reaching over a cut, a face taking a value from the face before
// it), when a face names nothing or the passes disagree: reading in order
// then gives the model or the report, as ever, writing every entry again.
bool readTrianglesInParts(ObjModel* model, ObjSource& source)
{
    const std::string_view text = source.text();
    const std::vector<ObjSource::CountedPart>& counted = source.countedParts();
    const unsigned parts = static_cast<unsigned>(counted.size());
    std::vector<PartPlace> places(parts);
    std::vector<std::size_t> cuts(parts + 1, text.size());
    PartPlace next;
    for (unsigned k = 0; k < parts; ++k) {
        PartPlace& place = places[k];
        place = next;
        place.counted = counted[k];
        place.to = k + 1 < parts ? counted[k + 1].from : text.size();
        cuts[k] = place.counted.from;
        if (place.counted.from > place.to) return false;
        next.vertexBase += place.counted.vertices;
        next.texCoordBase += place.counted.texCoords;
        next.normalBase += place.counted.normals;
        next.triangleBase += place.counted.triangles;
    }
    // Counts that are not the model's: the parts are someone else's.
    if (next.vertexBase != model->vertexCount || next.texCoordBase != model->texCoordCount ||
        next.normalBase != model->normalCount || next.triangleBase != model->triangles.size() ||
        (model->vertexCount + std::uint64_t{1}) * 3 != model->vertices.size() ||
        (model->texCoordCount != 0 && (model->texCoordCount + std::uint64_t{1}) * 2 != model->texCoords.size()))
        return false;

    std::vector<PartRead> read(parts);
    parallel::runPieces(parts, [&](unsigned k) {
        try {
            readPart(model, source, places[k], read[k], k == 0 ? &source : nullptr, parts);
        } catch (const std::bad_alloc&) {
            read[k] = PartRead();
            read[k].outOfMemory = true;
        }
    });
    for (const PartRead& part : read)
        if (part.outOfMemory) throw std::bad_alloc();
    source.reportRead(text.size());

    if (!partsJoin(text, cuts, read)) return false;
    for (unsigned k = 0; k < parts; ++k) {
        const PartRead& part = read[k];
        const ObjSource::CountedPart& count = places[k].counted;
        if (!part.fits || part.vertices != count.vertices || part.texCoords != count.texCoords ||
            part.normals != count.normals || part.triangles != count.triangles)
            return false;
    }

    std::vector<std::uint32_t> materials;  // each group's, for going back
    for (ObjGroup* g = model->groups.get(); g; g = g->next.get()) materials.push_back(g->material);
    auto undo = [&] {
        std::size_t i = 0;
        for (ObjGroup* g = model->groups.get(); g; g = g->next.get()) {
            g->triangleCount = 0;
            g->material = materials[i++];
        }
        return false;
    };

    ObjGroup* group = glmGroupByName(model, "default");
    // Names of no material, said once the parts are put together.
    std::vector<const std::string*> unknown;
    auto useMaterial = [&](const std::string& name) {
        if (ObjGroup* named = glmGroupByName(model, name)) group = named;
        if (!group) return;
        bool found = false;
        group->material = glmLookUpMaterial(model, name, found);
        if (!found) unknown.push_back(&name);
    };
    // Triangles [first, end) of the model join the current group.
    auto addTriangles = [&](std::uint64_t first, std::uint64_t end) {
        if (first == end) return true;
        if (!group || end - first > group->triangles.size() - group->triangleCount) return false;
        std::int32_t* out = &group->triangles[group->triangleCount];
        for (std::uint64_t t = first; t < end; ++t) *out++ = static_cast<std::int32_t>(t);
        group->triangleCount += static_cast<std::uint32_t>(end - first);
        return true;
    };
    for (unsigned k = 0; k < parts; ++k) {
        const PartRead& part = read[k];
        const std::uint64_t base = places[k].triangleBase;
        std::uint64_t added = 0;  // of the part's triangles
        for (const auto& [before, name] : part.materials) {
            if (!addTriangles(base + added, base + before)) return undo();
            added = before;
            useMaterial(name);
        }
        if (!addTriangles(base + added, base + part.triangles)) return undo();
    }
    for (const std::string* name : unknown)
        std::printf("glmFindMaterial():  can't find material \"%s\".\n", name->c_str());
    return true;
}

}  // namespace

int glmDataPassTriangles(ObjModel* model, ObjSource& source)
{
    if (source.countedParts().size() < 2 || !readTrianglesInParts(model, source)) {
        lastReadParts = 1;
        if (!readTrianglesInOrder(model, source)) return 0;
    }
    glmTriangleNormals(model);
    glmVertexNormals(model, 30.0f);
    return 1;
}

void glmDataPassBounds(ObjModel* model)
{
    for (float& b : model->bounds) b = 0.0f;
    const std::size_t vertexEntries = model->vertices.size() / 3;
    for (ObjGroup* group = model->groups.get(); group; group = group->next.get()) {
        for (float& b : group->bounds) b = 0.0f;
        bool first = true;
        const std::size_t stored = std::min<std::size_t>(group->triangleCount, group->triangles.size());
        for (std::size_t i = 0; i < stored; ++i) {
            const std::size_t t = static_cast<std::size_t>(group->triangles[i]);
            if (t >= model->triangles.size()) continue;
            for (std::int32_t v : model->triangles[t].vertexIndices) {
                if (v <= 0 || static_cast<std::size_t>(v) >= vertexEntries) continue;
                growBox(group->bounds, &model->vertices[3 * static_cast<std::size_t>(v)], first);
                first = false;
            }
        }
        growBox(model->bounds, group->bounds, false);
        growBox(model->bounds, group->bounds + 3, false);
    }
}

int glmDataPass(ObjModel* model, ObjSource& source)
{
    if (!glmDataPassTriangles(model, source)) return 0;
    glmDataPassBounds(model);
    return 1;
}

namespace {

ObjModel* readObj(const std::string& path, const char* callerName, const ObjDataPassFn& dataPass,
                  LoadOutcome& outcome)
{
    ObjSource source;
    if (!source.loadFile(path)) {
        std::fprintf(stderr, "%s() failed: can't open data file \"%s\".\n", callerName, path.c_str());
        outcome = LoadOutcome::failed(kCannotOpenReason);
        return nullptr;
    }
    source.reportProgress(2);  // the counting pass and the data pass
    auto model = std::make_unique<ObjModel>();
    model->path = path;
    if (!glmFirstPass(model.get(), source)) {
        outcome = LoadOutcome::refused(std::string(source.refusal()), true);  // its box is shown
        return nullptr;
    }
    if (source.changed()) {
        outcome = LoadOutcome::failed(kFileChangedReason);
        return nullptr;
    }

    // The file's own normals are not kept (the data pass computes the
    // model's), so they get no table.
    assignZeroed(model->vertices, (static_cast<std::size_t>(model->vertexCount) + 1) * 3);
    assignZeroed(model->triangles, model->triangleCount);
    if (model->texCoordCount != 0) {
        assignZeroed(model->texCoords, (static_cast<std::size_t>(model->texCoordCount) + 1) * 2);
    }

    source.rewind();
    const bool read = dataPass(model.get(), source) != 0;
    // A file cut while it was read refuses what it reads as zeros: the cut
    // is the reason.
    if (source.changed()) {
        outcome = LoadOutcome::failed(kFileChangedReason);
        return nullptr;
    }
    if (!read) {
        const std::string_view reason = source.refusal();
        outcome = LoadOutcome::refused(reason.empty() ? "it is not a model this viewer can read" : std::string(reason));
        return nullptr;
    }
    outcome = LoadOutcome::loaded(model->triangleCount);
    return model.release();
}

}  // namespace

LoadOutcome readObjCommon(const std::string& path, const char* callerName, const ObjDataPassFn& dataPass,
                          ObjModel*& model)
{
    model = nullptr;
    LoadOutcome outcome;
    try {
        model = readObj(path, callerName, dataPass, outcome);
    } catch (const std::bad_alloc&) {
        // The model under construction is freed: memory is there again.
        outcome = LoadOutcome::failed(kOutOfMemoryReason);
    }
    return outcome;
}

ObjModel* glmReadOBJCommon(const std::string& path, const char* callerName, const ObjDataPassFn& dataPass)
{
    ObjModel* model = nullptr;
    readObjCommon(path, callerName, dataPass, model);
    return model;
}

ObjModel* glmReadOBJNotOptimized(const std::string& path)
{
    return glmReadOBJCommon(path, "glmReadOBJNotOptimized", glmDataPass);
}

LoadOutcome readObjPlain(const std::string& path, ObjModel*& model)
{
    return readObjCommon(path, "glmReadOBJNotOptimized", glmDataPass, model);
}
