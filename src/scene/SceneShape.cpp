#include "scene/SceneShape.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "base/GlBuffers.h"
#include "base/GlStateGuard.h"

namespace {

// Amounts accumulate over calls: 4, then -1, then 3 leaves a capacity of 7.
void addCapacity(std::int64_t& capacity, std::int64_t n)
{
    if (n > 0) capacity += n;
}

// Components per element of each role: x y z, x y z, s t, r g b.
constexpr int kWidth[SceneShape::kRoles] = {3, 3, 2, 3};

// The unit normal of the triangle's plane at the document's normal scale;
// zero for a degenerate triangle.
std::array<double, 3> facetNormal(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                  const std::array<float, 3>& c)
{
    // The differences are taken in double, so subtracting nearby float positions loses no further
    // precision.
    double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    // The cross product of b - a and c - a points to the side from which a, b, c run
    // counter-clockwise. For (0,0,0), (2,0,0), (0,2,0) it is (0,0,4), of length 4, so f is 0.0025
    // and the result (0,0,0.01).
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Coinciding or collinear corners have no plane; returning here avoids a division by zero that
    // would put NaN into the normals.
    if (length == 0.0) return {0.0, 0.0, 0.0};
    double f = SceneShape::kDocumentNormalScale / length;
    return {n[0] * f, n[1] * f, n[2] * f};
}

// What makes a drawn vertex: the corner's position, normal, texture
// coordinate and colour indices (-1 for none). A corner drawn with its
// facet normal has no normal index and names its triangle's positions
// instead, in order: the facet is theirs.
struct CornerKey {
    int position, normal, texCoord, color;
    int a, b, c;
    bool operator==(const CornerKey& o) const
    {
        return position == o.position && normal == o.normal && texCoord == o.texCoord && color == o.color &&
               a == o.a && b == o.b && c == o.c;
    }
};

std::uint64_t hashOf(const CornerKey& k)
{
    const auto word = [](int high, int low) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 | static_cast<std::uint32_t>(low);
    };
    std::uint64_t h = word(k.position, k.normal) * 0x9E3779B97F4A7C15ull;
    h ^= word(k.texCoord, k.color) * 0xC2B2AE3D27D4EB4Full;
    h ^= word(k.a, k.b) * 0x165667B19E3779F9ull;
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.c)) * 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 29) ^ (h >> 47);
}

// The vertex of each distinct corner by the hash of its key: open
// addressing, at most half full. A slot holds 32 bits of the hash (which
// also place it when the table grows) and the vertex number plus one.
class CornerTable {
public:
    // Room for `expected` vertices at once.
    explicit CornerTable(std::size_t expected)
    {
        std::size_t size = 1024;
        while (size < 2 * expected) size *= 2;
        slots_.assign(size, 0);
        mask_ = size - 1;
        keys_.reserve(expected);
    }
    // The vertex of the corner alike with `key`; a new one, numbered in the
    // order they come (`added` set), when there is none yet.
    unsigned vertexOf(const CornerKey& key, bool& added)
    {
        const std::uint64_t hash = hashOf(key) & 0xFFFFFFFFull;
        std::size_t i = static_cast<std::size_t>(hash) & mask_;
        for (;; i = (i + 1) & mask_) {
            ++probes_;
            const std::uint64_t slot = slots_[i];
            if (slot == 0) break;
            if ((slot >> 32) == hash && keys_[(slot & 0xFFFFFFFFull) - 1] == key) {
                added = false;
                return static_cast<unsigned>((slot & 0xFFFFFFFFull) - 1);
            }
        }
        const std::size_t vertex = keys_.size();
        slots_[i] = hash << 32 | static_cast<std::uint64_t>(vertex + 1);
        keys_.push_back(key);
        if (2 * keys_.size() > slots_.size()) grow();
        added = true;
        return static_cast<unsigned>(vertex);
    }
    // Slots looked at so far.
    std::int64_t probes() const { return probes_; }

private:
    void grow()
    {
        std::vector<std::uint64_t> grown(2 * slots_.size(), 0);
        mask_ = grown.size() - 1;
        for (const std::uint64_t held : slots_) {
            if (held == 0) continue;
            std::size_t j = static_cast<std::size_t>(held >> 32) & mask_;
            while (grown[j] != 0) j = (j + 1) & mask_;
            grown[j] = held;
        }
        slots_.swap(grown);
    }

    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
    std::vector<CornerKey> keys_;  // of each vertex
    std::int64_t probes_ = 0;
};

// What a material changes of the GL state beyond its colour and texture:
// culling off for two-sided faces, lighting off for unlit ones, blending by
// the opacity (without writing depth) for blended ones, and the alpha test
// at the cutoff for masked ones. Each is changed only for a material that
// asks for it and put back as it was found when the next material does not,
// and when the draw ends: materials with the defaults leave the state alone.
class FaceState {
public:
    FaceState() = default;
    FaceState(const FaceState&) = delete;
    FaceState& operator=(const FaceState&) = delete;
    ~FaceState() { use(SceneMaterial{}); }

    void use(const SceneMaterial& m)
    {
        toggle(cull_, m.twoSided, GL_CULL_FACE, false);
        toggle(light_, m.unlit, GL_LIGHTING, false);
        const bool blend = m.drawnBlended();
        toggle(blend_, blend, GL_BLEND, true);
        if (blend) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (blend != depthOff_) {
            glDepthMask(blend ? GL_FALSE : GL_TRUE);
            depthOff_ = blend;
        }
        const bool mask = m.alphaCutoff >= 0.0f;
        toggle(alpha_, mask, GL_ALPHA_TEST, true);
        if (mask) glAlphaFunc(GL_GEQUAL, m.alphaCutoff);
    }

private:
    // A capability the material turns on (`on`) or off, changed while
    // `wanted`, with what it was before.
    struct Changed {
        bool active = false;
        bool was = false;
    };
    static void toggle(Changed& state, bool wanted, GLenum capability, bool on)
    {
        if (wanted == state.active) return;
        if (wanted) {
            state.was = glIsEnabled(capability) == GL_TRUE;
            if (on) glEnable(capability);
            else glDisable(capability);
        } else if (state.was) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
        state.active = wanted;
    }

    Changed cull_, light_, blend_, alpha_;
    bool depthOff_ = false;
};

// The colour and texture state of a material: its texture in white (or
// tinted by its colour), or its colour untextured, with its opacity as the
// alpha; and its face state.
void useMaterial(const SceneMaterial& material, FaceState& faces)
{
    faces.use(material);
    if (material.texture != SceneMaterial::kNoTexture) {
        if (material.tintsTexture) glColor4f(material.red, material.green, material.blue, material.opacity);
        else glColor4f(1.0f, 1.0f, 1.0f, material.opacity);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, material.texture);
        // Set at every bind: entries that share a picture may sample it
        // their own way.
        if (material.wrapS) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, material.wrapS);
        if (material.wrapT) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, material.wrapT);
        if (material.magFilter) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, material.magFilter);
        if (material.minFilter) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, material.minFilter);
    } else {
        glColor4f(material.red, material.green, material.blue, material.opacity);
        glDisable(GL_TEXTURE_2D);
    }
}

// Closes a glBegin run; texturing is left on, as every path leaves it.
void endTriangles()
{
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

std::array<double, 3> widened(const std::array<float, 3>& v)
{
    return {v[0], v[1], v[2]};
}

}  // namespace

// The arrays drawArrays() draws from. Normals are handed to GL times the
// current factor, each made from its corner's normal (or facet normal, in
// double) and rounded to float exactly as draw() rounds them.
struct SceneShape::DrawArrays {
    bool usable = false;
    std::vector<float> positions;   // 3 a vertex
    std::vector<unsigned> origins;  // the corner each vertex was made from
    std::vector<float> normals;     // 3 a vertex, times normalsFactor
    double normalsFactor = 0.0;
    bool normalsMade = false;
    std::vector<float> texCoords;   // 2 a vertex, when some corner has them
    std::vector<float> colors;      // 3 a vertex, when the shape has colours
    // The colours times a material colour other than white, by that colour,
    // made when a stretch first draws with it.
    struct Tinted {
        std::array<float, 3> tint;
        std::vector<float> colors;
    };
    std::vector<Tinted> tinted;
    std::vector<unsigned> indices;
    // Triangles of one run and one corner material, in document order.
    struct Stretch {
        std::size_t run;  // runs_.size() before the first run
        int material;
        // Offset into `indices`, counted in indices and not in triangles, as is `count`.
        std::size_t first;
        std::size_t count;
    };
    std::vector<Stretch> stretches;
    std::int64_t probes = 0;
    std::uint64_t version = 0;  // of the shape's positions and normals
    // The arrays in GL buffers, where the context has them: positions,
    // normals (at normalsBuffered), indices, then texture coordinates and
    // colours when there are any. Made at the first drawing in a context;
    // positions and normals sent again when the shape was deformed since
    // (bufferedVersion).
    GlBufferSet buffers;
    double normalsBuffered = 0.0;
    std::uint64_t bufferedVersion = 0;
    static constexpr std::size_t kPositions = 0, kNormals = 1, kIndices = 2;
    std::size_t texCoordBuffer() const { return 3; }
    std::size_t colorBuffer() const { return texCoords.empty() ? 3 : 4; }
    // True when the arrays are in buffers of the current context (made now
    // when they are not yet), their normals at the drawing's factor.
    bool buffered();

    // Appends the vertex made from corner `origin`, drawn as `c`; `expected`
    // is the room made for vertices at first.
    void addVertex(const SceneShape& shape, const DrawnCorner& c, unsigned origin, bool colored,
                   std::size_t expected);
    // The normals again at this factor, unless they are at it already.
    void makeNormals(const SceneShape& shape, const TriangleRules& rules, double normalFactor);
    // The client arrays a stretch of this material draws from: texture
    // coordinates only under a texture, vertex colours only without one.
    void useArraysOf(const DrawnMaterial& material) const;
    // The vertex colours a stretch of this material draws: the corners'
    // colours times the material's.
    const float* colorsOf(const SceneMaterial& material);
};

// The material a triangle draws with.
struct SceneShape::DrawnMaterial {
    int entry = -1;  // in the material list; -1: none, the triangle is not drawn
    const SceneMaterial* material = nullptr;
    bool textured = false;      // its texture, in white, with texture coordinates
    bool vertexColors = false;  // the corners' vertex colours, not its colour
};

// A corner as it is drawn: each index names data the shape stores, or is
// -1 for the fallback (the facet normal, (0, 0), the material's colour).
struct SceneShape::DrawnCorner {
    int position;  // -1 when not stored: the triangle is not drawn
    int normal;
    int texCoord;
    int color;
    bool strayNormal;    // an index given, not stored
    bool strayTexCoord;
    bool strayColor;
};

struct SceneShape::DrawnTriangle {
    std::size_t run;         // its primitive run; runs_.size() before the first
    int cornerMaterial;      // the material index of its first corner
    DrawnMaterial material;  // none when the rules have no material list
    bool complete;           // every position stored
    bool strayIndex;         // a corner index that names nothing stored
    std::array<DrawnCorner, 3> corners;

    bool drawn() const { return complete && material.entry >= 0; }
};

// The rules every path draws a triangle by:
//  - its material is its first corner's, or the entry the run binding
//    gives the symbol of its run; one not in the material list, or a
//    position index beyond the positions: the triangle is not drawn;
//  - a normal absent or not stored: the triangle's facet normal;
//  - texture coordinates only under a textured material; absent or not
//    stored: (0, 0);
//  - vertex colours only under a material without texture, in a shape
//    that has a colour index for every corner; absent or not stored: the
//    material's colour.
// An index given but not stored is stray (what hasIndexOutOfRange reports)
// where it is drawn: a texture coordinate only under a textured material.
// Triangles are taken in increasing order.
class SceneShape::TriangleRules {
public:
    // Without `materials` no material is resolved: the corners only.
    TriangleRules(const SceneShape& shape, const std::vector<SceneMaterial>* materials, const RunBinding* binding);
    // True when the shape has a colour index for every corner: its vertex
    // colours are drawn (under materials without texture).
    bool colored() const { return colored_; }
    DrawnTriangle triangle(std::size_t t);
    // What the index check reports of triangle t, as triangle() would say
    // it (not drawn, or a stray index), without making the corners.
    bool faulty(std::size_t t);
    // Whether every corner of triangle t names a stored position.
    bool complete(std::size_t t) const
    {
        const Corner* c = &shape_.corners_[3 * t];
        return stored(Role::Position, c[0].position) >= 0 && stored(Role::Position, c[1].position) >= 0 &&
               stored(Role::Position, c[2].position) >= 0;
    }
    // The run of triangle t, runs_.size() before the first run.
    std::size_t runOf(std::size_t t);
    // The material of a triangle of this first-corner material and run.
    DrawnMaterial material(int cornerMaterial, std::size_t run);
    DrawnCorner corner(std::size_t at) const;

private:
    // The index when the role stores it, else -1.
    int stored(Role role, int index) const
    {
        return index >= 0 && index < counts_[static_cast<int>(role)] ? index : -1;
    }
    // An index given (not kAbsent) that the role does not store.
    bool stray(Role role, int index) const { return index != kAbsent && stored(role, index) < 0; }
    // The material of triangle t's first corner and run, from the last
    // triangle's when they are the same.
    const DrawnMaterial& materialOf(std::size_t t, std::size_t run);

    const SceneShape& shape_;
    const std::vector<SceneMaterial>* materials_;
    const RunBinding* binding_;
    // The role counts, asked once: every corner asks for them.
    std::array<int, kRoles> counts_;
    bool colored_;
    std::size_t run_ = 0;
    std::size_t reboundRun_ = SIZE_MAX;  // the run rebound_ is for
    int rebound_ = -1;
    // The material of the last triangle, for its first-corner material and run.
    bool lastKnown_ = false;
    int lastCornerMaterial_ = 0;
    std::size_t lastRun_ = 0;
    DrawnMaterial lastMaterial_;
};

SceneShape::TriangleRules::TriangleRules(const SceneShape& shape, const std::vector<SceneMaterial>* materials,
                                         const RunBinding* binding)
    : shape_(shape), materials_(materials), binding_(binding && !binding->empty() ? binding : nullptr),
      counts_{shape.countOf(Role::Position), shape.countOf(Role::Normal), shape.countOf(Role::TexCoord),
              shape.countOf(Role::Color)},
      colored_(shape.hasColors() && shape.cornerColors_.size() == shape.corners_.size())
{
}

const SceneShape::DrawnMaterial& SceneShape::TriangleRules::materialOf(std::size_t t, std::size_t run)
{
    const int cornerMaterial = shape_.corners_[3 * t].material;
    // Triangles come in long stretches of one material and run.
    if (!lastKnown_ || cornerMaterial != lastCornerMaterial_ || run != lastRun_) {
        lastMaterial_ = material(cornerMaterial, run);
        lastCornerMaterial_ = cornerMaterial;
        lastRun_ = run;
        lastKnown_ = true;
    }
    return lastMaterial_;
}

SceneShape::DrawnTriangle SceneShape::TriangleRules::triangle(std::size_t t)
{
    DrawnTriangle drawn;
    drawn.run = runOf(t);
    drawn.cornerMaterial = shape_.corners_[3 * t].material;
    drawn.material = materialOf(t, drawn.run);
    drawn.complete = true;
    drawn.strayIndex = false;
    for (std::size_t k = 0; k < 3; ++k) {
        const DrawnCorner c = corner(3 * t + k);
        drawn.corners[k] = c;
        drawn.complete = drawn.complete && c.position >= 0;
        drawn.strayIndex =
            drawn.strayIndex || c.strayNormal || c.strayColor || (drawn.material.textured && c.strayTexCoord);
    }
    return drawn;
}

bool SceneShape::TriangleRules::faulty(std::size_t t)
{
    const DrawnMaterial& material = materialOf(t, runOf(t));
    if (material.entry < 0) return true;
    for (std::size_t at = 3 * t; at < 3 * t + 3; ++at) {
        const Corner& c = shape_.corners_[at];
        if (stored(Role::Position, c.position) < 0 || stray(Role::Normal, c.normal)) return true;
        if (material.textured && stray(Role::TexCoord, c.texCoord)) return true;
        if (colored_ && stray(Role::Color, shape_.cornerColors_[at])) return true;
    }
    return false;
}

SceneShape::DrawnMaterial SceneShape::TriangleRules::material(int cornerMaterial, std::size_t run)
{
    int entry = cornerMaterial;
    if (binding_ && run < shape_.runs_.size()) {
        if (run != reboundRun_) {
            reboundRun_ = run;
            rebound_ = binding_->materialOf(shape_.runs_[run].symbolNumber);
        }
        if (rebound_ >= 0) entry = rebound_;
    }
    DrawnMaterial drawn;
    if (!materials_ || entry < 0 || entry >= static_cast<int>(materials_->size())) return drawn;
    drawn.entry = entry;
    drawn.material = &(*materials_)[static_cast<std::size_t>(entry)];
    drawn.textured = drawn.material->texture != SceneMaterial::kNoTexture;
    drawn.vertexColors = colored_ && !drawn.textured;
    return drawn;
}

inline SceneShape::DrawnCorner SceneShape::TriangleRules::corner(std::size_t at) const
{
    const Corner& c = shape_.corners_[at];
    const int color = colored_ ? shape_.cornerColors_[at] : kAbsent;
    DrawnCorner drawn{stored(Role::Position, c.position), stored(Role::Normal, c.normal),
                      stored(Role::TexCoord, c.texCoord), stored(Role::Color, color), false, false, false};
    drawn.strayNormal = stray(Role::Normal, c.normal);
    drawn.strayTexCoord = stray(Role::TexCoord, c.texCoord);
    drawn.strayColor = stray(Role::Color, color);
    return drawn;
}

inline std::size_t SceneShape::TriangleRules::runOf(std::size_t t)
{
    const std::vector<Run>& runs = shape_.runs_;
    while (run_ + 1 < runs.size() && runs[run_ + 1].firstCorner <= 3 * t) ++run_;
    return !runs.empty() && runs[run_].firstCorner <= 3 * t ? run_ : runs.size();
}

// Constructor and destructor are defined here, where DrawArrays is complete; the unique_ptr to it
// could not be destroyed where the header only declares it.
SceneShape::SceneShape() = default;
SceneShape::~SceneShape() = default;

void SceneShape::addVertexCapacity(std::int64_t n) { addCapacity(vertexCapacity_, n); }
void SceneShape::addNormalCapacity(std::int64_t n) { addCapacity(normalCapacity_, n); }
void SceneShape::addTexCoordCapacity(std::int64_t n) { addCapacity(texCoordCapacity_, n); }
void SceneShape::addTriangleCapacity(std::int64_t n) { addCapacity(triangleCapacity_, n); }
void SceneShape::addColorCapacity(std::int64_t n) { addCapacity(colorCapacity_, n); }
void SceneShape::addLineCapacity(std::int64_t n) { addCapacity(lineCapacity_, n); }

std::int64_t SceneShape::capacityOf(Role role) const
{
    const int r = static_cast<int>(role);
    if (viewed(role)) return views_[r].count;
    const std::int64_t own[kRoles] = {vertexCapacity_, normalCapacity_, texCoordCapacity_, colorCapacity_};
    return own[r];
}

std::size_t SceneShape::storageBytes() const
{
    const auto bytes = [](std::int64_t n, std::size_t size) {
        return static_cast<std::size_t>(std::max<std::int64_t>(n, 0)) * size + alignof(std::max_align_t);
    };
    std::size_t total = bytes(vertexCapacity_, sizeof(positions_[0])) + bytes(normalCapacity_, sizeof(normals_[0])) +
                        bytes(texCoordCapacity_, sizeof(texCoords_[0])) + bytes(3 * triangleCapacity_, sizeof(Corner));
    for (const Source& source : sources_) total += bytes(source.size, sizeof(float));
    return total;
}

void SceneShape::allocate(BlockArena* arena)
{
    // Arrays still empty go to the arena; ones already holding data keep
    // their storage.
    const auto intoArena = [arena](auto& array) {
        using Array = std::decay_t<decltype(array)>;
        if (arena && array.capacity() == 0) array = Array(typename Array::allocator_type(arena));
    };
    intoArena(positions_);
    intoArena(normals_);
    intoArena(texCoords_);
    intoArena(corners_);
    for (Source& source : sources_) {
        intoArena(source.numbers);
        source.numbers.reserve(static_cast<std::size_t>(source.size));
    }
    positions_.reserve(static_cast<std::size_t>(vertexCapacity_));
    normals_.reserve(static_cast<std::size_t>(normalCapacity_));
    texCoords_.reserve(static_cast<std::size_t>(texCoordCapacity_));
    corners_.reserve(static_cast<std::size_t>(3 * triangleCapacity_));
    segments_.reserve(static_cast<std::size_t>(lineCapacity_));
    if (hasColors()) {
        colors_.reserve(static_cast<std::size_t>(colorCapacity_));
        cornerColors_.reserve(static_cast<std::size_t>(3 * triangleCapacity_));
    }
}

int SceneShape::addSource(std::int64_t numbers, bool normalsOnly)
{
    Source source;
    source.size = std::max<std::int64_t>(numbers, 0);
    source.normalsOnly = normalsOnly;
    sources_.push_back(std::move(source));
    return static_cast<int>(sources_.size()) - 1;
}

void SceneShape::addSourceView(Role role, const SourceView& view)
{
    if (view.source < 0 || static_cast<std::size_t>(view.source) >= sources_.size() || view.count <= 0 ||
        view.stride <= 0 || view.start < 0)
        return;
    Views& views = views_[static_cast<int>(role)];
    views.firsts.push_back(views.count);
    views.views.push_back(view);
    views.count += view.count;
    views.size = static_cast<int>(std::min<std::int64_t>(views.count, INT_MAX));
}

void SceneShape::outOfRange()
{
    throw std::out_of_range("SceneShape: no such element");
}

void SceneShape::addSourceNumber(int source, double value)
{
    ++numbersOffered_;
    if (source < 0 || static_cast<std::size_t>(source) >= sources_.size()) return;
    Source& kept = sources_[static_cast<std::size_t>(source)];
    if (static_cast<std::int64_t>(kept.numbers.size()) >= kept.size) return;
    kept.numbers.push_back(static_cast<float>(kept.normalsOnly ? value * kDocumentNormalScale : value));
}

bool SceneShape::unitNormals() const
{
    const int count = normalCount();
    if (count == normalsChecked_) return unitNormals_;
    // Lengths squared at the document's normal scale.
    const double unit = kDocumentNormalScale * kDocumentNormalScale;
    unitNormals_ = true;
    for (int i = 0; i < count && unitNormals_; ++i) {
        const std::array<double, 3> n = widened(normal(i));
        const double squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        unitNormals_ = squared < 1e-6 * unit || (squared > 0.98 * unit && squared < 1.02 * unit);
    }
    normalsChecked_ = count;
    return unitNormals_;
}

std::array<double, 3> SceneShape::facetOf(std::size_t t) const
{
    return facetNormal(vertex(corners_[3 * t].position), vertex(corners_[3 * t + 1].position),
                       vertex(corners_[3 * t + 2].position));
}

void SceneShape::addVertex(double x, double y, double z)
{
    // A dropped vertex leaves no trace here; corners that refer to it are out of range, and their
    // triangles are skipped when drawing.
    if (static_cast<std::int64_t>(positions_.size()) >= vertexCapacity_) return;
    positions_.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
}

void SceneShape::addNormal(double x, double y, double z)
{
    if (static_cast<std::int64_t>(normals_.size()) >= normalCapacity_) return;
    // Stored as passed, without applying kDocumentNormalScale: the values must already be at that
    // scale to match the facet normals.
    normals_.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
}

void SceneShape::addTexCoord(double u, double v)
{
    if (static_cast<std::int64_t>(texCoords_.size()) >= texCoordCapacity_) return;
    texCoords_.push_back({u, v});
}

void SceneShape::addColor(double r, double g, double b)
{
    if (static_cast<std::int64_t>(colors_.size()) >= colorCapacity_) return;
    colors_.push_back({static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)});
}

void SceneShape::addCorner(int positionIndex, int normalIndex, int texCoordIndex, int materialIndex, int colorIndex)
{
    if (static_cast<std::int64_t>(corners_.size()) >= 3 * triangleCapacity_) return;
    corners_.push_back({positionIndex, normalIndex, texCoordIndex, materialIndex});
    if (hasColors()) cornerColors_.push_back(colorIndex);
}

void SceneShape::beginRun(int slot, int material)
{
    if (slot < 0) slot = 0;
    if (!runs_.empty() && runs_.back().firstCorner == corners_.size()) runs_.pop_back();  // an empty run
    bindSlot(slot, material);
    runs_.push_back({corners_.size(), slot});
}

void SceneShape::bindSlot(int slot, int material)
{
    const std::size_t s = static_cast<std::size_t>(slot);
    // Slots a reader skipped have no runs: no material of their own.
    if (s >= symbolMaterials_.size()) symbolMaterials_.resize(s + 1, kNoSlotMaterial);
    int& slotMaterial = symbolMaterials_[s];
    if (slotMaterial == kNoSlotMaterial) slotMaterial = material;
    else if (slotMaterial != material) slotMaterial = -1;
}

int SceneShape::slotMaterial(int s) const
{
    if (s < 0 || static_cast<std::size_t>(s) >= symbolMaterials_.size()) return -1;
    const int material = symbolMaterials_[static_cast<std::size_t>(s)];
    return material == kNoSlotMaterial ? -1 : material;
}

void SceneShape::DrawArrays::addVertex(const SceneShape& shape, const DrawnCorner& c, unsigned origin, bool colored,
                                       std::size_t expected)
{
    origins.push_back(origin);
    const std::array<float, 3> p = shape.vertex(c.position);
    positions.insert(positions.end(), p.begin(), p.end());
    // Texture coordinates are kept from the first vertex that has them on
    // (zeros before it): without, a textured material draws (0, 0) at
    // every corner.
    if (c.texCoord >= 0 && texCoords.empty()) {
        texCoords.reserve(2 * std::max(expected, origins.size()));
        texCoords.assign(2 * (origins.size() - 1), 0.0f);
    }
    if (!texCoords.empty() || c.texCoord >= 0) {
        const std::array<double, 2> uv = c.texCoord >= 0 ? shape.texCoord(c.texCoord) : std::array<double, 2>{};
        texCoords.push_back(static_cast<float>(uv[0]));
        texCoords.push_back(static_cast<float>(uv[1]));
    }
    if (colored) {
        const std::array<float, 3> rgb = shape.color(c.color);
        colors.insert(colors.end(), rgb.begin(), rgb.end());
    }
}

void SceneShape::DrawArrays::makeNormals(const SceneShape& shape, const TriangleRules& rules, double normalFactor)
{
    if (normalsMade && normalsFactor == normalFactor) return;
    // Each vertex's normal again from its corner: its own, or its
    // triangle's facet normal.
    normals.resize(3 * origins.size());
    for (std::size_t v = 0; v < origins.size(); ++v) {
        const DrawnCorner c = rules.corner(origins[v]);
        const std::array<double, 3> n = c.normal >= 0 ? widened(shape.normal(c.normal)) : shape.facetOf(origins[v] / 3);
        for (std::size_t k = 0; k < 3; ++k) normals[3 * v + k] = static_cast<float>(n[k] * normalFactor);
    }
    normalsFactor = normalFactor;
    normalsMade = true;
}

void SceneShape::DrawArrays::useArraysOf(const DrawnMaterial& material) const
{
    const bool texCoordArray = material.textured && !texCoords.empty();
    const bool colorArray = material.vertexColors && !colors.empty();
    if (texCoordArray) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (colorArray) glEnableClientState(GL_COLOR_ARRAY);
    else glDisableClientState(GL_COLOR_ARRAY);
    if (material.textured && !texCoordArray) glTexCoord2f(0.0f, 0.0f);
}

bool SceneShape::DrawArrays::buffered()
{
    if (!buffers.usable()) {
        if (buffers.refused() || !glBufferCalls()) return false;
        std::vector<GlBufferSet::Data> data = {{positions.data(), positions.size() * sizeof(float)},
                                               {normals.data(), normals.size() * sizeof(float)},
                                               {indices.data(), indices.size() * sizeof(unsigned), true}};
        if (!texCoords.empty()) data.push_back({texCoords.data(), texCoords.size() * sizeof(float)});
        if (!colors.empty()) data.push_back({colors.data(), colors.size() * sizeof(float)});
        if (!buffers.make(data)) return false;
        normalsBuffered = normalsFactor;
        bufferedVersion = version;
    } else if (bufferedVersion != version) {
        if (!buffers.replace(kPositions, positions.data(), positions.size() * sizeof(float)) ||
            !buffers.replace(kNormals, normals.data(), normals.size() * sizeof(float)))
            return false;
        normalsBuffered = normalsFactor;
        bufferedVersion = version;
    } else if (normalsBuffered != normalsFactor) {
        if (!buffers.replace(kNormals, normals.data(), normals.size() * sizeof(float))) return false;
        normalsBuffered = normalsFactor;
    }
    return true;
}

const float* SceneShape::DrawArrays::colorsOf(const SceneMaterial& material)
{
    const std::array<float, 3> tint = {material.red, material.green, material.blue};
    if (tint == std::array<float, 3>{1.0f, 1.0f, 1.0f}) return colors.data();
    for (const Tinted& made : tinted)
        if (made.tint == tint) return made.colors.data();
    Tinted made{tint, colors};
    for (std::size_t i = 0; i < made.colors.size(); ++i) made.colors[i] *= tint[i % 3];
    tinted.push_back(std::move(made));
    return tinted.back().colors.data();
}

bool SceneShape::hasIndexOutOfRange(const std::vector<SceneMaterial>& materials) const
{
    TriangleRules rules(*this, &materials, nullptr);
    for (std::size_t t = 0; t < corners_.size() / 3; ++t)
        if (rules.faulty(t)) return true;
    return false;
}

void SceneShape::draw(const std::vector<SceneMaterial>& materials, double zoom, double normalScale, bool batched,
                      const RunBinding* runMaterials, Pass pass) const
{
    const double normalFactor = normalScale * zoom;
    TriangleRules rules(*this, &materials, runMaterials);
    int open = -1;  // the material of the open glBegin run, batched only
    FaceState faces;
    for (std::size_t t = 0; t < corners_.size() / 3; ++t) {
        const DrawnTriangle triangle = rules.triangle(t);
        if (!triangle.drawn()) continue;
        if (pass != Pass::All && !drawnIn(pass, *triangle.material.material)) continue;
        if (!batched || triangle.material.entry != open) {
            if (open >= 0) endTriangles();
            useMaterial(*triangle.material.material, faces);
            glBegin(GL_TRIANGLES);
            open = triangle.material.entry;
        }
        drawCorners(triangle, t, normalFactor);
        if (!batched) {
            endTriangles();
            open = -1;
        }
    }
    if (open >= 0) endTriangles();
}

void SceneShape::drawCorners(const DrawnTriangle& triangle, std::size_t t, double normalFactor) const
{
    const DrawnMaterial& material = triangle.material;
    std::array<double, 3> facet{};
    bool facetMade = false;
    for (const DrawnCorner& c : triangle.corners) {
        if (material.vertexColors) {
            if (c.color >= 0) {
                // The corner's colour tints the material's.
                const std::array<float, 3> rgb = color(c.color);
                const SceneMaterial& m = *material.material;
                glColor3f(rgb[0] * m.red, rgb[1] * m.green, rgb[2] * m.blue);
            } else {
                glColor3f(material.material->red, material.material->green, material.material->blue);
            }
        }
        if (material.textured) {
            const std::array<double, 2> st = c.texCoord >= 0 ? texCoord(c.texCoord) : std::array<double, 2>{};
            glTexCoord2d(st[0], st[1]);
        }
        if (c.normal < 0 && !facetMade) {
            facet = facetOf(t);
            facetMade = true;
        }
        const std::array<double, 3> n = c.normal >= 0 ? widened(normal(c.normal)) : facet;
        glNormal3f(static_cast<float>(n[0] * normalFactor), static_cast<float>(n[1] * normalFactor),
                   static_cast<float>(n[2] * normalFactor));
        const std::array<float, 3> p = vertex(c.position);
        glVertex3f(p[0], p[1], p[2]);
    }
}

void SceneShape::makeDrawArrays() const
{
    drawArrays_ = std::make_unique<DrawArrays>();
    DrawArrays& arrays = *drawArrays_;
    arrays.version = version_;
    TriangleRules rules(*this, nullptr, nullptr);
    // What makes a drawn vertex; a corner drawn with its facet normal names
    // its triangle's positions.
    const auto keyOf = [this](std::size_t t, const DrawnCorner& c) {
        CornerKey key{c.position, c.normal, c.texCoord, c.color, -1, -1, -1};
        if (c.normal < 0) {
            key.a = corners_[3 * t].position;
            key.b = corners_[3 * t + 1].position;
            key.c = corners_[3 * t + 2].position;
        }
        return key;
    };
    // Most shapes draw about one vertex for each position they keep; room
    // for that many is made at once.
    const std::size_t expected = std::min(corners_.size(), static_cast<std::size_t>(countOf(Role::Position)));
    CornerTable table(expected);
    arrays.indices.reserve(corners_.size());
    arrays.origins.reserve(expected);
    arrays.positions.reserve(3 * expected);
    for (std::size_t t = 0; t < corners_.size() / 3; ++t) {
        if (!rules.complete(t)) continue;
        const std::size_t run = rules.runOf(t);
        const int material = corners_[3 * t].material;
        if (arrays.stretches.empty() || arrays.stretches.back().run != run ||
            arrays.stretches.back().material != material)
            arrays.stretches.push_back({run, material, arrays.indices.size(), 0});
        arrays.stretches.back().count += 3;

        for (std::size_t k = 0; k < 3; ++k) {
            const DrawnCorner c = rules.corner(3 * t + k);
            if (rules.colored() && c.color < 0) {
                arrays.probes = table.probes();
                return;  // the material's colour: draw() shows it
            }
            bool added = false;
            arrays.indices.push_back(table.vertexOf(keyOf(t, c), added));
            if (added) arrays.addVertex(*this, c, static_cast<unsigned>(3 * t + k), rules.colored(), expected);
        }
    }
    arrays.probes = table.probes();
    arrays.usable = true;
    // Corners that share their data leave room unused: it goes.
    const auto fit = [](auto& array) {
        if (array.capacity() > array.size() + array.size() / 4) array.shrink_to_fit();
    };
    fit(arrays.origins);
    fit(arrays.positions);
    fit(arrays.texCoords);
    arrays.normals.reserve(3 * arrays.origins.size());  // made at each drawing scale, never larger
}

bool SceneShape::drawArrays(const std::vector<SceneMaterial>& materials, double zoom, double normalScale,
                            const RunBinding* runMaterials, Pass pass) const
{
    if (!drawArrays_) {
        try {
            makeDrawArrays();
        } catch (const std::bad_alloc&) {
            // No room for the arrays: draw() shows the shape without them.
            drawArrays_ = std::make_unique<DrawArrays>();
        }
    }
    DrawArrays& arrays = *drawArrays_;
    if (!arrays.usable) return false;
    if (arrays.indices.empty()) return true;
    TriangleRules rules(*this, &materials, runMaterials);
    if (arrays.version != version_) {
        // Deformed since they were made: the same vertices at their new places.
        for (std::size_t v = 0; v < arrays.origins.size(); ++v) {
            const std::array<float, 3> p = vertex(rules.corner(arrays.origins[v]).position);
            std::copy(p.begin(), p.end(), arrays.positions.begin() + static_cast<std::ptrdiff_t>(3 * v));
        }
        arrays.normalsMade = false;
        arrays.version = version_;
    }

    arrays.makeNormals(*this, rules, normalScale * zoom);

    GlStateGuard clientArrays;
    clientArrays.enableArray(GL_VERTEX_ARRAY);
    clientArrays.enableArray(GL_NORMAL_ARRAY);
    clientArrays.keepArray(GL_COLOR_ARRAY);
    clientArrays.keepArray(GL_TEXTURE_COORD_ARRAY);
    // From the buffers where the context has them (the tinted colours stay
    // client arrays); a pointer set with a buffer bound is an offset in it.
    const bool buffered = arrays.buffered();
    const auto point = [&](std::size_t buffer, const void* data) -> const void* {
        if (!buffered) return data;
        arrays.buffers.bind(buffer);
        return nullptr;
    };
    glVertexPointer(3, GL_FLOAT, 0, point(DrawArrays::kPositions, arrays.positions.data()));
    glNormalPointer(GL_FLOAT, 0, point(DrawArrays::kNormals, arrays.normals.data()));
    if (!arrays.texCoords.empty())
        glTexCoordPointer(2, GL_FLOAT, 0, point(arrays.texCoordBuffer(), arrays.texCoords.data()));
    if (!arrays.colors.empty()) glColorPointer(3, GL_FLOAT, 0, point(arrays.colorBuffer(), arrays.colors.data()));
    if (buffered) {
        GlBufferSet::unbind();
        arrays.buffers.bind(DrawArrays::kIndices, true);
    }

    // Stretches that follow each other in the index list and draw with the
    // same material go in one call.
    std::size_t first = 0;
    std::size_t count = 0;
    const auto flush = [&] {
        if (count == 0) return;
        const void* at = buffered ? reinterpret_cast<const void*>(first * sizeof(unsigned))
                                  : static_cast<const void*>(arrays.indices.data() + first);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, at);
        countGlDraw();
        count = 0;
    };
    int current = -1;
    FaceState faces;
    for (const DrawArrays::Stretch& stretch : arrays.stretches) {
        const DrawnMaterial material = rules.material(stretch.material, stretch.run);
        if (material.entry < 0) continue;
        if (pass != Pass::All && !drawnIn(pass, *material.material)) continue;
        if (material.entry != current) {
            flush();
            useMaterial(*material.material, faces);
            arrays.useArraysOf(material);
            if (material.vertexColors && !arrays.colors.empty()) {
                const float* colors = arrays.colorsOf(*material.material);
                if (buffered && colors == arrays.colors.data()) {
                    arrays.buffers.bind(arrays.colorBuffer());
                    glColorPointer(3, GL_FLOAT, 0, nullptr);
                    GlBufferSet::unbindArrays();
                } else {
                    glColorPointer(3, GL_FLOAT, 0, colors);  // no array buffer is bound here
                }
            }
            current = material.entry;
        }
        if (count > 0 && first + count != stretch.first) flush();
        if (count == 0) first = stretch.first;
        count += stretch.count;
    }
    flush();
    if (buffered) GlBufferSet::unbind();
    if (current >= 0) glEnable(GL_TEXTURE_2D);
    return true;
}

std::int64_t SceneShape::drawArrayProbes() const
{
    return drawArrays_ ? drawArrays_->probes : 0;
}

std::int64_t SceneShape::drawArrayVertices() const
{
    return drawArrays_ ? static_cast<std::int64_t>(drawArrays_->origins.size()) : 0;
}

// --- Lines ---

void SceneShape::beginLineRun(int slot, int material)
{
    if (slot < 0) slot = 0;
    if (!lineRuns_.empty() && lineRuns_.back().firstSegment == segments_.size()) lineRuns_.pop_back();  // an empty run
    bindSlot(slot, material);
    lineRuns_.push_back({segments_.size(), slot, material});
}

void SceneShape::addLineSegment(int a, int b)
{
    if (static_cast<std::int64_t>(segments_.size()) >= lineCapacity_) return;
    if (lineRuns_.empty()) lineRuns_.push_back({0, 0, 0});
    segments_.push_back({a, b});
}

int SceneShape::lineMaterial(std::size_t r, std::size_t materials, const RunBinding* runMaterials) const
{
    const LineRun& run = lineRuns_[r];
    const int bound = runMaterials ? runMaterials->materialOf(run.symbolNumber) : -1;
    const int entry = bound >= 0 ? bound : run.material;
    return entry >= 0 && static_cast<std::size_t>(entry) < materials ? entry : -1;
}

bool SceneShape::hasLineIndexOutOfRange(std::size_t materials) const
{
    for (std::size_t r = 0; r < lineRuns_.size(); ++r) {
        const std::size_t end = r + 1 < lineRuns_.size() ? lineRuns_[r + 1].firstSegment : segments_.size();
        if (lineRuns_[r].firstSegment < end && lineMaterial(r, materials, nullptr) < 0) return true;
    }
    for (const std::array<int, 2>& s : segments_)
        if (!has(Role::Position, s[0]) || !has(Role::Position, s[1])) return true;
    return false;
}

void SceneShape::drawLines(const std::vector<SceneMaterial>& materials, bool arrays,
                           const RunBinding* runMaterials) const
{
    if (segments_.empty()) return;
    const auto runEnd = [this](std::size_t r) {
        return r + 1 < lineRuns_.size() ? lineRuns_[r + 1].firstSegment : segments_.size();
    };
    const auto drawn = [this](const std::array<int, 2>& s) {
        return has(Role::Position, s[0]) && has(Role::Position, s[1]);
    };
    if (lineArrays_ && lineArrays_->version != version_) lineArrays_.reset();  // deformed since
    if (arrays && !lineArrays_) {
        auto made = std::make_unique<LineArrays>();
        for (std::size_t r = 0; r < lineRuns_.size(); ++r) {
            made->firsts.push_back(made->positions.size() / 3);
            for (std::size_t i = lineRuns_[r].firstSegment; i < runEnd(r); ++i) {
                if (!drawn(segments_[i])) continue;
                for (int end : segments_[i]) {
                    const std::array<float, 3> v = vertex(end);
                    made->positions.insert(made->positions.end(), v.begin(), v.end());
                }
            }
        }
        made->firsts.push_back(made->positions.size() / 3);
        made->version = version_;
        lineArrays_ = std::move(made);
    }

    GlStateGuard state;
    state.disable(GL_LIGHTING);
    state.disable(GL_TEXTURE_2D);
    if (arrays) {
        state.enableArray(GL_VERTEX_ARRAY);
        state.disableArray(GL_NORMAL_ARRAY);
        state.disableArray(GL_COLOR_ARRAY);
        state.disableArray(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, lineArrays_->positions.data());
    }
    for (std::size_t r = 0; r < lineRuns_.size(); ++r) {
        const int entry = lineMaterial(r, materials.size(), runMaterials);
        if (entry < 0) continue;
        const SceneMaterial& material = materials[static_cast<std::size_t>(entry)];
        glColor3f(material.red, material.green, material.blue);
        if (arrays) {
            const std::size_t first = lineArrays_->firsts[r];
            const std::size_t count = lineArrays_->firsts[r + 1] - first;
            if (count > 0) {
                glDrawArrays(GL_LINES, static_cast<GLint>(first), static_cast<GLsizei>(count));
                countGlDraw();
            }
            continue;
        }
        glBegin(GL_LINES);
        for (std::size_t i = lineRuns_[r].firstSegment; i < runEnd(r); ++i) {
            if (!drawn(segments_[i])) continue;
            for (int end : segments_[i]) glVertex3fv(vertex(end).data());
        }
        glEnd();
    }
}

// --- Deformed copies ---

std::unique_ptr<SceneShape> SceneShape::deformableCopy() const
{
    auto copy = std::make_unique<SceneShape>();
    copy->id_ = id_;
    // Positions and normals as plain arrays, whatever this shape reads them by.
    const int positions = countOf(Role::Position);
    const int normals = countOf(Role::Normal);
    copy->vertexCapacity_ = positions;
    copy->normalCapacity_ = normals;
    copy->positions_.reserve(static_cast<std::size_t>(positions));
    for (int i = 0; i < positions; ++i) copy->positions_.push_back(vertex(i));
    copy->normals_.reserve(static_cast<std::size_t>(normals));
    for (int i = 0; i < normals; ++i) copy->normals_.push_back(normal(i));
    // The rest as this shape keeps it, out of any arena.
    copy->texCoordCapacity_ = texCoordCapacity_;
    copy->texCoords_.assign(texCoords_.begin(), texCoords_.end());
    copy->colorCapacity_ = colorCapacity_;
    copy->colors_ = colors_;
    copy->cornerColors_ = cornerColors_;
    for (const Source& source : sources_) {
        Source kept;
        kept.numbers.assign(source.numbers.begin(), source.numbers.end());
        kept.size = source.size;
        kept.normalsOnly = source.normalsOnly;
        copy->sources_.push_back(std::move(kept));
    }
    copy->views_[static_cast<int>(Role::TexCoord)] = views_[static_cast<int>(Role::TexCoord)];
    copy->views_[static_cast<int>(Role::Color)] = views_[static_cast<int>(Role::Color)];
    copy->triangleCapacity_ = triangleCapacity_;
    copy->corners_.assign(corners_.begin(), corners_.end());
    copy->runs_ = runs_;
    copy->symbolMaterials_ = symbolMaterials_;
    copy->lineCapacity_ = lineCapacity_;
    copy->segments_ = segments_;
    copy->lineRuns_ = lineRuns_;
    return copy;
}

void SceneShape::deformed()
{
    ++version_;
    normalsChecked_ = -1;
}
