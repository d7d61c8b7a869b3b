// The triangle mesh of one document geometry: positions, normals, texture
// coordinates and the four index arrays of the triangle corners. Every array
// has a capacity counted before the data is read; the storage is made once by
// allocate() and appends beyond a capacity are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/BlockArena.h"

class SceneModel;

class SceneShape {
public:
    // Normals are stored at this fraction of their document length (the base
    // transform shrinks lengths a hundredfold, GL scales normals back up).
    static constexpr double kDocumentNormalScale = 0.01;

    struct Corner {
        int position;
        int normal;
        int texCoord;
        int material;
    };

    void setId(const std::string& id) { id_ = id; }
    const std::string& id() const { return id_; }

    // Capacities in elements (vertices, normals, pairs, triangles); negative
    // amounts add nothing.
    void addVertexCapacity(std::int64_t n);
    void addNormalCapacity(std::int64_t n);
    void addTexCoordCapacity(std::int64_t n);
    void addTriangleCapacity(std::int64_t n);
    // Reserves every array at its capacity, in the arena when one is given
    // (and has room).
    void allocate(BlockArena* arena = nullptr);
    // Bytes the arrays take at their capacities, alignment included.
    std::size_t storageBytes() const;

    void addVertex(double x, double y, double z);
    void addNormal(double x, double y, double z);
    void addTexCoord(double u, double v);
    void addCorner(int positionIndex, int normalIndex, int texCoordIndex, int materialIndex);

    std::int64_t vertexCapacity() const { return vertexCapacity_; }
    std::int64_t normalCapacity() const { return normalCapacity_; }
    std::int64_t texCoordCapacity() const { return texCoordCapacity_; }
    std::int64_t triangleCapacity() const { return triangleCapacity_; }
    int vertexCount() const { return static_cast<int>(positions_.size()); }
    int normalCount() const { return static_cast<int>(normals_.size()); }
    int texCoordCount() const { return static_cast<int>(texCoords_.size()); }
    int cornerCount() const { return static_cast<int>(corners_.size()); }
    const std::array<float, 3>& vertex(int i) const { return positions_.at(i); }
    const std::array<float, 3>& normal(int i) const { return normals_.at(i); }
    const std::array<double, 2>& texCoord(int i) const { return texCoords_.at(i); }
    const Corner& corner(int i) const { return corners_.at(i); }

    // True when a complete triangle has a corner index beyond what the shape
    // stored: a position or material index (the triangle is not drawn), a
    // normal index (facet normal used) or, under a textured material, a
    // texture-coordinate index ((0, 0) used).
    bool hasIndexOutOfRange(const SceneModel& model) const;

    // Draws every complete triangle with the colour and texture state of its
    // first corner's material; normals times normalScale and zoom. Direct
    // drawing sets the state and opens a glBegin/glEnd pair per triangle;
    // batched drawing does so once per run of triangles of one material,
    // which gives the same picture and the same final GL state.
    void draw(const SceneModel& model, double zoom, double normalScale, bool batched) const;

private:
    template <typename T>
    using Array = std::vector<T, ArenaAllocator<T>>;

    std::string id_;
    std::int64_t vertexCapacity_ = 0;
    std::int64_t normalCapacity_ = 0;
    std::int64_t texCoordCapacity_ = 0;
    std::int64_t triangleCapacity_ = 0;
    Array<std::array<float, 3>> positions_;
    Array<std::array<float, 3>> normals_;
    Array<std::array<double, 2>> texCoords_;
    Array<Corner> corners_;
};
