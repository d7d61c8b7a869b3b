#include "scene/SceneNode.h"

#include <GL/gl.h>

#include "core/ErrorLog.h"
#include "scene/SceneModel.h"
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

void SceneNode::addShape(SceneShape* shape)
{
    if (static_cast<int>(shapes_.size()) >= kMaxShapes) {
        if (!shapeLimitReported_) ErrorLog::instance().addError(2, "Max number of child shapes reached", name_);
        shapeLimitReported_ = true;
        return;
    }
    shapes_.push_back(shape);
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

void SceneNode::resolveInstances(SceneModel& model)
{
    struct Frame {
        SceneNode* node;
        std::size_t next;
    };
    std::vector<Frame> path{{this, 0}};
    onPath_ = true;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.node->children_.size()) {
            frame.node->onPath_ = false;
            path.pop_back();
            continue;
        }
        SceneNode* parent = frame.node;
        SceneNode* child = parent->children_[frame.next++].get();
        if (!child) {
            ErrorLog::instance().addError(2, "Null node found", parent->name_);
            continue;
        }
        SceneNode* enter = child;
        if (child->instance_) {
            SceneNode* target = model.findLibraryNode(child->name_);
            if (!target) {
                ErrorLog::instance().addError(2, "Base node not found", child->name_);
                continue;
            }
            child->target_ = target;
            enter = target;
        }
        if (enter->onPath_) {
            model.reportInstanceCycle(*enter);
            continue;
        }
        enter->onPath_ = true;
        path.push_back({enter, 0});  // invalidates `frame`
    }
}

void SceneNode::draw(const SceneModel& model, const Matrix& parent, double zoom, double normalScale,
                     bool batched) const
{
    struct Frame {
        const SceneNode* node;
        std::size_t next;
        Matrix transform;
    };
    std::vector<Frame> path;

    auto enter = [&](const SceneNode* node, const Matrix& parentTransform) {
        node->onPath_ = true;
        path.push_back({node, 0, multiplyMatrices(parentTransform, node->local_)});
        bool hasShape = false;
        for (const SceneShape* shape : node->shapes_) hasShape = hasShape || shape;
        if (!hasShape) return;
        glPushMatrix();
        glMultMatrixd(path.back().transform.data());
        for (const SceneShape* shape : node->shapes_) {
            if (shape) shape->draw(model, zoom, normalScale, batched);
        }
        glPopMatrix();
    };

    enter(this, parent);
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.node->children_.size()) {
            frame.node->onPath_ = false;
            path.pop_back();
            continue;
        }
        const SceneNode* child = frame.node->children_[frame.next++].get();
        if (!child) continue;
        const SceneNode* target = child->instance_ ? child->target_ : child;
        if (!target || target->onPath_) continue;
        const Matrix transform = frame.transform;  // `frame` dies with the push
        enter(target, transform);
    }
}
