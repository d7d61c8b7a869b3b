#include "collada/Controllers.h"

#include "collada/References.h"
#include "collada/TransformStack.h"

namespace collada {

void Controllers::reset()
{
    controllers_.clear();
    current_.clear();
    open_ = false;
}

void Controllers::begin(const std::string& id)
{
    current_ = id;
    open_ = controllers_.emplace(id, Controller{}).second;  // the first of an id holds
}

void Controllers::source(const std::string& reference)
{
    if (!open_) return;
    Controller& controller = controllers_[current_];
    if (controller.source.empty()) controller.source = std::string(referenceId(reference));
}

void Controllers::bindShapeMatrix(const std::array<double, 16>& rowOrder)
{
    if (!open_) return;
    Controller& controller = controllers_[current_];
    controller.hasMatrix = true;
    controller.bindShape = fromRowOrder(rowOrder.data());
}

void Controllers::end()
{
    open_ = false;
}

Controllers::Resolved Controllers::resolve(const std::string& url) const
{
    // A skin's bind shape matrix takes the geometry of its source into the
    // skin's space; a skin over a morph over a geometry applies the morph's
    // (none) first, so matrices met further down the chain apply first.
    Resolved resolved;
    SceneNode::Matrix transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::string id(referenceId(url));
    for (int depth = 0; depth < kMaxChain; ++depth) {
        auto found = controllers_.find(id);
        if (found == controllers_.end()) {
            if (depth == 0) return resolved;  // not a controller at all
            resolved.geometryId = id;
            resolved.transform = transform;
            return resolved;
        }
        const Controller& controller = found->second;
        if (controller.hasMatrix) {
            transform = multiplyMatrices(transform, controller.bindShape);
            resolved.transformed = true;
        }
        id = controller.source;
    }
    return Resolved{};  // a chain too long, or a cycle
}

}  // namespace collada
