/*
 * Searches a kind's entries linearly, newest first, so a key added twice yields its later list.
 */
#include "render/ShapeListCache.h"

unsigned ShapeListCache::find(Kind kind, const double* keys, int keyCount) const
{
    const std::vector<Entry>& list = lists_[kind];
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (static_cast<int>(it->keys.size()) != keyCount) continue;
        bool same = true;
        // Exact comparison: a key computed as 0.1 + 0.2 misses an entry stored under 0.3.
        for (int i = 0; i < keyCount && same; ++i) same = it->keys[i] == keys[i];
        if (same) return it->list;
    }
    return 0;
}

void ShapeListCache::add(Kind kind, unsigned list, const double* keys, int keyCount)
{
    // The keys are copied, so the caller's array need not outlive the call.
    lists_[kind].push_back(Entry{list, std::vector<double>(keys, keys + keyCount)});
}
