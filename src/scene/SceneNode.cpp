/*
 * Builds the local matrices of scene nodes, holds each node's shapes and owned children, and binds
 * instance placeholders to the nodes they stand for. Matrices are column-order arrays of 16:
 * elementMatrix makes one from an element's values, and recomposeTransform multiplies the stored
 * ones into the local transform. resolveInstances walks children and targets with an explicit
 * stack, leaving marks and log ranges on the nodes that a later visit reads. clearResolved has to
 * run before a subtree is to be bound afresh.
 */
#include "scene/SceneNode.h"

#include <algorithm>
#include <cmath>

#include "base/ErrorLog.h"
#include "scene/SceneShape.h"

namespace {

constexpr SceneNode::Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The viewer's one degree-to-radian factor (pi taken as 3.1415).
constexpr double kDegreesToRadians = 0.01745277777777778;

SceneNode::Matrix rotationMatrix(double x, double y, double z, double degrees)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negated test so that a NaN length also gives the identity; an infinite one is
    // caught by isfinite.
    if (!(length > 0.0) || !std::isfinite(length)) return kIdentity;
    x /= length;
    y /= length;
    z /= length;
    const double angle = degrees * kDegreesToRadians;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    SceneNode::Matrix m = kIdentity;
    // Axis (0, 0, 2) with 90 degrees becomes z = 1, c near 0, s near 1: m[1] is about 1 and m[4]
    // about -1, so +x turns to +y.
    m[0] = t * x * x + c;
    m[1] = t * x * y + s * z;
    m[2] = t * x * z - s * y;
    m[4] = t * x * y - s * z;
    m[5] = t * y * y + c;
    m[6] = t * y * z + s * x;
    m[8] = t * x * z + s * y;
    m[9] = t * y * z - s * x;
    m[10] = t * z * z + c;
    return m;
}

// The rotation of the quaternion x y z w, made unit length first; the
// identity for a zero or unreadable one.
SceneNode::Matrix quaternionMatrix(double x, double y, double z, double w)
{
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(length > 0.0) || !std::isfinite(length)) return kIdentity;
    x /= length;
    y /= length;
    z /= length;
    w /= length;
    SceneNode::Matrix m = kIdentity;
    // For 0 0 1 1, z and w become 0.7071, giving m[0] = 0 and m[1] = 1: a quarter turn about z.
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + z * w);
    m[2] = 2 * (x * z - y * w);
    m[4] = 2 * (x * y - z * w);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z + x * w);
    m[8] = 2 * (x * z + y * w);
    m[9] = 2 * (y * z - x * w);
    m[10] = 1 - 2 * (x * x + y * y);
    return m;
}

}  // namespace

SceneNode::Matrix elementMatrix(NodeTransform::Kind kind, const std::array<double, 4>& values)
{
    SceneNode::Matrix m = kIdentity;
    switch (kind) {
    case NodeTransform::Kind::Translate:
        m[12] = values[0];
        m[13] = values[1];
        m[14] = values[2];
        break;
    case NodeTransform::Kind::Scale:
        m[0] = values[0];
        m[5] = values[1];
        m[10] = values[2];
        break;
    case NodeTransform::Kind::Rotate: return rotationMatrix(values[0], values[1], values[2], values[3]);
    case NodeTransform::Kind::Quaternion: return quaternionMatrix(values[0], values[1], values[2], values[3]);
    case NodeTransform::Kind::Matrix: break;
    }
    return m;
}

SceneNode::Matrix multiplyMatrices(const SceneNode::Matrix& a, const SceneNode::Matrix& b)
{
    SceneNode::Matrix m{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            // Row r of a times column c of b, so b acts on a point first: a translation by 5 times
            // a scale by 2 takes x = 1 to 7.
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
        // Compares the columns pairwise, each with itself (1 expected) and with the later ones (0
        // expected), so shear counts as well as scale. A column of length 1.01 gives 1.0201 and is
        // reported.
        for (int b = a; b < 3; ++b) {
            double dot = 0.0;
            for (int k = 0; k < 3; ++k) dot += m[4 * a + k] * m[4 * b + k];
            if (std::fabs(dot - (a == b ? 1.0 : 0.0)) > kTolerance) return true;
        }
    }
    return false;
}

bool matrixMirrors(const SceneNode::Matrix& m)
{
    // Negating one axis gives -1; negating two gives +1, which is a plain half turn and no mirror.
    const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                       m[8] * (m[1] * m[6] - m[5] * m[2]);
    return det < 0.0;
}

SceneNode::SceneNode(const std::string& name, ErrorLog& log) : name_(name), log_(&log), local_(kIdentity) {}

SceneNode::~SceneNode()
{
    std::vector<std::unique_ptr<SceneNode>> pending = std::move(children_);
    while (!pending.empty()) {
        std::unique_ptr<SceneNode> node = std::move(pending.back());
        pending.pop_back();
        if (!node) continue;
        // The children move to the list before `node` is freed at the end of this pass, so its own
        // destructor finds none and never nests deeper.
        for (auto& child : node->children_) pending.push_back(std::move(child));
        node->children_.clear();
    }
}

void SceneNode::addShape(SceneShape* shape, const ShapeInstance* instance)
{
    if (static_cast<int>(shapes_.size()) >= kMaxShapes) {
        if (!shapeLimitReported_) log_->addError(2, "Max number of child shapes reached", name_);
        shapeLimitReported_ = true;
        return;
    }
    shapes_.push_back({shape, instance});
}

bool SceneNode::addChild(std::unique_ptr<SceneNode>& child)
{
    if (static_cast<int>(children_.size()) >= kMaxChildren) {
        if (!childLimitReported_) log_->addError(2, "Max number of child nodes reached", name_);
        childLimitReported_ = true;
        return false;
    }
    children_.push_back(std::move(child));
    return true;
}

void SceneNode::setMatrix(const double* rowOrder)
{
    for (int r = 0; r < 4; ++r) {
        // Transposes: rowOrder[3], the x translation, lands in local_[12]. The elements are left
        // as they were, so a later recomposeTransform replaces this matrix if there are any.
        for (int c = 0; c < 4; ++c) local_[4 * c + r] = rowOrder[4 * r + c];
    }
}

NodeAttachments& SceneNode::attachments()
{
    // Merely calling this creates the record, after which attachmentsIfAny is no longer null.
    if (!attachments_) attachments_ = std::make_unique<NodeAttachments>();
    return *attachments_;
}

void SceneNode::resolveInstances(const InstanceTargets& targets)
{
    struct Frame {
        SceneNode* node;
        std::size_t next;
    };
    ErrorLog& log = *log_;
    std::vector<Frame> path{{this, 0}};
    onPath_ = true;
    logFirst_ = log.entryCount();
    while (!path.empty()) {
        Frame& frame = path.back();
        // All children are done: the node leaves the path, and its log range closes, including
        // whatever was recorded below it.
        if (frame.next == frame.node->children_.size()) {
            frame.node->onPath_ = false;
            frame.node->resolved_ = true;
            frame.node->logEnd_ = log.entryCount();
            path.pop_back();
            continue;
        }
        SceneNode* parent = frame.node;
        // The index advances before any `continue`, so a null, unbound or cyclic child is passed
        // once.
        SceneNode* child = parent->children_[frame.next++].get();
        if (!child) {
            log.addError(2, "Null node found", parent->name_);
            continue;
        }
        SceneNode* enter = child;
        if (child->instance_) {
            SceneNode* target = targets.find ? targets.find(child->name_) : child->target_;
            if (!target) {
                log.addError(2, "Base node not found", child->name_);
                continue;
            }
            child->target_ = target;
            // The walk goes on in the target; the placeholder's own children are not visited.
            enter = target;
        }
        // If A holds a placeholder for B and B one for A, the path is A, B when A comes up again,
        // and the cycle is reported at A. Tested before resolved_, because a root bound a second
        // time carries both marks.
        if (enter->onPath_) {
            targets.reportCycle(*enter);
            continue;
        }
        if (enter->resolved_) {
            // What walking it again would record; a cycle is recorded once.
            for (int i = enter->logFirst_; i < enter->logEnd_; ++i) {
                // A copy, since addError appends to the log being read. logEnd_ was fixed earlier,
                // so the repeated entries don't extend the loop.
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
        // Follows owned children only, not instance targets; nodes owned elsewhere keep their
        // marks.
        for (const auto& child : node->children_)
            if (child) pending.push_back(child.get());
    }
}

void SceneNode::recomposeTransform()
{
    if (elements_.empty()) return;
    // Reads each element's stored `matrix`, not its `values`. A single element is copied without
    // any arithmetic.
    Matrix m = elements_.front().matrix;
    for (std::size_t i = 1; i < elements_.size(); ++i) m = multiplyMatrices(m, elements_[i].matrix);
    local_ = m;
}
