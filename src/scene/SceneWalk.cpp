/*
 * Resolves a placed run's material: the instance's binding for the run's slot wins, otherwise the
 * run's first corner supplies it.
 */
#include "scene/SceneWalk.h"

#include "scene/SceneShape.h"

int PlacedEntry::runMaterial(std::size_t run) const
{
    if (!shape || run >= shape->runs().size()) return -1;
    const SceneShape::Run& r = shape->runs()[run];
    if (const RunBinding* binding = runMaterials()) {
        const int bound = binding->materialOf(r.symbolNumber);
        if (bound >= 0) return bound;
    }
    // The last run ends at the corner count; with runs starting at 0, 6 and 6, run 1 is empty and
    // gives -1.
    const std::size_t end = run + 1 < shape->runs().size() ? shape->runs()[run + 1].firstCorner
                                                            : static_cast<std::size_t>(shape->cornerCount());
    return r.firstCorner < end ? shape->corner(static_cast<int>(r.firstCorner)).material : -1;
}
