/*
 * Composes the transform elements of nested nodes and turns matrices between column and row order.
 * push makes a node the innermost one; compose multiplies each new matrix onto its local
 * transform, record collects the element beside it, and pop hands the collected list to the node.
 * compose, record, firstUnsupported and pop all use nodes_.back(), so a push must come first.
 */
#include "collada/TransformStack.h"

namespace collada {

namespace {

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
    return elementMatrix(NodeTransform::Kind::Translate, {x, y, z, 0.0});
}

SceneNode::Matrix rotation(double x, double y, double z, double degrees)
{
    return elementMatrix(NodeTransform::Kind::Rotate, {x, y, z, degrees});
}

SceneNode::Matrix scaling(double x, double y, double z)
{
    return elementMatrix(NodeTransform::Kind::Scale, {x, y, z, 0.0});
}

SceneNode::Matrix fromRowOrder(const double* rowOrder)
{
    SceneNode::Matrix m{};
    // Value 3 of the row order, the x shift, lands at index 12 (r = 0, c = 3).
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
    // The list is handed over only now because a later element may be the first with a name; the
    // unnamed ones recorded before it are then kept too.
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
    // The product is formed in column order, with the new matrix on the right, and transposed only
    // for setMatrix.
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
