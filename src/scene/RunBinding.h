// What one instance of a shape draws in place of the shape's own materials:
// a material entry for each run symbol it binds to another entry than the
// runs of that symbol name themselves, by the symbol's number in the shape
// (SceneShape::symbolOf). It holds one pair for each such symbol, however
// many runs the shape has.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

struct RunBinding {
    struct Entry {
        int symbol;
        int material;
    };
    std::vector<Entry> entries;  // by symbol, each symbol once

    bool empty() const { return entries.empty(); }
    // Takes the pairs, each symbol at most once, in any order.
    void assign(std::vector<Entry> pairs)
    {
        std::sort(pairs.begin(), pairs.end(), [](const Entry& a, const Entry& b) { return a.symbol < b.symbol; });
        entries = std::move(pairs);
    }
    // The entry the runs of the symbol draw with, or -1: their own.
    int materialOf(int symbol) const
    {
        auto at = std::lower_bound(entries.begin(), entries.end(), symbol,
                                   [](const Entry& e, int s) { return e.symbol < s; });
        return at != entries.end() && at->symbol == symbol ? at->material : -1;
    }
};
