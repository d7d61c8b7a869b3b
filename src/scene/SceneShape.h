// The triangle mesh of one document geometry: positions, normals, texture
// coordinates and the four index arrays of the triangle corners. Every array
// has a capacity counted before the data is read; the storage is made once by
// allocate() and appends beyond a capacity are dropped.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/BlockArena.h"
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

    // The corners of one primitive element, from `firstCorner` to the next
    // run's, with the material symbol it named.
    struct Run {
        std::size_t firstCorner;
        std::string symbol;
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

    void addVertex(double x, double y, double z);
    void addNormal(double x, double y, double z);
    void addTexCoord(double u, double v);
    void addColor(double r, double g, double b);
    void addCorner(int positionIndex, int normalIndex, int texCoordIndex, int materialIndex,
                   int colorIndex = kAbsent);
    // Starts a run of corners of a primitive that named this material symbol.
    void beginRun(const std::string& symbol);
    const std::vector<Run>& runs() const { return runs_; }

    std::int64_t vertexCapacity() const { return vertexCapacity_; }
    std::int64_t normalCapacity() const { return normalCapacity_; }
    std::int64_t texCoordCapacity() const { return texCoordCapacity_; }
    std::int64_t triangleCapacity() const { return triangleCapacity_; }
    int vertexCount() const { return static_cast<int>(positions_.size()); }
    int normalCount() const { return static_cast<int>(normals_.size()); }
    int texCoordCount() const { return static_cast<int>(texCoords_.size()); }
    int cornerCount() const { return static_cast<int>(corners_.size()); }
    std::int64_t colorCapacity() const { return colorCapacity_; }
    int colorCount() const { return static_cast<int>(colors_.size()); }
    const std::array<float, 3>& color(int i) const { return colors_.at(i); }
    // The colour index of corner i, kAbsent for a shape without colours.
    int cornerColor(int i) const { return colorCapacity_ > 0 ? cornerColors_.at(i) : kAbsent; }
    const std::array<float, 3>& vertex(int i) const { return positions_.at(i); }
    const std::array<float, 3>& normal(int i) const { return normals_.at(i); }
    const std::array<double, 2>& texCoord(int i) const { return texCoords_.at(i); }
    const Corner& corner(int i) const { return corners_.at(i); }

    // True when a complete triangle has a corner index beyond what the shape
    // stored: a position or material index (the triangle is not drawn), a
    // normal index (facet normal used) or, under a textured material, a
    // texture-coordinate index ((0, 0) used).
    bool hasIndexOutOfRange(const std::vector<SceneMaterial>& materials) const;

    // Draws every complete triangle with the colour and texture state of its
    // first corner's material (or, where `runMaterials` holds one for the
    // triangle's run, that one); normals times normalScale and zoom. Corners
    // with a vertex colour take it where the material has no texture. Direct
    // drawing sets the state and opens a glBegin/glEnd pair per triangle;
    // batched drawing does so once per run of triangles of one material,
    // which gives the same picture and the same final GL state.
    void draw(const std::vector<SceneMaterial>& materials, double zoom, double normalScale, bool batched,
              const std::vector<int>* runMaterials = nullptr) const;

    // Draws what batched draw() draws, the same picture and final state,
    // from vertex arrays made at the first call: every distinct corner once
    // (position, normal, texture coordinate and colour), one glDrawElements
    // per stretch of triangles of one material. Each corner is then lit
    // once, not once for every triangle around it. Leaves the client array
    // states as it found them. False, with nothing drawn, for a shape with
    // vertex colours where some corner has none: draw() shows it.
    bool drawArrays(const std::vector<SceneMaterial>& materials, double zoom, double normalScale,
                    const std::vector<int>* runMaterials = nullptr) const;

    SceneShape();
    ~SceneShape();

private:
    struct DrawArrays;
    void makeDrawArrays() const;

    template <typename T>
    using Array = std::vector<T, ArenaAllocator<T>>;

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
    std::vector<Run> runs_;
    mutable std::unique_ptr<DrawArrays> drawArrays_;  // made at the first drawArrays()
};
