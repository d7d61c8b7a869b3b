// One triangle mesh of a scene: positions, normals, texture
// coordinates, colours and the index arrays of the triangle corners, with
// the line segments drawn beside the triangles. Every
// array has a capacity counted before the data is read; the storage is made
// once by allocate() and appends beyond a capacity are dropped. A role's
// elements are either appended one by one (addVertex, ...) or read through
// views of sources whose numbers the shape keeps once, however many roles
// read them (addSource, addSourceView).
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/BlockArena.h"
#include "scene/RunBinding.h"
#include "scene/SceneMaterial.h"

class SceneShape {
public:
    // Normals are stored at this fraction of their document length (the base
    // transform shrinks lengths a hundredfold, GL scales normals back up).
    static constexpr double kDocumentNormalScale = 0.01;

    // A corner index for data the primitive does not have (no normal input:
    // the facet normal is drawn; no texture coordinates: (0, 0); no colour:
    // the material's). Never reported as out of range.
    static constexpr int kAbsent = INT_MIN;

    struct Corner {
        int position;
        int normal;
        int texCoord;
        int material;
    };

    // The corners from `firstCorner` to the next run's, drawn with one
    // material slot of the shape: its number (0, 1, ... as the reader
    // numbers the slots), which an instance may bind to another material.
    struct Run {
        std::size_t firstCorner;
        int symbolNumber = 0;  // the material slot
    };

    // The four kinds of data a corner indexes.
    enum class Role { Position = 0, Normal, TexCoord, Color };
    static constexpr int kRoles = 4;
    // How the next elements of a role are read from a kept source: element
    // i holds the numbers start + i * stride + at[k] for the role's k-th
    // component (x y z, x y z, s t, r g b); a position of -1, or a number
    // beyond those the source keeps, reads 0.
    struct SourceView {
        int source = -1;  // as addSource returned it
        std::int64_t count = 0;
        std::int64_t start = 0;
        std::int64_t stride = 1;
        std::array<int, 4> at{-1, -1, -1, -1};
    };

    void setId(const std::string& id) { id_ = id; }
    const std::string& id() const { return id_; }

    // Capacities in elements (vertices, normals, pairs, triangles); negative
    // amounts add nothing.
    void addVertexCapacity(std::int64_t n);
    void addNormalCapacity(std::int64_t n);
    void addTexCoordCapacity(std::int64_t n);
    void addTriangleCapacity(std::int64_t n);
    // Vertex colours: a shape with a colour capacity also keeps a colour
    // index for every corner.
    void addColorCapacity(std::int64_t n);
    // Reserves every array at its capacity, in the arena when one is given
    // (and has room).
    void allocate(BlockArena* arena = nullptr);
    // Bytes the arrays take at their capacities, alignment included.
    std::size_t storageBytes() const;

    // A source of at most `numbers` numbers; its index. A source only normals
    // read (`normalsOnly`) keeps them at the document's normal scale.
    int addSource(std::int64_t numbers, bool normalsOnly);
    // The role's next `view.count` elements; a role is read either through
    // views or by appends, never both.
    void addSourceView(Role role, const SourceView& view);
    // The next number of the source, dropped beyond its size.
    void addSourceNumber(int source, double value);
    // Numbers handed to addSourceNumber, kept or dropped.
    std::int64_t sourceNumbersOffered() const { return numbersOffered_; }

    void addVertex(double x, double y, double z);
    void addNormal(double x, double y, double z);
    void addTexCoord(double u, double v);
    void addColor(double r, double g, double b);
    void addCorner(int positionIndex, int normalIndex, int texCoordIndex, int materialIndex,
                   int colorIndex = kAbsent);
    // Starts a run of corners of material slot `slot` (0 or more) that
    // draws with this material entry.
    void beginRun(int slot, int material = 0);
    const std::vector<Run>& runs() const { return runs_; }
    // The material entry the runs of slot s draw with, or -1 when they do
    // not all draw with one (or none has that slot).
    int slotMaterial(int s) const;

    std::int64_t vertexCapacity() const { return capacityOf(Role::Position); }
    std::int64_t normalCapacity() const { return capacityOf(Role::Normal); }
    std::int64_t texCoordCapacity() const { return capacityOf(Role::TexCoord); }
    std::int64_t triangleCapacity() const { return triangleCapacity_; }
    int vertexCount() const { return countOf(Role::Position); }
    int normalCount() const { return countOf(Role::Normal); }
    int texCoordCount() const { return countOf(Role::TexCoord); }
    int cornerCount() const { return static_cast<int>(corners_.size()); }
    std::int64_t colorCapacity() const { return capacityOf(Role::Color); }
    int colorCount() const { return countOf(Role::Color); }
    // Element i of a role, 0 <= i < its count.
    std::array<float, 3> color(int i) const;
    // The colour index of corner i, kAbsent for a shape without colours.
    int cornerColor(int i) const { return hasColors() ? cornerColors_.at(i) : kAbsent; }
    std::array<float, 3> vertex(int i) const;
    std::array<float, 3> normal(int i) const;  // at the document's normal scale
    std::array<double, 2> texCoord(int i) const;
    const Corner& corner(int i) const { return corners_.at(i); }
    // False when a normal the document gave (other than zero) is not of unit
    // length, 1% either way: the shape's normals are then drawn normalised.
    bool unitNormals() const;

    // True when a complete triangle has a corner index beyond what the shape
    // stored: a position or material index (the triangle is not drawn), a
    // normal index (facet normal used) or, under a textured material, a
    // texture-coordinate index ((0, 0) used).
    bool hasIndexOutOfRange(const std::vector<SceneMaterial>& materials) const;

    // Draws every complete triangle with the colour and texture state of its
    // first corner's material (or, where `runMaterials` binds the material slot of
    // the triangle's run, that one); normals times normalScale and zoom. Corners
    // with a vertex colour take it where the material has no texture. Direct
    // drawing sets the state and opens a glBegin/glEnd pair per triangle;
    // batched drawing does so once per run of triangles of one material,
    // which gives the same picture and the same final GL state.
    // Which triangles a draw draws: all, or (for a scene that draws its
    // blended faces after the others) those of opaque materials only or of
    // blended ones only (see SceneMaterial::blended).
    enum class Pass { All, Opaque, Blended };
    static bool drawnIn(Pass pass, const SceneMaterial& material)
    {
        const bool blended = material.drawnBlended();
        return pass == Pass::All || (pass == Pass::Blended) == blended;
    }
    void draw(const std::vector<SceneMaterial>& materials, double zoom, double normalScale, bool batched,
              const RunBinding* runMaterials = nullptr, Pass pass = Pass::All) const;

    // Draws what batched draw() draws, the same picture and final state,
    // from vertex arrays made at the first call: every distinct corner once
    // (position, normal, texture coordinate and colour), one glDrawElements
    // per stretch of triangles of one material. Each corner is then lit
    // once, not once for every triangle around it; corners that are alike
    // in every datum are found by a hash of the whole corner, so the arrays
    // are made in time linear in the corners. A corner drawn with its
    // facet normal is alike only with those of triangles of the same
    // corners. Arrays are made only for the data some corner has. Leaves
    // the client array states as it found them. False, with nothing drawn,
    // for a shape with vertex colours where some corner has none: draw()
    // shows it.
    bool drawArrays(const std::vector<SceneMaterial>& materials, double zoom, double normalScale,
                    const RunBinding* runMaterials = nullptr, Pass pass = Pass::All) const;
    // Probes of the corner table the making of the arrays took (about one
    // per corner however the corners share their data), and the vertices
    // the arrays hold; 0 before the first drawArrays().
    std::int64_t drawArrayProbes() const;
    std::int64_t drawArrayVertices() const;

    // --- Lines: segments between two positions, beside the triangles ---

    // The segments from `firstSegment` to the next line run's, drawn with
    // one material slot (numbered with the triangles' slots, bound alike).
    struct LineRun {
        std::size_t firstSegment;
        int symbolNumber = 0;  // the material slot
        int material = 0;      // the entry the shape draws them with
    };
    // Capacity in segments; negative amounts add nothing. Segments beyond
    // it are dropped.
    void addLineCapacity(std::int64_t n);
    std::int64_t lineCapacity() const { return lineCapacity_; }
    // Starts a run of segments of material slot `slot` drawn with this
    // material entry.
    void beginLineRun(int slot, int material = 0);
    // A segment between the positions a and b (indices, checked when drawn).
    void addLineSegment(int a, int b);
    int lineCount() const { return static_cast<int>(segments_.size()); }
    const std::array<int, 2>& lineSegment(int i) const { return segments_.at(static_cast<std::size_t>(i)); }
    const std::vector<LineRun>& lineRuns() const { return lineRuns_; }
    // True when a segment names a position the shape did not store, or its
    // run a material entry beyond `materials` (the segment is not drawn).
    bool hasLineIndexOutOfRange(std::size_t materials) const;
    // Draws every segment whose ends are stored as a GL line in its
    // material's diffuse colour (or that of the entry `runMaterials` binds
    // its slot to), unlit and untextured; the GL state is left as found
    // but for the current colour. With `arrays`, from a vertex array made at
    // the first such call, one glDrawArrays per run: the same picture.
    void drawLines(const std::vector<SceneMaterial>& materials, bool arrays,
                   const RunBinding* runMaterials = nullptr) const;

    // --- Deformed copies: the shape a skin or morph instance draws ---

    // A shape that draws as this one, with its positions and normals held in
    // arrays of its own (the other data as this shape keeps it), which
    // deformers overwrite in place: deformedPositions() has vertexCount()
    // elements, deformedNormals() normalCount().
    std::unique_ptr<SceneShape> deformableCopy() const;
    std::array<float, 3>* deformedPositions() { return positions_.data(); }
    std::array<float, 3>* deformedNormals() { return normals_.data(); }
    // After the positions or normals were overwritten: the arrays drawing
    // made from them are made again from the new values when next drawn.
    void deformed();
    // Raised by each deformed().
    std::uint64_t version() const { return version_; }

    SceneShape();
    ~SceneShape();

private:
    struct DrawArrays;
    void makeDrawArrays() const;
    // How a triangle is drawn, by the one set of rules every path (direct,
    // batched and array drawing) and the index check keep: its material
    // and its three corners with their fallbacks (SceneShape.cpp).
    struct DrawnMaterial;
    struct DrawnCorner;
    struct DrawnTriangle;
    class TriangleRules;
    // The corners of triangle t between glBegin and glEnd.
    void drawCorners(const DrawnTriangle& triangle, std::size_t t, double normalFactor) const;

    template <typename T>
    using Array = std::vector<T, ArenaAllocator<T>>;

    struct Source {
        Array<float> numbers;
        std::int64_t size = 0;
        bool normalsOnly = false;
    };
    // The views of a role read by views, with the first element of each.
    struct Views {
        std::vector<SourceView> views;
        std::vector<std::int64_t> firsts;
        std::int64_t count = 0;
        int size = 0;  // count, at most INT_MAX
    };

    std::int64_t capacityOf(Role role) const;
    int countOf(Role role) const;
    bool viewed(Role role) const { return !views_[static_cast<int>(role)].views.empty(); }
    bool hasColors() const { return colorCapacity_ > 0 || viewed(Role::Color); }
    bool has(Role role, int index) const { return index >= 0 && index < countOf(role); }
    // The components of element i of a role read by views; `width` of them.
    void viewElement(Role role, int i, int width, float* out) const;
    [[noreturn]] static void outOfRange();
    // The unit facet normal of triangle t at the document's normal scale.
    std::array<double, 3> facetOf(std::size_t t) const;

    std::string id_;
    std::int64_t vertexCapacity_ = 0;
    std::int64_t normalCapacity_ = 0;
    std::int64_t texCoordCapacity_ = 0;
    std::int64_t triangleCapacity_ = 0;
    std::int64_t colorCapacity_ = 0;
    Array<std::array<float, 3>> positions_;
    Array<std::array<float, 3>> normals_;
    Array<std::array<double, 2>> texCoords_;
    Array<Corner> corners_;
    std::vector<std::array<float, 3>> colors_;
    std::vector<int> cornerColors_;
    std::vector<Source> sources_;
    std::array<Views, kRoles> views_;
    std::int64_t numbersOffered_ = 0;
    std::vector<Run> runs_;
    // The material each slot's runs draw with (-1: not one), by slot.
    std::vector<int> symbolMaterials_;
    static constexpr int kNoSlotMaterial = -2;  // a slot no run has
    mutable std::unique_ptr<DrawArrays> drawArrays_;  // made at the first drawArrays()

    // Notes that runs of slot `slot` draw with entry `material`.
    void bindSlot(int slot, int material);
    // The entry line run r draws with, or -1 when it names none of `materials`.
    int lineMaterial(std::size_t r, std::size_t materials, const RunBinding* runMaterials) const;
    std::int64_t lineCapacity_ = 0;
    std::vector<std::array<int, 2>> segments_;
    std::vector<LineRun> lineRuns_;
    // The drawable segments' ends, run by run, and where each run's start
    // (made at the first drawLines with arrays).
    struct LineArrays {
        std::vector<float> positions;
        std::vector<std::size_t> firsts;  // in vertices, one per run and one more
        std::uint64_t version = 0;        // of the positions they were made from
    };
    mutable std::unique_ptr<LineArrays> lineArrays_;
    std::uint64_t version_ = 0;
    mutable int normalsChecked_ = -1;  // the normals unitNormals() looked at
    mutable bool unitNormals_ = true;
};

// --- Element access, inline: drawing and the walks read every corner ---

inline int SceneShape::countOf(Role role) const
{
    switch (role) {
    case Role::Position: return viewed(role) ? views_[0].size : static_cast<int>(positions_.size());
    case Role::Normal: return viewed(role) ? views_[1].size : static_cast<int>(normals_.size());
    case Role::TexCoord: return viewed(role) ? views_[2].size : static_cast<int>(texCoords_.size());
    case Role::Color: return viewed(role) ? views_[3].size : static_cast<int>(colors_.size());
    }
    return 0;
}

inline void SceneShape::viewElement(Role role, int i, int width, float* out) const
{
    const Views& views = views_[static_cast<int>(role)];
    std::size_t k = 0;
    if (views.views.size() > 1)
        k = static_cast<std::size_t>(std::upper_bound(views.firsts.begin(), views.firsts.end(), std::int64_t(i)) -
                                     views.firsts.begin()) -
            1;
    const SourceView& view = views.views[k];
    const Source& source = sources_[static_cast<std::size_t>(view.source)];
    const std::int64_t first = view.start + (i - views.firsts[k]) * view.stride;
    const std::int64_t kept = static_cast<std::int64_t>(source.numbers.size());
    const float* numbers = source.numbers.data();
    const bool scale = role == Role::Normal && !source.normalsOnly;
    for (int c = 0; c < width; ++c) {
        const int at = view.at[static_cast<std::size_t>(c)];
        const float value = at < 0 || first + at >= kept ? 0.0f : numbers[first + at];
        out[c] = scale ? static_cast<float>(value * kDocumentNormalScale) : value;
    }
}

inline std::array<float, 3> SceneShape::vertex(int i) const
{
    if (!viewed(Role::Position)) return positions_.at(static_cast<std::size_t>(i));
    if (!has(Role::Position, i)) outOfRange();
    std::array<float, 3> v;
    viewElement(Role::Position, i, 3, v.data());
    return v;
}

inline std::array<float, 3> SceneShape::normal(int i) const
{
    if (!viewed(Role::Normal)) return normals_.at(static_cast<std::size_t>(i));
    if (!has(Role::Normal, i)) outOfRange();
    std::array<float, 3> n;
    viewElement(Role::Normal, i, 3, n.data());
    return n;
}

inline std::array<double, 2> SceneShape::texCoord(int i) const
{
    if (!viewed(Role::TexCoord)) return texCoords_.at(static_cast<std::size_t>(i));
    if (!has(Role::TexCoord, i)) outOfRange();
    float st[2];
    viewElement(Role::TexCoord, i, 2, st);
    return {st[0], st[1]};
}

inline std::array<float, 3> SceneShape::color(int i) const
{
    if (!viewed(Role::Color)) return colors_.at(static_cast<std::size_t>(i));
    if (!has(Role::Color, i)) outOfRange();
    std::array<float, 3> rgb;
    viewElement(Role::Color, i, 3, rgb.data());
    return rgb;
}
