/*
 * Checks a memory block that hands out aligned pieces, the allocator that lets vectors live in it,
 * and scene shapes filled at a size large enough for it. When the block has no room, or there is
 * no block, take() gives null and a vector's memory comes from the heap. The arena must outlive
 * the vectors whose allocators point to it. The shape test depends on an order: announce
 * capacities, allocate, fill, then read.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/BlockArena.h"
#include "base/ErrorLog.h"
#include "scene/SceneModel.h"

TEST(BlockArena, VectorsTakeTheBlockUntilItIsFull)
{
    BlockArena arena;
    arena.reset(1000);
    ASSERT_GE(arena.size(), 1000u);
    std::vector<int, ArenaAllocator<int>> first{ArenaAllocator<int>(&arena)};
    first.reserve(100);
    EXPECT_TRUE(arena.owns(first.data()));
    for (int i = 0; i < 100; ++i) first.push_back(i);

    // Beyond the block's room, memory comes from the heap.
    std::vector<double, ArenaAllocator<double>> big{ArenaAllocator<double>(&arena)};
    // As many doubles as the block has bytes need sizeof(double) times its size, so the request
    // cannot fit, whatever size reset() settled on.
    big.reserve(arena.size());
    EXPECT_FALSE(arena.owns(big.data()));
    big.assign(arena.size(), 1.5);

    // Growing out of the block copies the elements out of it.
    for (int i = 100; i < 1000000; ++i) first.push_back(i);
    EXPECT_FALSE(arena.owns(first.data()));
    for (int i = 0; i < 1000000; ++i) ASSERT_EQ(first[i], i);
    EXPECT_EQ(big.back(), 1.5);

    // Without a block, or with an empty request, the heap serves.
    std::vector<char, ArenaAllocator<char>> none;
    none.assign(10, 'x');
    EXPECT_EQ(none.size(), 10u);
    BlockArena empty;
    empty.reset(0);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.take(8, 8), nullptr);
    EXPECT_EQ(arena.take(0, 8), nullptr);
}

TEST(BlockArena, TakesAlignedPieces)
{
    BlockArena arena;
    arena.reset(4096);
    void* a = arena.take(3, 1);
    // The three bytes before it leave the free space unaligned, so bytes have to be skipped: from
    // a block starting on a 16-byte boundary, b begins at offset 16, not 3.
    void* b = arena.take(16, 16);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0u);
    EXPECT_GE(static_cast<char*>(b), static_cast<char*>(a) + 3);
    EXPECT_EQ(arena.take(arena.size(), 1), nullptr);
}

// A document large enough for the block: every array of every shape holds
// its capacity and reads back what was stored, also after a second
// allocation.
TEST(BlockArena, LargeShapesKeepTheirData)
{
    ErrorLog log("arena_log.txt");
    SceneModel model(log);
    const int kShapes = 3;
    const std::int64_t kTriangles = 200000;
    for (int s = 0; s < kShapes; ++s) {
        SceneShape* shape = model.newShape();
        ASSERT_NE(shape, nullptr);
        shape->addVertexCapacity(kTriangles);
        shape->addNormalCapacity(kTriangles);
        shape->addTexCoordCapacity(kTriangles);
        shape->addTriangleCapacity(kTriangles);
    }
    model.allocateShapes();
    for (int s = 0; s < kShapes; ++s) {
        SceneShape* shape = model.shapeAt(s);
        // Five more than the capacity are offered; the counts checked below stay at kTriangles, so
        // the surplus is dropped.
        for (int i = 0; i < kTriangles + 5; ++i) {
            shape->addVertex(i, s, 1);
            shape->addNormal(s, i, 2);
            shape->addTexCoord(i, -i);
        }
        for (int i = 0; i < 3 * kTriangles + 5; ++i) shape->addCorner(i, i + 1, i + 2, s);
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int s = 0; s < kShapes; ++s) {
            const SceneShape* shape = model.shapeAt(s);
            ASSERT_EQ(shape->vertexCount(), kTriangles);
            ASSERT_EQ(shape->normalCount(), kTriangles);
            ASSERT_EQ(shape->texCoordCount(), kTriangles);
            ASSERT_EQ(shape->cornerCount(), 3 * kTriangles);
            for (int i = 0; i < kTriangles; i += 997) {
                EXPECT_EQ(shape->vertex(i), (std::array<float, 3>{float(i), float(s), 1.0f}));
                EXPECT_EQ(shape->normal(i), (std::array<float, 3>{float(s), float(i), 2.0f}));
                EXPECT_EQ(shape->texCoord(i), (std::array<double, 2>{double(i), double(-i)}));
                // Corner n was stored as (n, n + 1, n + 2, s): for i = 997, corner 2991 has normal
                // 2992.
                EXPECT_EQ(shape->corner(3 * i).normal, 3 * i + 1);
                EXPECT_EQ(shape->corner(3 * i).material, s);
            }
        }
        // Runs after the first round's checks, so the second round shows that allocating again
        // keeps counts and contents.
        model.allocateShapes();
    }
    model.reset();
    EXPECT_EQ(model.shapeCount(), 0);
}
