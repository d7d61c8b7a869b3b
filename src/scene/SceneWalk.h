// The one walk of a scene's node trees: drawing, the census of drawn
// triangles, the bounds and framing and the work budget's measure at load
// all visit the same nodes and shape entries in the same order, with the
// same transforms, and stop at the same place.
//
// The rules: a node is entered with its transform applied after its
// parent's; every step is spent before it is taken (entering a node, each
// of its shape entries, with a shape or without, and looking at each child,
// missing, unbound, already on the path or entered); an instance
// placeholder is walked as its target; a node already on the path is not
// entered again; a node whose entries do not all fit is entered with those
// that do, and nothing after it is walked (the cut).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/SceneNode.h"

// One shape entry where the walk places it.
struct PlacedEntry {
    const SceneNode* node = nullptr;
    std::size_t index = 0;                  // of the entry in its node
    const SceneShape* shape = nullptr;      // null for an empty entry
    const ShapeInstance* instance = nullptr;  // null when drawn as the shape says
    const SceneNode::Matrix* world = nullptr;  // the node's transform under the walk's parent
    bool scaled = false;  // some node transform on the path changes lengths

    // The material bindings of this instance, or null for the shape's own.
    const RunBinding* runMaterials() const { return instance ? &instance->runMaterials : nullptr; }
    // The material entry run r of the shape draws with here, or -1 for a
    // run without corners or beyond the shape's runs.
    int runMaterial(std::size_t run) const;
};

// A node the walk enters: where it is, and its entries.
struct Placement {
    const SceneNode* node = nullptr;
    std::size_t depth = 0;  // 0 for the walk's top
    const SceneNode::Matrix* world = nullptr;
    bool scaled = false;

    PlacedEntry entry(std::size_t index) const;
};

// What a visitor of the walk may do; each member is a no-op here and a
// visitor defines those it needs.
struct SceneVisitor {
    // Before a node is entered: the steps its whole subtree took when the
    // visitor already has what it gathers from it (see leave), or -1 to walk
    // it. When that many steps remain they are taken at once and reuse() is
    // called instead of walking the subtree.
    std::int64_t known(const SceneNode&) const { return -1; }
    void reuse(const SceneNode&, std::size_t /*depth*/) {}
    // A node entered with its first `entries` shape entries (all of them
    // unless it is where the walk is cut).
    void enter(const Placement&, std::size_t /*entries*/) {}
    // A node left, innermost first: `whole` when its subtree was walked to
    // its end; `steps` the steps that took when walking it again from
    // anywhere would take as many (no node was skipped for being on the
    // path), else -1.
    void leave(const SceneNode&, std::size_t /*depth*/, bool /*whole*/, std::int64_t /*steps*/) {}
};

// Steps counted down from a number of steps; at the first that is not left,
// `steps` becomes -1.
struct StepSpend {
    std::int64_t& steps;
    std::int64_t taken = 0;

    bool node(const Placement&) { return take(); }
    bool entry(const PlacedEntry&) { return take(); }
    bool child() { return take(); }
    bool many(std::int64_t n)
    {
        if (n > steps) return false;
        steps -= n;
        taken += n;
        return true;
    }
    bool take()
    {
        if (steps < 1) {
            steps = -1;
            return false;
        }
        --steps;
        ++taken;
        return true;
    }
};

// Steps paid for in the work budget's units (see SceneModel): a step whose
// cost does not fit is not taken, and nothing is spent for it.
template <typename Cost>
struct CostSpend {
    Cost& cost;
    std::int64_t& budget;
    std::int64_t taken = 0;

    bool node(const Placement& place) { return pay(cost.node(place)); }
    bool entry(const PlacedEntry& entry) { return pay(cost.entry(entry)); }
    bool child() { return pay(cost.child()); }
    bool many(std::int64_t) { return false; }  // every step is priced alone
    bool pay(std::int64_t units)
    {
        if (units > budget) return false;
        budget -= units;
        ++taken;
        return true;
    }
};

class SceneWalk {
public:
    // Walks the expanded subtree of `top` under `parent`, spending every
    // step from `spend`. False when the walk was cut (`cut`, when given,
    // then receives the node where it ended).
    template <typename Spend, typename Visitor>
    static bool run(const SceneNode& top, const SceneNode::Matrix& parent, Spend& spend, Visitor& visitor,
                    const SceneNode** cut = nullptr)
    {
        Walker<Spend, Visitor> walker(parent, spend, visitor, cut);
        return walker.run(top);
    }

private:
    template <typename Spend, typename Visitor>
    struct Walker {
        struct Frame {
            const SceneNode* node;
            int next;
            std::int64_t takenAtEntry;
            bool pathDependent;  // a node of the subtree was skipped for being on the path
        };
        const SceneNode::Matrix& parent;
        Spend& spend;
        Visitor& visitor;
        const SceneNode** cut;
        std::vector<Frame> path;
        std::vector<SceneNode::Matrix> worlds;  // by depth on the path
        std::vector<char> scaled;

        Walker(const SceneNode::Matrix& p, Spend& s, Visitor& v, const SceneNode** c)
            : parent(p), spend(s), visitor(v), cut(c)
        {
        }
        bool run(const SceneNode& top);
        // True when the node was walked or reused whole; a node entered
        // with some of its entries stays on the path.
        bool tryEnter(const SceneNode* node);
        void leave(bool whole);
        // Leaves every node on the path, cut; false.
        bool end();
    };
};

// --- The walk ---

inline PlacedEntry Placement::entry(std::size_t index) const
{
    const int i = static_cast<int>(index);
    PlacedEntry placed;
    placed.node = node;
    placed.index = index;
    placed.shape = node->shapeAt(i);
    placed.instance = node->shapeInstanceAt(i);
    placed.world = world;
    placed.scaled = scaled;
    return placed;
}

template <typename Spend, typename Visitor>
bool SceneWalk::Walker<Spend, Visitor>::tryEnter(const SceneNode* node)
{
    const std::size_t depth = path.size();
    const std::int64_t known = visitor.known(*node);
    if (known >= 0 && spend.many(known)) {
        visitor.reuse(*node, depth);
        return true;
    }
    worlds.resize(depth + 1);
    scaled.resize(depth + 1);
    worlds[depth] = multiplyMatrices(depth == 0 ? parent : worlds[depth - 1], node->localTransform());
    scaled[depth] = (depth > 0 && scaled[depth - 1]) || matrixScales(node->localTransform());
    const Placement place{node, depth, &worlds[depth], scaled[depth] != 0};
    const std::int64_t before = spend.taken;
    const std::size_t count = static_cast<std::size_t>(node->shapeCount());
    std::size_t entries = 0;
    const bool entered = spend.node(place);
    if (entered)
        while (entries < count && spend.entry(place.entry(entries))) ++entries;
    const bool whole = entered && entries == count;
    if (!whole && cut) *cut = node;
    if (entries > 0 || whole) {
        node->onPath_ = true;
        path.push_back({node, 0, before, false});
        visitor.enter(place, entries);
    }
    return whole;
}

template <typename Spend, typename Visitor>
void SceneWalk::Walker<Spend, Visitor>::leave(bool whole)
{
    const Frame frame = path.back();
    path.pop_back();
    frame.node->onPath_ = false;
    if (frame.pathDependent && !path.empty()) path.back().pathDependent = true;
    const std::int64_t steps = whole && !frame.pathDependent ? spend.taken - frame.takenAtEntry : -1;
    visitor.leave(*frame.node, path.size(), whole, steps);
}

template <typename Spend, typename Visitor>
bool SceneWalk::Walker<Spend, Visitor>::end()
{
    while (!path.empty()) leave(false);
    return false;
}

template <typename Spend, typename Visitor>
bool SceneWalk::Walker<Spend, Visitor>::run(const SceneNode& top)
{
    if (!tryEnter(&top)) return end();
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.node->childCount()) {
            leave(true);
            continue;
        }
        if (!spend.child()) {
            if (cut) *cut = frame.node;
            return end();
        }
        const SceneNode* child = frame.node->childAt(frame.next++);
        if (!child) continue;
        const SceneNode* target = child->isInstance() ? child->instanceTarget() : child;
        if (!target) continue;
        if (target->onPath_) {
            frame.pathDependent = true;
            continue;
        }
        if (!tryEnter(target)) return end();  // `frame` may be gone: the path grew
    }
    return true;
}
