// The nodes of a node element being read, innermost last, each with the
// transform elements met so far composed into its local transform in
// document order (each new element multiplied on the right, as COLLADA
// defines: the last element applies first to the node's geometry).
#pragma once

#include <string_view>
#include <vector>

#include "scene/SceneNode.h"

namespace collada {

enum class TransformKind { None, Translate, Rotate, Scale, Matrix, Unsupported };

// "translate", "rotate", "scale", "matrix"; "lookat" and "skew" are
// Unsupported; any other name None.
TransformKind transformKind(std::string_view tagName);

// Column-order matrices of the transform elements.
SceneNode::Matrix translation(double x, double y, double z);
// Rotation by `degrees` about the axis (x, y, z), counter-clockwise looking
// down the axis; the identity for a zero axis.
SceneNode::Matrix rotation(double x, double y, double z, double degrees);
SceneNode::Matrix scaling(double x, double y, double z);
// The 16 values of a "matrix" element (row order) in column order.
SceneNode::Matrix fromRowOrder(const double* rowOrder);

class TransformStack {
public:
    void push(SceneNode& node);
    void pop();
    bool empty() const { return nodes_.empty(); }
    SceneNode& top() const { return *nodes_.back().node; }

    // Composes the transform into the innermost node. The first transform of
    // a node is taken as it is (bit for bit, as a lone matrix always was);
    // later ones multiply the node's transform on the right.
    void compose(const SceneNode::Matrix& columnOrder);
    // The element just composed, for the node's list of elements: a node
    // keeps the list when one of its elements has a "sid" (which an
    // animation addresses), and only the matrix otherwise.
    void record(NodeTransform element);
    // True the first time for the innermost node: a transform it cannot
    // compose is then reported once.
    bool firstUnsupported();

private:
    struct Entry {
        SceneNode* node;
        bool transformed;
        bool unsupportedReported;
        bool named;  // some element recorded has a sid
        std::vector<NodeTransform> elements;
    };
    std::vector<Entry> nodes_;
};

}  // namespace collada
