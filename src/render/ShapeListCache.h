// A cache of GL display lists for shapes drawn every frame, keyed by kind and
// the values that define the shape (a sphere by its radius). The renderer
// keeps one for the lists of its context.
#pragma once

#include <array>
#include <vector>

class ShapeListCache {
public:
    enum Kind { SolidSphere = 0, KindCount };

    // The display list of the first entry of the kind with exactly these key
    // values, or 0.
    unsigned find(Kind kind, const double* keys, int keyCount) const;
    // A new entry goes to the front of its kind's list.
    void add(Kind kind, unsigned list, const double* keys, int keyCount);

private:
    struct Entry {
        unsigned list;
        std::vector<double> keys;
    };
    // Front of each list is its last element.
    std::array<std::vector<Entry>, KindCount> lists_;
};
