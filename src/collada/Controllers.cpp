#include "collada/Controllers.h"

#include "collada/References.h"
#include "collada/TransformStack.h"

namespace collada {

const char* Controllers::message(Problem problem)
{
    switch (problem) {
    case Problem::None: break;
    case Problem::NotFound: return "Controller not found";
    case Problem::Circular: return "Controller chain is circular";
    case Problem::TooLong: return "Controller chain longer than 16";
    case Problem::SourceNotFound: return "Controller source not found";
    }
    return "";
}

void Controllers::reset()
{
    controllers_.clear();
    reported_.clear();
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

Controllers::Resolved Controllers::resolve(const std::string& url,
                                           const std::function<bool(const std::string&)>& isGeometry) const
{
    // A skin's bind shape matrix takes the geometry of its source into the
    // skin's space; a skin over a morph over a geometry applies the morph's
    // (none) first, so matrices met further down the chain apply first.
    Resolved resolved;
    resolved.controllerId = std::string(referenceId(url));
    SceneNode::Matrix transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool transformed = false;
    std::set<std::string> passed;
    std::string id = resolved.controllerId;
    for (int depth = 0;; ++depth) {
        auto found = controllers_.find(id);
        if (found == controllers_.end()) {
            if (depth == 0) {
                resolved.problem = Problem::NotFound;
            } else if (!isGeometry(id)) {
                resolved.problem = Problem::SourceNotFound;
            } else {
                resolved.geometryId = id;
                resolved.transformed = transformed;
                resolved.transform = transform;
            }
            return resolved;
        }
        if (!passed.insert(id).second) {
            resolved.problem = Problem::Circular;
            return resolved;
        }
        if (depth == kMaxChain) {
            resolved.problem = Problem::TooLong;
            return resolved;
        }
        const Controller& controller = found->second;
        if (controller.hasMatrix) {
            transform = multiplyMatrices(transform, controller.bindShape);
            transformed = true;
        }
        id = controller.source;
    }
}

bool Controllers::firstReport(const std::string& controllerId)
{
    return reported_.insert(controllerId).second;
}

}  // namespace collada
