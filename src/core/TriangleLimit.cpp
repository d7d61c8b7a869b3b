/*
 * Parses the triangle limit and passes it to the OBJ reader and the COLLADA number table, so that
 * both grow together.
 */
#include "core/TriangleLimit.h"

#include <algorithm>
#include <cstdint>

#include "collada/NumberTable.h"
#include "obj/ObjReader.h"

bool parseTriangleLimit(const std::string& text, unsigned& limit)
{
    // Ten digits cannot overflow the 64-bit value, so the range check below sees the true number.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > kObjHighestTriangleLimit) return false;
    limit = static_cast<unsigned>(value);
    return true;
}

void applyTriangleLimit(unsigned limit)
{
    setObjTriangleLimit(limit);
    // A limit of 1,000,000 gives 12,000,000 slots; above 178,956,970 the product is capped at
    // INT32_MAX.
    const std::int64_t room = objTriangleLimit() <= kDefaultTriangleLimit
                                  ? collada::NumberTable::kSlots
                                  : std::min<std::int64_t>(12 * static_cast<std::int64_t>(objTriangleLimit()), INT32_MAX);
    collada::NumberTable::setSlots(static_cast<int>(room));
}

unsigned triangleLimit() { return objTriangleLimit(); }
