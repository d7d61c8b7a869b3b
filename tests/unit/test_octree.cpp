#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "render/Renderer.h"
#include "visibility/Frustum.h"
#include "visibility/Octree.h"

namespace {

struct V3 {
    float x, y, z;
};

OctreeTriangle triangle(V3 a, V3 b, V3 c, int firstCorner = 1, int ordinal = 0)
{
    OctreeTriangle t{};
    const V3 p[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        t.corner[k] = firstCorner + k;
        t.position[k][0] = p[k].x;
        t.position[k][1] = p[k].y;
        t.position[k][2] = p[k].z;
    }
    t.area = -1.0f;
    t.ordinal = ordinal;
    return t;
}

// A right triangle with both legs `leg`, its right angle at `at`.
OctreeTriangle rightTriangle(V3 at, float leg, int firstCorner = 1, int ordinal = 0)
{
    return triangle(at, {at.x + leg, at.y, at.z}, {at.x, at.y + leg, at.z}, firstCorner, ordinal);
}

// Tiny triangles spread round-robin over the eight octants of the cube
// [0, side]^3: triangle i lies in octant i % 8.
std::vector<OctreeTriangle> spread(int count, float side)
{
    std::vector<OctreeTriangle> tris;
    tris.reserve(count);
    for (int i = 0; i < count; ++i) {
        int k = i % 8;
        V3 at{(k & 4) ? side * 0.75f : side * 0.25f, (k & 2) ? side * 0.75f : side * 0.25f,
              (k & 1) ? side * 0.75f : side * 0.25f};
        tris.push_back(rightTriangle(at, 0.01f, 3 * i + 1, i));
    }
    return tris;
}

int buildWith(double leafSize, Octree& tree, const std::vector<OctreeTriangle>& tris, float side, V3 min)
{
    testing::internal::CaptureStdout();
    tree.build(static_cast<int>(tris.size()), tris.data(), min.x, min.y, min.z, min.x + side,
               min.y + side, min.z + side, leafSize);
    testing::internal::GetCapturedStdout();
    return 1;
}

int depthOf(const Octree& node)
{
    int deepest = 0;
    for (int k = 0; k < 8; ++k)
        if (const Octree* c = node.child(k)) deepest = std::max(deepest, 1 + depthOf(*c));
    return deepest;
}

long long recordsHeld(const Octree& node)
{
    long long held = static_cast<long long>(node.triangles().size());
    for (int k = 0; k < 8; ++k)
        if (const Octree* c = node.child(k)) held += recordsHeld(*c);
    return held;
}

Frustum cubeFrustum(float halfExtent)
{
    const float s = 1.0f / halfExtent;
    const float proj[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Frustum f;
    f.extractFrom(proj, identity);
    return f;
}

class OctreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        indices_.assign(Renderer::kVisibleIndexCapacity, 0);
    }
    // Builds the cube of the given side at `min` with the test's leaf size.
    int build(Octree& tree, const std::vector<OctreeTriangle>& tris, float side, V3 min = {0, 0, 0})
    {
        return buildWith(leafSize_, tree, tris, side, min);
    }
    // The frame's settings as the renderer hands them down: the test's eye,
    // model size and an index list of the renderer's capacity.
    OctreeFrame frame(int number)
    {
        OctreeFrame f;
        f.number = number;
        std::copy(eye_, eye_ + 3, f.eye);
        f.modelTriangles = modelTriangles_;
        f.indices = indices_.data();
        f.capacity = static_cast<int>(indices_.size());
        return f;
    }
    std::vector<int> gathered(const Octree& tree) const
    {
        return std::vector<int>(indices_.begin(), indices_.begin() + tree.gatheredIndexCount());
    }
    double leafSize_ = 50;
    int modelTriangles_ = 10;
    float eye_[3] = {0, 0, 0};
    std::vector<int> indices_;
};

}  // namespace

TEST_F(OctreeTest, SplitsAboveFortyThousandTrianglesWhenTheCellIsLargeEnough)
{
    const struct {
        const char* name;
        int count;
        float side;
        float leafSize;
        bool leaf;
    } cases[] = {
        {"40000 triangles stay one leaf", 40000, 100, 50, true},
        {"40001 triangles split", 40001, 100, 50, false},
        {"a side equal to the leaf size splits", 40001, 50, 50, false},
        {"a cell smaller than the leaf size stays whole", 40001, 49, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        leafSize_ = c.leafSize;
        Octree tree;
        build(tree, spread(c.count, c.side), c.side);
        EXPECT_EQ(tree.isLeaf(), c.leaf);
        EXPECT_EQ(tree.triangleCount(), c.count);
        if (c.leaf) {
            EXPECT_EQ(static_cast<int>(tree.triangles().size()), c.count);
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            int expected = c.count / 8 + (k < c.count % 8 ? 1 : 0);
            EXPECT_EQ(tree.childCount(k), expected) << "child " << k;
            ASSERT_NE(tree.child(k), nullptr);
            EXPECT_TRUE(tree.child(k)->isLeaf());
            EXPECT_FLOAT_EQ(tree.child(k)->halfSize(), c.side / 4);
        }
    }
}

TEST_F(OctreeTest, PrintsTheChildCountsOfEachSplit)
{
    std::vector<OctreeTriangle> tris = spread(40002, 100);
    Octree tree;
    testing::internal::CaptureStdout();
    tree.build(static_cast<int>(tris.size()), tris.data(), 0, 0, 0, 100, 100, 100, leafSize_);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n 5001\n 5001\n 5000\n 5000\n 5000\n 5000\n 5000\n 5000\n\n");
}

TEST_F(OctreeTest, ChildrenCoverClosedOctantsInBitOrder)
{
    // 40000 triangles low in every axis, plus one probe triangle whose
    // corner 0 is the point given; its other corners are low, so child 0
    // always receives it too.
    const struct {
        const char* name;
        V3 corner;
        unsigned children;  // bit k: child k receives the probe
    } cases[] = {
        {"high x only", {80, 10, 10}, 1u << 4},
        {"high y only", {10, 80, 10}, 1u << 2},
        {"high z only", {10, 10, 80}, 1u << 1},
        {"on the x centre plane", {50, 10, 10}, 1u << 0 | 1u << 4},
        {"on the y and z centre planes", {10, 50, 50}, 0x0fu},
        {"at the centre", {50, 50, 50}, 0xffu},
    };
    leafSize_ = 60;  // the root splits, its children do not
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OctreeTriangle> tris(40000, rightTriangle({10, 10, 10}, 1));
        tris.push_back(triangle(c.corner, {5, 5, 5}, {6, 5, 5}, 7, 40000));
        Octree tree;
        build(tree, tris, 100);
        ASSERT_FALSE(tree.isLeaf());
        for (int k = 0; k < 8; ++k) {
            bool probe = ((c.children | 1u) >> k) & 1u;
            int expected = (k == 0 ? 40000 : 0) + (probe ? 1 : 0);
            EXPECT_EQ(tree.childCount(k), expected) << "child " << k;
            EXPECT_EQ(tree.child(k) != nullptr, expected > 0) << "child " << k;
            if (probe) {
                EXPECT_EQ(tree.child(k)->triangles().back().ordinal, 40000);
            }
        }
    }
    // Child boxes: child 5 is high x, low y, high z of [0, 100]^3.
    std::vector<OctreeTriangle> tris(40001, triangle({60, 10, 60}, {70, 10, 60}, {60, 20, 70}));
    Octree tree;
    build(tree, tris, 100);
    ASSERT_NE(tree.child(5), nullptr);
    EXPECT_FLOAT_EQ(tree.child(5)->minX(), 50);
    EXPECT_FLOAT_EQ(tree.child(5)->maxX(), 100);
    EXPECT_FLOAT_EQ(tree.child(5)->center()[1], 25);
    EXPECT_FLOAT_EQ(tree.child(5)->center()[2], 75);
}

TEST_F(OctreeTest, SortsLeafTrianglesIntoAreaClasses)
{
    const struct {
        const char* name;
        OctreeTriangle tri;
        float measure;
        int sizeClass;
    } cases[] = {
        {"legs 1: area 0.5", rightTriangle({0, 0, 0}, 1.0f, 1), 0.25f, 0},
        {"legs 0.9", rightTriangle({0, 0, 0}, 0.9f, 4), 0.164025f, 1},
        {"legs 0.7", rightTriangle({0, 0, 0}, 0.7f, 7), 0.060025f, 2},
        {"legs 0.6", rightTriangle({0, 0, 0}, 0.6f, 10), 0.0324f, 3},
        {"degenerate", triangle({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 13), 0.0f, 3},
    };
    std::vector<OctreeTriangle> tris;
    for (const auto& c : cases) tris.push_back(c.tri);
    Octree tree;
    build(tree, tris, 10);
    ASSERT_TRUE(tree.isLeaf());
    ASSERT_EQ(tree.triangles().size(), tris.size());
    for (std::size_t i = 0; i < tris.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NEAR(tree.triangles()[i].area, cases[i].measure, 1e-4f);
        const ZeroedVector<std::int32_t>& indices = tree.classIndices(cases[i].sizeClass);
        auto at = std::search(indices.begin(), indices.end(), tris[i].corner, tris[i].corner + 3);
        EXPECT_NE(at, indices.end());
    }
    std::size_t total = 0;
    for (int c = 0; c < 4; ++c) total += tree.classIndices(c).size();
    EXPECT_EQ(total, 3 * tris.size());
}

TEST_F(OctreeTest, DistanceDecidesTheClassesOfLargeModels)
{
    // One leaf of radius 50 holding one triangle of each class.
    const float side = 2 * 50 / 1.4144271570014144f;
    const V3 min{-side / 2, -side / 2, -side / 2};
    std::vector<OctreeTriangle> tris = {
        rightTriangle({0, 0, 0}, 1.0f, 1), rightTriangle({0, 0, 0}, 0.9f, 4),
        rightTriangle({0, 0, 0}, 0.7f, 7), rightTriangle({0, 0, 0}, 0.6f, 10)};
    Octree tree;
    build(tree, tris, side, min);
    ASSERT_NEAR(tree.radius(), 50.0f, 1e-3f);

    const struct {
        int modelTriangles;
        float distance;
        int classes;
    } cases[] = {
        {99999, 5000, 4},   // a small model gives every class at any distance
        {100000, 149, 4},   // nearer than 3 x radius
        {100000, 199, 4},   {100000, 250, 3}, {100000, 299, 3},
        {100000, 450, 2},   {100000, 500, 1}, {100000, 600, 1},
    };
    const Frustum frustum = cubeFrustum(1.0f);
    int number = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modelTriangles << " triangles at " << c.distance);
        modelTriangles_ = c.modelTriangles;
        eye_[2] = c.distance;
        tree.resetFrameCounters();
        tree.draw(frustum, frame(++number), true);
        std::vector<int> expected;
        for (int k = 1; k <= 3 * c.classes; ++k) expected.push_back(k);
        EXPECT_EQ(gathered(tree), expected);
        EXPECT_EQ(tree.getTrianglesInView(), c.classes);
        EXPECT_EQ(tree.getNodesInView(), 1);
    }
}

TEST_F(OctreeTest, GathersVisibleLeavesOncePerFrame)
{
    std::vector<OctreeTriangle> tris = spread(40003, 100);
    Octree tree;
    build(tree, tris, 100);
    // A volume holding only the cells of low x.
    const float proj[16] = {0.04f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
    const float modl[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -20, -50, -50, 1};
    Frustum frustum;
    frustum.extractFrom(proj, modl);

    tree.draw(frustum, frame(7), true);
    const int ints = tree.gatheredIndexCount();
    int expectedTriangles = 0;
    for (int k = 0; k < 4; ++k) expectedTriangles += tree.childCount(k);
    EXPECT_EQ(tree.getNodesInView(), 4);
    EXPECT_EQ(ints, 3 * expectedTriangles);
    EXPECT_EQ(tree.getTrianglesInView(), ints / 3);
    std::vector<int> first = gathered(tree);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](int corner) {
        return (((corner - 1) / 3) % 8 & 4) == 0;  // only triangles of low x
    }));

    tree.draw(frustum, frame(7), true);
    EXPECT_EQ(tree.gatheredIndexCount(), ints);
    EXPECT_EQ(tree.getNodesInView(), 4);

    tree.resetFrameCounters();
    tree.draw(frustum, frame(8), true);
    EXPECT_EQ(gathered(tree), first);
    EXPECT_EQ(tree.child(0)->lastFrame(), 8);
    EXPECT_EQ(tree.child(4)->lastFrame(), 0);
}

TEST_F(OctreeTest, RootLeafIsGatheredOutsideTheFrustumButSplitCellsAreNot)
{
    const Frustum frustum = cubeFrustum(1.0f);
    const V3 farAway{1000, 1000, 1000};

    Octree leaf;
    build(leaf, spread(100, 10), 10, farAway);
    leaf.draw(frustum, frame(1), true);
    EXPECT_EQ(leaf.getNodesInView(), 1);
    EXPECT_EQ(leaf.getTrianglesInView(), 100);

    leafSize_ = 1;
    Octree split;
    build(split, spread(40001, 10), 10, farAway);
    ASSERT_FALSE(split.isLeaf());
    split.draw(frustum, frame(1), true);
    EXPECT_EQ(split.getNodesInView(), 0);
    EXPECT_EQ(split.gatheredIndexCount(), 0);
}

TEST_F(OctreeTest, CellWhoseCornerReachesIntoTheViewIsGathered)
{
    // The volume |x'| <= 100 etc. in a frame whose x' axis is the diagonal
    // (1, 1, 1) / sqrt 3 of the world: a cell lying beyond the x' = 100
    // plane along that diagonal shows its nearest corner first.
    const float r = 1.0f / std::sqrt(3.0f);
    const float a = 1.0f / std::sqrt(2.0f), b = 1.0f / std::sqrt(6.0f);
    // Rows (eye axes): x' = (r, r, r), y' = (a, -a, 0), z' = (b, b, -2b).
    const float modl[16] = {r, a, b, 0, r, -a, b, 0, r, 0, -2 * b, 0, 0, 0, 0, 1};
    const float s = 0.01f;
    const float proj[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    Frustum frustum;
    frustum.extractFrom(proj, modl);

    const float h = 10.0f;
    const struct {
        const char* name;
        float beyond;  // distance of the cell's centre beyond the plane, in h
        int nodes;
    } cases[] = {
        {"corner inside, centre 1.5 h beyond", 1.5f, 1},
        {"corner just inside", 1.7f, 1},
        {"whole cell outside", 1.8f, 0},
    };
    leafSize_ = 3 * h;  // the root (side 4h) splits, children do not
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Child 0 of the root is the cell [m, m + 2h]^3 centred on the diagonal.
        const float centre = (100.0f + c.beyond * h) * r;
        const V3 m{centre - h, centre - h, centre - h};
        std::vector<OctreeTriangle> tris(40001, rightTriangle({m.x + 1, m.y + 1, m.z + 1}, 1));
        Octree tree;
        build(tree, tris, 4 * h, m);
        ASSERT_FALSE(tree.isLeaf());
        ASSERT_NE(tree.child(0), nullptr);
        ASSERT_TRUE(tree.child(0)->isLeaf());
        tree.resetFrameCounters();
        tree.draw(frustum, frame(1), true);
        EXPECT_EQ(tree.getNodesInView(), c.nodes);
    }
}

TEST_F(OctreeTest, FrameNeverGathersBeyondTheIndexCapacity)
{
    // Every triangle has a corner at the root's centre, so each of the eight
    // leaves holds all 70000: 1,680,000 ints would be gathered.
    leafSize_ = 6;
    std::vector<OctreeTriangle> tris;
    for (int i = 0; i < 70000; ++i)
        tris.push_back(triangle({5, 5, 5}, {9, 5, 5}, {5, 9, 5}, 3 * i + 1, i));
    Octree tree;
    build(tree, tris, 10);
    ASSERT_FALSE(tree.isLeaf());
    for (int k = 0; k < 8; ++k) ASSERT_EQ(tree.childCount(k), 70000);

    tree.draw(cubeFrustum(100.0f), frame(1), true);
    EXPECT_EQ(tree.gatheredIndexCount(), Renderer::kVisibleIndexCapacity);
    EXPECT_EQ(tree.getTrianglesInView(), Renderer::kVisibleIndexCapacity / 3);
    EXPECT_EQ(tree.getNodesInView(), 8);
    // The last leaf stops after whole triangles: 1,500,000 - 7 x 210,000
    // ints are its first 10,000 triangles.
    std::vector<int> all = gathered(tree);
    EXPECT_EQ(all[all.size() - 3], 3 * (10000 - 1) + 1);
    EXPECT_EQ(all.back(), 3 * 10000);
}

// What the leaves hold, copies included, is what a frame that sees every
// leaf gathers when its list has that room.
TEST_F(OctreeTest, LeafIndexCountHoldsEveryCopyAndSizesAFullGathering)
{
    std::vector<OctreeTriangle> atCentre;
    for (int i = 0; i < 70000; ++i)
        atCentre.push_back(triangle({5, 5, 5}, {9, 5, 5}, {5, 9, 5}, 3 * i + 1, i));
    const struct {
        const char* name;
        std::vector<OctreeTriangle> tris;
        float side;
        double leafSize;
        long long ints;
    } cases[] = {
        {"one leaf", spread(10, 100), 100, 50, 30},
        {"split, no triangle straddles", spread(40001, 100), 100, 50, 3LL * 40001},
        {"every triangle in all eight leaves", atCentre, 10, 6, 8LL * 3 * 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Octree tree;
        buildWith(c.leafSize, tree, c.tris, c.side, {0, 0, 0});
        EXPECT_EQ(tree.leafIndexCount(), c.ints);
        indices_.assign(static_cast<std::size_t>(tree.leafIndexCount()), 0);
        tree.draw(cubeFrustum(1000.0f), frame(1), true);
        EXPECT_EQ(tree.gatheredIndexCount(), c.ints);
    }
    // A rebuild counts the new tree only.
    Octree tree;
    buildWith(6, tree, atCentre, 10, {0, 0, 0});
    buildWith(50, tree, spread(10, 100), 100, {0, 0, 0});
    EXPECT_EQ(tree.leafIndexCount(), 30);
}

TEST_F(OctreeTest, RebuildReplacesTheTreeAndSharedCornersStayBounded)
{
    Octree tree;
    build(tree, spread(40001, 100), 100);
    ASSERT_NE(tree.child(3), nullptr);
    build(tree, spread(10, 100), 100);
    EXPECT_TRUE(tree.isLeaf());
    EXPECT_EQ(tree.triangleCount(), 10);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(tree.child(k), nullptr);
    EXPECT_EQ(tree.maxCornerIndex(), 30);

    // Copies of one triangle with no leaf size: no split separates them, and
    // once its corners part, every cell hands all of them on to up to three
    // children. The tree stays within its limits instead of growing
    // without end.
    const struct {
        const char* name;
        V3 a, b, c;
    } cases[] = {
        {"corners close together", {1, 2, 3}, {1.5f, 2, 3}, {1, 2.5f, 3}},
        {"corners far apart", {1, 2, 3}, {90, 2, 3}, {1, 90, 90}},
        {"one corner at the centre", {50, 50, 50}, {60, 50, 50}, {50, 60, 50}},
    };
    leafSize_ = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OctreeTriangle> same(40001, triangle(c.a, c.b, c.c));
        build(tree, same, 100);
        EXPECT_FALSE(tree.isLeaf());
        EXPECT_LE(depthOf(tree), Octree::kMaxDepth);
        EXPECT_LE(recordsHeld(tree), (Octree::kMaxCopies + 1) * 40001LL);
    }
}

TEST_F(OctreeTest, DenseClusterInALargeCellIsSplitDownToLeavesOfFortyThousand)
{
    // 50001 small triangles packed into a unit square of a flat cluster, in a
    // cell a thousand times larger and with no leaf size: the set is handed
    // whole from cell to cell for ten levels before any split separates it.
    // It must still end in leaves of at most 40000 triangles.
    const struct {
        const char* name;
        float z;
    } cases[] = {
        {"off every centre plane", 0.3f},
        {"on the root's centre plane", 512.0f},
    };
    leafSize_ = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OctreeTriangle> tris;
        const int count = 50001;
        const int perRow = 224;
        for (int i = 0; i < count; ++i) {
            const V3 at{0.1f + 0.004f * (i % perRow), 0.1f + 0.004f * (i / perRow), c.z};
            tris.push_back(rightTriangle(at, 0.002f, 3 * i + 1, i));
        }
        Octree tree;
        build(tree, tris, 1024);
        long long leaves = 0, largest = 0;
        std::vector<const Octree*> pending{&tree};
        while (!pending.empty()) {
            const Octree* node = pending.back();
            pending.pop_back();
            if (node->isLeaf()) {
                ++leaves;
                largest = std::max<long long>(largest, node->triangleCount());
            }
            for (int k = 0; k < 8; ++k)
                if (const Octree* child = node->child(k)) pending.push_back(child);
        }
        EXPECT_GT(leaves, 1);
        EXPECT_LE(largest, Octree::kMaxLeafTriangles);
        EXPECT_LE(recordsHeld(tree), 3LL * count);
    }
}

TEST_F(OctreeTest, GathersLeavesWhoseSizeClassesAreEmpty)
{
    // Only class 0 triangles: classes 1 to 3 have no storage at all, and the
    // gather must append nothing for them (checked by the sanitizer build).
    Octree tree;
    std::vector<OctreeTriangle> tris = {rightTriangle({1, 1, 1}, 1.0f, 1, 0),
                                        rightTriangle({2, 2, 2}, 1.0f, 4, 1)};
    build(tree, tris, 100);
    ASSERT_TRUE(tree.isLeaf());
    tree.draw(cubeFrustum(1000), frame(1), true);
    EXPECT_EQ(gathered(tree), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(tree.getTrianglesInView(), 2);

    Octree empty;
    build(empty, {}, 100);
    empty.resetFrameCounters();
    empty.draw(cubeFrustum(1000), frame(2), true);
    EXPECT_EQ(empty.gatheredIndexCount(), 0);
}
