// The triangle octree of the optimized OBJ model: cells culled against the
// view frustum, leaves gathering their triangles' corner indices by size
// class and distance into the renderer's frame-wide index list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/ZeroedArray.h"

class Frustum;

// What one frame's gathering reads and writes, handed down by the one who
// draws: the eye, the detail settings and the frame-wide index list that the
// gathered leaves append to.
struct OctreeFrame {
    int number = 0;           // a leaf is gathered at most once per number
    float eye[3] = {0, 0, 0};
    bool fullDetail = false;  // every gathered leaf gives all its size classes
    int modelTriangles = 0;   // below kFullDetailTriangles, likewise
    bool outlineLeaves = false;
    int* indices = nullptr;   // null: nothing is gathered
    int capacity = 0;         // ints the list holds, a multiple of 3
};

// The 56-byte record in which the optimized reader hands triangles over.
struct OctreeTriangle {
    std::int32_t corner[3];   // indices into the model's cornerPositions
    float position[3][3];     // x, y, z of corners 0, 1, 2
    float area;               // Heron's product (squared area), written by the leaf
    std::int32_t ordinal;     // position in the reader's array
};
static_assert(sizeof(OctreeTriangle) == 56, "OctreeTriangle is a 56-byte record");

// A leaf's own copies of its triangles: a run of records in the store its
// tree's build filled.
class OctreeRecords {
public:
    OctreeRecords() = default;
    OctreeRecords(const OctreeTriangle* data, std::size_t count) : data_(data), count_(count) {}
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const OctreeTriangle& operator[](std::size_t i) const { return data_[i]; }
    const OctreeTriangle& back() const { return data_[count_ - 1]; }
    const OctreeTriangle* begin() const { return data_; }
    const OctreeTriangle* end() const { return data_ + count_; }

private:
    const OctreeTriangle* data_ = nullptr;
    std::size_t count_ = 0;
};

class Octree {
public:
    // A node holding more triangles than this is split (unless its cell is
    // smaller than the build's leaf size).
    static constexpr int kMaxLeafTriangles = 40000;
    // The leaf size of a viewer that has read no model yet.
    static constexpr int kDefaultLeafSize = 50;
    // Below this model size, or under full detail, every gathered leaf
    // gives all four size classes.
    static constexpr int kFullDetailTriangles = 100000;
    // Guards against inputs that no amount of splitting separates (many
    // triangles sharing a point: a fan, duplicates), where each split would
    // hand whole sets on to several children, level after level. A node
    // stays a leaf, whatever it holds, when its cell can no longer be halved
    // in single precision, when it lies kMaxDepth levels below the root, or
    // when its split would bring the extra copies made by all splits of this
    // build (triangles handed to more than one child, counted beyond the
    // first) above kMaxCopies times the build's count. Handing a whole set on
    // to a single child costs nothing, so a dense cluster in a large cell is
    // split down to its own scale; real geometry stays far below both limits.
    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxCopies = 8;

    Octree();
    virtual ~Octree();

    // Builds this node from the records in the cube given; only the x extent
    // sets the cell size, and a cell smaller than `leafSize` is not split. Building a node again first releases its whole
    // earlier subtree. The caller keeps `tris`; leaves copy what they keep.
    // Prints each split's eight child counts on the standard output. Returns 1.
    int build(int count, const OctreeTriangle* tris, float minX, float minY, float minZ,
              float maxX, float maxY, float maxZ, double leafSize);
    // Gathers the visible leaves for the frame: appends their corner indices
    // to the frame's index list (never past its capacity) and counts
    // triangles and leaves in this node's counters; outlines each gathered
    // leaf when the frame asks for it. A leaf is gathered at most once per
    // frame number. The node itself is not tested, only its children.
    // Returns 1.
    int draw(const Frustum& frustum, const OctreeFrame& frame, bool testChildren);

    // The counters of what draw() on this node (the root) gathered from its
    // whole tree since the last reset.
    void resetFrameCounters();
    int getTrianglesInView() const { return counters_.trianglesInView; }
    int getNodesInView() const { return counters_.nodesInView; }
    // Every triangle of the leaves gathered, and those of them the size
    // classes left out for the leaf's distance (none under full detail).
    int leafTrianglesInView() const { return counters_.leafTriangles; }
    int farTrianglesLeftOut() const { return counters_.farTrianglesLeftOut; }
    // Ints written to the frames' index lists since the last reset.
    int gatheredIndexCount() const { return counters_.gatheredInts; }
    // The ints the leaves under this node hold, three per triangle, the
    // copies of triangles handed to several children included: the most a
    // frame can gather from this tree, and more than three per triangle of
    // the build when triangles straddle cells.
    std::int64_t leafIndexCount() const { return leafIndexCount_; }

    bool isLeaf() const { return isLeaf_; }
    int triangleCount() const { return triangleCount_; }
    int lastFrame() const { return lastFrame_; }
    const Octree* child(int k) const { return children_.at(k).get(); }
    int childCount(int k) const { return childCounts_.at(k); }
    // Leaf only: the node's own copy of its triangles (area word filled).
    const OctreeRecords& triangles() const { return triangles_; }
    // Leaf only: the index triples of size class 0..3.
    const ZeroedVector<std::int32_t>& classIndices(int sizeClass) const { return classIndices_.at(sizeClass); }
    float halfSize() const { return halfSize_; }
    // halfSize x 1.4144271570014144: sets how near a leaf must be to give all
    // its size classes.
    float radius() const { return radius_; }
    // halfSize x sqrt(3): the sphere around the whole cell, used against the
    // frustum (the smaller `radius` would miss the cell's corners).
    float boundingRadius() const { return boundingRadius_; }
    const float* center() const { return center_; }
    float minX() const { return minX_; }
    float maxX() const { return maxX_; }
    // The largest corner index (record words 0 to 2) given to the last
    // build of this node; -1 when it had no triangles. The renderer checks
    // its vertex arrays against it before drawing what the tree gathers.
    int maxCornerIndex() const { return maxCornerIndex_; }

private:
    // subset: indices into `all` of this node's triangles, in input order;
    // null means all `count` records of `all`.
    // The leaves' copies, for one build: blocks of fresh (zeroed,
    // huge-page) memory handed out in order, each leaf taking one run. The
    // leaves share ownership, so a subtree outlives a rebuild of its root.
    class RecordStore;
    struct BuildState {
        const OctreeTriangle* all;
        double leafSize;
        long long copiesLeft;  // extra copies that splits may still make
        std::shared_ptr<RecordStore> store;
    };
    void buildNode(BuildState& state, const std::int32_t* subset, int count, float minX,
                   float minY, float minZ, float maxX, float maxY, float maxZ, int depth);
    void release();
    void buildLeaf(BuildState& state, const std::int32_t* subset, int count);
    // Splits, or returns false (nothing changed) when the copy budget would
    // be exceeded.
    bool split(BuildState& state, const std::int32_t* subset, int count, int depth);
    struct FrameCounters {
        int trianglesInView = 0;
        int nodesInView = 0;
        int leafTriangles = 0;
        int farTrianglesLeftOut = 0;
        int gatheredInts = 0;
    };
    void drawInto(const Frustum& frustum, const OctreeFrame& frame, bool testChildren, FrameCounters& counters);
    void gather(const OctreeFrame& frame, FrameCounters& counters);

    int lastFrame_ = 0;
    std::shared_ptr<RecordStore> store_;  // leaf only: where triangles_ lies
    OctreeRecords triangles_;
    float minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0, minZ_ = 0, maxZ_ = 0;
    float center_[3] = {0, 0, 0};
    float halfSize_ = 0;
    float radius_ = 0;
    float boundingRadius_ = 0;
    int triangleCount_ = 0;
    int maxCornerIndex_ = -1;
    std::int64_t leafIndexCount_ = 0;
    std::array<std::unique_ptr<Octree>, 8> children_;
    bool isLeaf_ = false;
    std::array<int, 8> childCounts_{};
    std::array<ZeroedVector<std::int32_t>, 4> classIndices_;
    FrameCounters counters_;  // of the draws on this node
};
