#include "visibility/Octree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/ParallelWork.h"
#include "visibility/BoxOutline.h"
#include "visibility/Frustum.h"

namespace {

constexpr float kRadiusFactor = 1.4144271570014144f;
constexpr float kSqrt3 = 1.7320508075688772f;

float distance(const float* a, const float* b)
{
    float dx = a[0] - b[0];
    float dy = a[1] - b[1];
    float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Heron's product s(s - s1)(s - s3)(s - s2): the squared area, no root taken.
float heronProduct(const OctreeTriangle& t)
{
    float s1 = distance(t.position[1], t.position[2]);
    float s2 = distance(t.position[0], t.position[1]);
    float s3 = distance(t.position[2], t.position[0]);
    float s = (s1 + s2 + s3) * 0.5f;
    float measure = s * (s - s1) * (s - s3) * (s - s2);
    return measure < 0.0f ? 0.0f : measure;
}

int sizeClass(float measure)
{
    if (measure > 0.2f) return 0;
    if (measure > 0.1f) return 1;
    if (measure > 0.05f) return 2;
    return 3;
}

// The children whose closed octant holds the point, as a bit mask: a point on
// a centre plane belongs to both sides of it.
// Child k lies on the high side of x when k & 4, of y when k & 2, of z when
// k & 1; each axis allows the children of the sides the point is on.
unsigned octantMask(const float* p, const float* center)
{
    const unsigned x = (p[0] <= center[0] ? 0x0Fu : 0u) | (p[0] >= center[0] ? 0xF0u : 0u);
    const unsigned y = (p[1] <= center[1] ? 0x33u : 0u) | (p[1] >= center[1] ? 0xCCu : 0u);
    const unsigned z = (p[2] <= center[2] ? 0x55u : 0u) | (p[2] >= center[2] ? 0xAAu : 0u);
    return x & y & z;
}

// True when the cell can still be halved on every axis in single precision
// (false also for NaN bounds): otherwise a child's cell would equal its own.
bool canHalve(float lo, float mid, float hi)
{
    return lo < mid && mid < hi;
}

}  // namespace

class Octree::RecordStore {
public:
    explicit RecordStore(std::size_t blockSize) : blockSize_(std::max<std::size_t>(blockSize, 1)) {}
    // `count` records, uninitialised (zero).
    OctreeTriangle* take(std::size_t count)
    {
        if (count == 0) return nullptr;
        if (blocks_.empty() || blocks_.back().size() - used_ < count) {
            blocks_.emplace_back();
            assignZeroed(blocks_.back(), std::max(count, blockSize_));
            used_ = 0;
        }
        OctreeTriangle* run = blocks_.back().data() + used_;
        used_ += count;
        return run;
    }

private:
    std::size_t blockSize_;
    std::vector<ZeroedVector<OctreeTriangle>> blocks_;
    std::size_t used_ = 0;
};

Octree::Octree() = default;
Octree::~Octree() = default;

void Octree::release()
{
    for (auto& child : children_) child.reset();
    childCounts_.fill(0);
    triangles_ = OctreeRecords();
    store_.reset();
    leafIndexCount_ = 0;
    for (auto& indices : classIndices_) {
        indices.clear();
        indices.shrink_to_fit();
    }
}

int Octree::build(int count, const OctreeTriangle* tris, float minX, float minY, float minZ,
                  float maxX, float maxY, float maxZ, double leafSize)
{
    if (!tris || count < 0) count = 0;
    maxCornerIndex_ = -1;
    for (int i = 0; i < count; ++i)
        for (std::int32_t corner : tris[i].corner) maxCornerIndex_ = std::max(maxCornerIndex_, corner);
    // A block of the build's size holds every leaf's copy unless splits
    // hand triangles to several children; a second block takes the rest.
    BuildState state{tris, leafSize, static_cast<long long>(kMaxCopies) * count,
                     std::make_shared<RecordStore>(static_cast<std::size_t>(count))};
    buildNode(state, nullptr, count, minX, minY, minZ, maxX, maxY, maxZ, 0);
    return 1;
}

void Octree::buildNode(BuildState& state, const std::int32_t* subset, int count,
                       float minX, float minY, float minZ, float maxX, float maxY, float maxZ,
                       int depth)
{
    release();
    lastFrame_ = 0;
    minX_ = minX;
    maxX_ = maxX;
    minY_ = minY;
    maxY_ = maxY;
    minZ_ = minZ;
    maxZ_ = maxZ;
    halfSize_ = (maxX - minX) * 0.5f;
    center_[0] = maxX - halfSize_;
    center_[1] = maxY - halfSize_;
    center_[2] = maxZ - halfSize_;
    radius_ = halfSize_ * kRadiusFactor;
    boundingRadius_ = halfSize_ * kSqrt3;
    triangleCount_ = count;

    bool leaf = state.leafSize > static_cast<double>(maxX - minX) || count <= kMaxLeafTriangles;
    leaf = leaf || depth >= kMaxDepth || !canHalve(minX, center_[0], maxX) ||
           !canHalve(minY, center_[1], maxY) || !canHalve(minZ, center_[2], maxZ);
    if (leaf || !split(state, subset, count, depth)) buildLeaf(state, subset, count);
}

void Octree::buildLeaf(BuildState& state, const std::int32_t* subset, int count)
{
    isLeaf_ = true;
    const OctreeTriangle* all = state.all;
    store_ = state.store;
    OctreeTriangle* copies = store_->take(static_cast<std::size_t>(count));
    triangles_ = OctreeRecords(copies, static_cast<std::size_t>(count));
    std::array<int, 4> classCounts{};
    std::vector<unsigned char> classOf(count);
    for (int i = 0; i < count; ++i) {
        OctreeTriangle& t = copies[i];
        t = all[subset ? subset[i] : i];
        t.area = heronProduct(t);
        classOf[i] = static_cast<unsigned char>(sizeClass(t.area));
        ++classCounts[classOf[i]];
    }
    for (int c = 0; c < 4; ++c) classIndices_[c].reserve(3 * static_cast<std::size_t>(classCounts[c]));
    for (int i = 0; i < count; ++i) {
        ZeroedVector<std::int32_t>& target = classIndices_[classOf[i]];
        target.insert(target.end(), triangles_[i].corner, triangles_[i].corner + 3);
    }
    leafIndexCount_ = 3 * static_cast<std::int64_t>(count);
}

bool Octree::split(BuildState& state, const std::int32_t* subset, int count, int depth)
{
    // One mask of children per triangle: every child that holds one of its
    // corners receives it.
    // A large set is marked in runs on several threads, the runs' counts
    // added up after.
    const OctreeTriangle* all = state.all;
    std::vector<unsigned char> marks(count);
    const unsigned pieces = static_cast<unsigned>(std::min<std::size_t>(
        parallel::piecesFor(static_cast<std::size_t>(count) * sizeof(OctreeTriangle)), static_cast<std::size_t>(count)));
    std::vector<std::array<int, 8>> runCounts(pieces, std::array<int, 8>{});
    std::vector<long long> runCopies(pieces, 0);
    parallel::runPieces(pieces, [&](unsigned run) {
        std::array<int, 8>& counted = runCounts[run];
        long long made = 0;
        const int end = run + 1 == pieces ? count : static_cast<int>(static_cast<long long>(count) * (run + 1) / pieces);
        for (int i = static_cast<int>(static_cast<long long>(count) * run / pieces); i < end; ++i) {
            const OctreeTriangle& t = all[subset ? subset[i] : i];
            unsigned mask = octantMask(t.position[0], center_) | octantMask(t.position[1], center_) |
                            octantMask(t.position[2], center_);
            marks[i] = static_cast<unsigned char>(mask);
            for (int k = 0; k < 8; ++k) {
                if (mask & (1u << k)) {
                    ++counted[k];
                    ++made;
                }
            }
        }
        runCopies[run] = made;
    });
    std::array<int, 8> counts{};
    long long copies = 0;
    for (unsigned run = 0; run < pieces; ++run) {
        for (int k = 0; k < 8; ++k) counts[k] += runCounts[run][k];
        copies += runCopies[run];
    }
    // Only copies beyond a triangle's first spend the budget.
    const long long extra = copies - count;
    if (extra > state.copiesLeft) return false;
    if (extra > 0) state.copiesLeft -= extra;
    isLeaf_ = false;
    childCounts_ = counts;

    std::printf("\n");
    for (int k = 0; k < 8; ++k) std::printf(" %d\n", childCounts_[k]);
    std::printf("\n");

    std::vector<std::int32_t> members;
    for (int k = 0; k < 8; ++k) {
        if (childCounts_[k] == 0) continue;
        members.clear();
        members.reserve(childCounts_[k]);
        for (int i = 0; i < count; ++i)
            if (marks[i] & (1u << k)) members.push_back(subset ? subset[i] : i);

        float x0 = (k & 4) ? center_[0] : minX_, x1 = (k & 4) ? maxX_ : center_[0];
        float y0 = (k & 2) ? center_[1] : minY_, y1 = (k & 2) ? maxY_ : center_[1];
        float z0 = (k & 1) ? center_[2] : minZ_, z1 = (k & 1) ? maxZ_ : center_[2];
        children_[k] = std::make_unique<Octree>();
        children_[k]->buildNode(state, members.data(), childCounts_[k], x0, y0, z0, x1, y1, z1,
                                depth + 1);
        leafIndexCount_ += children_[k]->leafIndexCount_;
    }
    return true;
}

int Octree::draw(const Frustum& frustum, const OctreeFrame& frame, bool testChildren)
{
    drawInto(frustum, frame, testChildren, counters_);
    return 1;
}

void Octree::drawInto(const Frustum& frustum, const OctreeFrame& frame, bool testChildren, FrameCounters& counters)
{
    if (isLeaf_) {
        if (lastFrame_ != frame.number) gather(frame, counters);
        lastFrame_ = frame.number;
        return;
    }
    for (int k = 0; k < 8; ++k) {
        Octree* child = children_[k].get();
        if (childCounts_[k] <= 0 || !child) continue;
        if (!testChildren) {
            child->drawInto(frustum, frame, false, counters);
            continue;
        }
        // The enclosing sphere first: a cell whose corner reaches into the
        // view must not be dropped.
        int where = frustum.classifySphere(child->center_, child->boundingRadius_);
        if (where == 1)
            child->drawInto(frustum, frame, false, counters);
        else if (where == 2 && frustum.boxVisible(child->center_, child->halfSize_))
            child->drawInto(frustum, frame, true, counters);
    }
}

void Octree::gather(const OctreeFrame& frame, FrameCounters& counters)
{
    if (!frame.indices) return;
    float dist = distance(center_, frame.eye);

    ++counters.nodesInView;
    if (frame.outlineLeaves) drawBoxOutline(minX_, minY_, minZ_, maxX_, maxY_, maxZ_);

    int classes = 1;
    if (frame.fullDetail || frame.modelTriangles < kFullDetailTriangles || radius_ * 3.0f > dist)
        classes = 4;
    else if (dist < 200.0f)
        classes = 4;
    else if (dist < 300.0f)
        classes = 3;
    else if (dist < 500.0f)
        classes = 2;

    // Appends whole classes while there is room; what does not fit is left
    // out and not counted. The room stays a multiple of 3 (the capacity is,
    // and every class array is), so only whole triangles are taken.
    int* out = frame.indices;
    int appended = 0;
    for (int c = 0; c < classes; ++c) {
        const ZeroedVector<std::int32_t>& src = classIndices_[c];
        int room = frame.capacity - counters.gatheredInts - appended;
        if (room <= 0) break;
        int n = std::min(static_cast<int>(src.size()), room);
        if (n == 0) continue;  // an empty class has no storage to copy from
        std::memcpy(out + counters.gatheredInts + appended, src.data(), sizeof(std::int32_t) * n);
        appended += n;
    }
    counters.trianglesInView += appended / 3;
    counters.gatheredInts += appended;
    for (int c = 0; c < 4; ++c) {
        const int triangles = static_cast<int>(classIndices_[c].size() / 3);
        counters.leafTriangles += triangles;
        if (c >= classes) counters.farTrianglesLeftOut += triangles;
    }
}

void Octree::resetFrameCounters()
{
    counters_ = FrameCounters();
}
