// The zeroed tables of a model load: fresh zeros at every size, large
// tables on huge-page boundaries, and ordinary vector behaviour otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "base/ParallelWork.h"
#include "base/ZeroedArray.h"
#include "visibility/Octree.h"

namespace {

struct Sized {
    const char* name;
    std::size_t count;
};

}  // namespace

TEST(ZeroedArray, AssignGivesZerosInFreshMemoryAtEverySize)
{
    // Below, at and above the size that is mapped on its own.
    const Sized sizes[] = {{"empty", 0}, {"one", 1}, {"small", 1000}, {"just below", (std::size_t{2} << 20) / 4 - 1},
                           {"at", (std::size_t{2} << 20) / 4}, {"large", (std::size_t{5} << 20) / 4 + 3}};
    for (const Sized& s : sizes) {
        SCOPED_TRACE(s.name);
        ZeroedVector<std::int32_t> table;
        table.assign(s.count + 10, -1);  // earlier contents must not show through
        assignZeroed(table, s.count);
        ASSERT_EQ(table.size(), s.count);
        EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](std::int32_t v) { return v == 0; }));
        if (s.count * sizeof(std::int32_t) >= zeroed::kHugePage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % zeroed::kHugePage, 0u);
        }
        // Written, grown and copied like any vector.
        if (!table.empty()) table.back() = 7;
        table.push_back(9);
        ZeroedVector<std::int32_t> copy = table;
        EXPECT_EQ(copy.size(), s.count + 1);
        EXPECT_EQ(copy.back(), 9);
        if (s.count > 0) {
            EXPECT_EQ(copy[s.count - 1], 7);
        }
    }
}

TEST(ZeroedArray, RecordsWithoutInitialisersStartAsZeros)
{
    ZeroedVector<OctreeTriangle> records;
    assignZeroed(records, 50000);  // 2.8 MB: mapped on its own
    for (const OctreeTriangle& t : records) {
        ASSERT_EQ(t.corner[0], 0);
        ASSERT_EQ(t.position[2][2], 0.0f);
        ASSERT_EQ(t.ordinal, 0);
    }
}

// A record whose constructor writes values of its own: its pages are mapped
// on several threads first (large tables), then every record is constructed.
TEST(ZeroedArray, RecordsWithInitialisersAreConstructedAtEverySize)
{
    struct Initialised {
        std::int32_t index = 5;
        float weight = -1.5f;
    };
    parallel::setParallelPieces(3);
    const Sized sizes[] = {{"small", 1000},
                           {"shared out, from calloc", (std::size_t{1} << 20) / sizeof(Initialised) + 1},
                           {"shared out, mapped", (std::size_t{3} << 20) / sizeof(Initialised) + 7}};
    for (const Sized& s : sizes) {
        SCOPED_TRACE(s.name);
        ZeroedVector<Initialised> records;
        records.resize(10);
        records[0].index = 9;  // earlier contents must not show through
        assignZeroed(records, s.count);
        ASSERT_EQ(records.size(), s.count);
        EXPECT_TRUE(std::all_of(records.begin(), records.end(),
                                [](const Initialised& r) { return r.index == 5 && r.weight == -1.5f; }));
    }
    parallel::setParallelPieces(0);
}
