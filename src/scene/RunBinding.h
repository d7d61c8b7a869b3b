// What one instance of a shape draws in place of the shape's own materials:
// a material entry for each material slot it binds to another entry than
// the runs of that slot draw with themselves, by the slot's number in the
// shape (SceneShape::Run). It holds one pair for each such slot, however
// many runs the shape has.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

struct RunBinding {
    struct Entry {
        int slot;
        int material;
    };
    std::vector<Entry> entries;  // by slot, each slot once

    bool empty() const { return entries.empty(); }
    // Takes the pairs, each slot at most once, in any order.
    void assign(std::vector<Entry> pairs)
    {
        std::sort(pairs.begin(), pairs.end(), [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
        entries = std::move(pairs);
    }
    // The entry the runs of the slot draw with, or -1: their own.
    int materialOf(int slot) const
    {
        auto at = std::lower_bound(entries.begin(), entries.end(), slot,
                                   [](const Entry& e, int s) { return e.slot < s; });
        return at != entries.end() && at->slot == slot ? at->material : -1;
    }
};
