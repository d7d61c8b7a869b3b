#include "collada/TransformStack.h"

#include <cmath>

namespace collada {

namespace {

// The viewer's one degree-to-radian factor (pi taken as 3.1415).
constexpr double kDegreesToRadians = 0.01745277777777778;

constexpr SceneNode::Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Column order to the row order setMatrix takes.
SceneNode::Matrix toRowOrder(const SceneNode::Matrix& m)
{
    SceneNode::Matrix rows{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) rows[4 * r + c] = m[4 * c + r];
    return rows;
}

}  // namespace

TransformKind transformKind(std::string_view tagName)
{
    if (tagName == "translate") return TransformKind::Translate;
    if (tagName == "rotate") return TransformKind::Rotate;
    if (tagName == "scale") return TransformKind::Scale;
    if (tagName == "matrix") return TransformKind::Matrix;
    if (tagName == "lookat" || tagName == "skew") return TransformKind::Unsupported;
    return TransformKind::None;
}

SceneNode::Matrix translation(double x, double y, double z)
{
    SceneNode::Matrix m = kIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

SceneNode::Matrix rotation(double x, double y, double z, double degrees)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length)) return kIdentity;
    x /= length;
    y /= length;
    z /= length;
    const double angle = degrees * kDegreesToRadians;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    SceneNode::Matrix m = kIdentity;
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

SceneNode::Matrix scaling(double x, double y, double z)
{
    SceneNode::Matrix m = kIdentity;
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

SceneNode::Matrix fromRowOrder(const double* rowOrder)
{
    SceneNode::Matrix m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[4 * c + r] = rowOrder[4 * r + c];
    return m;
}

void TransformStack::push(SceneNode& node)
{
    nodes_.push_back({&node, false, false, false, {}});
}

void TransformStack::pop()
{
    Entry& entry = nodes_.back();
    if (entry.named)
        for (const NodeTransform& element : entry.elements) entry.node->addTransformElement(element);
    nodes_.pop_back();
}

void TransformStack::record(NodeTransform element)
{
    Entry& entry = nodes_.back();
    entry.named = entry.named || !element.name.empty();
    entry.elements.push_back(std::move(element));
}

void TransformStack::compose(const SceneNode::Matrix& columnOrder)
{
    Entry& entry = nodes_.back();
    const SceneNode::Matrix m =
        entry.transformed ? multiplyMatrices(entry.node->localTransform(), columnOrder) : columnOrder;
    entry.node->setMatrix(toRowOrder(m).data());
    entry.transformed = true;
}

bool TransformStack::firstUnsupported()
{
    Entry& entry = nodes_.back();
    if (entry.unsupportedReported) return false;
    entry.unsupportedReported = true;
    return true;
}

}  // namespace collada
