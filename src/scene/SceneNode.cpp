#include "scene/SceneNode.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "base/ErrorLog.h"
#include "scene/SceneShape.h"

namespace {

constexpr SceneNode::Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

SceneNode::Matrix multiplyMatrices(const SceneNode::Matrix& a, const SceneNode::Matrix& b)
{
    SceneNode::Matrix m{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
            m[4 * c + r] = sum;
        }
    }
    return m;
}

bool matrixScales(const SceneNode::Matrix& m)
{
    constexpr double kTolerance = 1e-4;
    for (int a = 0; a < 3; ++a) {
        for (int b = a; b < 3; ++b) {
            double dot = 0.0;
            for (int k = 0; k < 3; ++k) dot += m[4 * a + k] * m[4 * b + k];
            if (std::fabs(dot - (a == b ? 1.0 : 0.0)) > kTolerance) return true;
        }
    }
    return false;
}

SceneNode::SceneNode(const std::string& name) : name_(name), local_(kIdentity) {}

SceneNode::~SceneNode()
{
    std::vector<std::unique_ptr<SceneNode>> pending = std::move(children_);
    while (!pending.empty()) {
        std::unique_ptr<SceneNode> node = std::move(pending.back());
        pending.pop_back();
        if (!node) continue;
        for (auto& child : node->children_) pending.push_back(std::move(child));
        node->children_.clear();
    }
}

void SceneNode::addShape(SceneShape* shape, const ShapeInstance* instance)
{
    if (static_cast<int>(shapes_.size()) >= kMaxShapes) {
        if (!shapeLimitReported_) ErrorLog::instance().addError(2, "Max number of child shapes reached", name_);
        shapeLimitReported_ = true;
        return;
    }
    shapes_.push_back({shape, instance});
}

bool SceneNode::addChild(std::unique_ptr<SceneNode>& child)
{
    if (static_cast<int>(children_.size()) >= kMaxChildren) {
        if (!childLimitReported_) ErrorLog::instance().addError(2, "Max number of child nodes reached", name_);
        childLimitReported_ = true;
        return false;
    }
    children_.push_back(std::move(child));
    return true;
}

void SceneNode::setMatrix(const double* rowOrder)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) local_[4 * c + r] = rowOrder[4 * r + c];
    }
}

void SceneNode::resolveInstances(const InstanceTargets& targets)
{
    struct Frame {
        SceneNode* node;
        std::size_t next;
    };
    ErrorLog& log = ErrorLog::instance();
    std::vector<Frame> path{{this, 0}};
    onPath_ = true;
    logFirst_ = log.entryCount();
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.node->children_.size()) {
            frame.node->onPath_ = false;
            frame.node->resolved_ = true;
            frame.node->logEnd_ = log.entryCount();
            path.pop_back();
            continue;
        }
        SceneNode* parent = frame.node;
        SceneNode* child = parent->children_[frame.next++].get();
        if (!child) {
            log.addError(2, "Null node found", parent->name_);
            continue;
        }
        SceneNode* enter = child;
        if (child->instance_) {
            SceneNode* target = targets.find(child->name_);
            if (!target) {
                log.addError(2, "Base node not found", child->name_);
                continue;
            }
            child->target_ = target;
            enter = target;
        }
        if (enter->onPath_) {
            targets.reportCycle(*enter);
            continue;
        }
        if (enter->resolved_) {
            // What walking it again would record; a cycle is recorded once.
            for (int i = enter->logFirst_; i < enter->logEnd_; ++i) {
                const ErrorEntry entry = log.entry(i);
                if (entry.message != kInstanceCycleMessage)
                    log.addError(entry.level, entry.message, entry.name);
            }
            continue;
        }
        enter->onPath_ = true;
        enter->logFirst_ = log.entryCount();
        path.push_back({enter, 0});  // invalidates `frame`
    }
}

void SceneNode::clearResolved()
{
    std::vector<SceneNode*> pending{this};
    while (!pending.empty()) {
        SceneNode* node = pending.back();
        pending.pop_back();
        node->resolved_ = false;
        for (const auto& child : node->children_)
            if (child) pending.push_back(child.get());
    }
}

namespace {

// Walk steps counted down from a number of steps.
struct StepSpend {
    std::int64_t& steps;
    bool node(const SceneNode&, std::size_t) { return take(); }
    bool entry(const SceneNode&, std::size_t, std::size_t) { return take(); }
    bool child() { return take(); }
    bool take() { return SceneNode::takeStep(steps); }
};

// Walk steps paid for in the budget's units, and counted.
struct CostSpend {
    const WalkCost& cost;
    std::int64_t& budget;
    std::int64_t steps = 0;
    bool node(const SceneNode& node, std::size_t depth) { return pay(cost.node(node, depth)); }
    bool entry(const SceneNode& node, std::size_t depth, std::size_t index) { return pay(cost.entry(node, depth, index)); }
    bool child() { return pay(cost.child); }
    bool pay(std::int64_t units)
    {
        if (units > budget) return false;
        budget -= units;
        ++steps;
        return true;
    }
};

}  // namespace

template <typename Spend, typename Enter>
void SceneNode::walk(Spend& spend, const SceneNode** cut, Enter&& enter) const
{
    std::vector<const SceneNode*> path;
    // A node whose entries do not all fit is still entered with those that
    // fit, in order; nothing after it is.
    auto tryEnter = [&](const SceneNode* node) {
        const std::size_t depth = path.size();
        std::size_t entries = 0;
        const bool entered = spend.node(*node, depth);
        if (entered)
            while (entries < node->shapes_.size() && spend.entry(*node, depth, entries)) ++entries;
        const bool whole = entered && entries == node->shapes_.size();
        if (!whole && cut) *cut = node;
        if (entries > 0 || whole) {
            node->onPath_ = true;
            path.push_back(node);
            enter(node, depth, entries);
        }
        return whole;
    };
    auto end = [&] {
        for (const SceneNode* open : path) open->onPath_ = false;
    };

    if (!tryEnter(this)) return end();
    std::vector<std::size_t> next{0};
    while (!path.empty()) {
        const SceneNode* node = path.back();
        if (next.back() == node->children_.size()) {
            node->onPath_ = false;
            path.pop_back();
            next.pop_back();
            continue;
        }
        if (!spend.child()) {
            if (cut) *cut = node;
            return end();
        }
        const SceneNode* child = node->children_[next.back()++].get();
        if (!child) continue;
        const SceneNode* target = child->instance_ ? child->target_ : child;
        if (!target || target->onPath_) continue;
        if (!tryEnter(target)) return end();
        next.push_back(0);
    }
}

void SceneNode::draw(const std::vector<SceneMaterial>& materials, const Matrix& parent, double zoom, double normalScale,
                     bool batched, std::int64_t& steps, bool normalize) const
{
    std::vector<Matrix> transforms;
    std::vector<char> scaled;  // a transform on the path changes lengths
    StepSpend spend{steps};
    walk(spend, nullptr, [&](const SceneNode* node, std::size_t depth, std::size_t entries) {
        transforms.resize(depth + 1);
        scaled.resize(depth + 1);
        transforms[depth] = multiplyMatrices(depth == 0 ? parent : transforms[depth - 1], node->local_);
        scaled[depth] = (depth > 0 && scaled[depth - 1]) || matrixScales(node->local_);
        bool hasShape = false;
        for (std::size_t i = 0; i < entries; ++i) hasShape = hasShape || node->shapes_[i].shape;
        if (!hasShape) return;
        glPushMatrix();
        glMultMatrixd(transforms[depth].data());
        for (std::size_t i = 0; i < entries; ++i) {
            const ShapeEntry& entry = node->shapes_[i];
            if (!entry.shape) continue;
            const ShapeInstance* instance = entry.instance;
            const bool transformed = instance && instance->transformed;
            const bool renormalize =
                !normalize && (scaled[depth] || (transformed && matrixScales(instance->transform)));
            if (transformed) {
                glPushMatrix();
                glMultMatrixd(instance->transform.data());
            }
            if (renormalize) glEnable(GL_NORMALIZE);
            const RunBinding* runMaterials = instance ? &instance->runMaterials : nullptr;
            if (!batched || !entry.shape->drawArrays(materials, zoom, normalScale, runMaterials))
                entry.shape->draw(materials, zoom, normalScale, batched, runMaterials);
            if (renormalize) glDisable(GL_NORMALIZE);
            if (transformed) glPopMatrix();
        }
        glPopMatrix();
    });
}

std::int64_t SceneNode::drawnTriangles(std::int64_t& steps) const
{
    std::int64_t triangles = 0;
    StepSpend spend{steps};
    walk(spend, nullptr, [&](const SceneNode* node, std::size_t, std::size_t entries) {
        for (std::size_t i = 0; i < entries; ++i)
            if (node->shapes_[i].shape) triangles += node->shapes_[i].shape->cornerCount() / 3;
    });
    return triangles;
}

std::int64_t SceneNode::measure(const WalkCost& cost, std::int64_t& budget, const SceneNode** cut) const
{
    CostSpend spend{cost, budget};
    walk(spend, cut, [](const SceneNode*, std::size_t, std::size_t) {});
    return spend.steps;
}

std::size_t SceneNode::entriesWithin(std::int64_t& steps) const
{
    std::size_t entries = 0;
    if (!takeStep(steps)) return entries;
    while (entries < shapes_.size() && takeStep(steps)) ++entries;
    return entries;
}

bool SceneNode::takeStep(std::int64_t& steps)
{
    if (steps < 1) {
        steps = -1;
        return false;
    }
    --steps;
    return true;
}
