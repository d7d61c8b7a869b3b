// A node of a scene: a local transform (with the elements it is made of when
// an animation may address them), references to shapes of the model, owned
// child nodes and what is attached to it (cameras, lights). An instance
// placeholder stands for another node of the model (its instance target,
// named by the placeholder's name), drawn in its place.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/RunBinding.h"
#include "scene/SceneMaterial.h"
#include "scene/SceneParts.h"

class ErrorLog;
class SceneNode;
class SceneShape;
class SceneWalk;

// What binding instance placeholders asks of the model that holds the
// nodes: the node a placeholder's name stands for (null when none; without
// `find`, the target the placeholder was given), and recording a cycle
// found at a node.
struct InstanceTargets {
    std::function<SceneNode*(const std::string& name)> find;
    std::function<void(const SceneNode& node)> reportCycle;
};

// What one instance of a shape draws differently from the shape's own
// bindings: the material entries of the material slots it binds otherwise,
// a transform applied before the node's (a skin's bind shape matrix) and
// the skin and morph that deform it. A deformed instance's entry names the
// shape its deformers write (`deformed`, a copy of the shape they read, both
// owned by the model); posed, that shape holds the vertices in the frame
// the entry draws in (under the instance's transform), and `deformMirrors`
// tells that the posing mirrored them.
struct ShapeInstance {
    RunBinding runMaterials;
    bool transformed = false;
    std::array<double, 16> transform{};  // OpenGL column order
    const SceneSkin* skin = nullptr;
    const SceneMorph* morph = nullptr;
    SceneShape* deformed = nullptr;
    bool deformMirrors = false;
};

class SceneNode {
public:
    static constexpr int kMaxShapes = 2000;
    static constexpr int kMaxChildren = 2000;
    using Matrix = std::array<double, 16>;  // OpenGL column order

    // Refusals beyond the node's limits are recorded in `log`, which must
    // outlive the node.
    SceneNode(const std::string& name, ErrorLog& log);
    // Frees the subtree without recursion, so any depth of nesting is safe.
    virtual ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    const std::string& name() const { return name_; }
    // The node's scoped id, by which skins name their joints; may be empty.
    void setSid(const std::string& sid) { sid_ = sid; }
    const std::string& sid() const { return sid_; }

    // A null shape is an empty entry that draws nothing. With 2000 entries
    // the shape is refused; the first refusal records one log entry.
    void addShape(SceneShape* shape, const ShapeInstance* instance = nullptr);
    // Takes the child (null is kept as an empty entry). With 2000 children
    // the child is refused and stays with the caller; the first refusal
    // records one log entry. True when taken.
    bool addChild(std::unique_ptr<SceneNode>& child);
    int shapeCount() const { return static_cast<int>(shapes_.size()); }
    SceneShape* shapeAt(int i) const { return shapes_.at(i).shape; }
    // How entry i is drawn beyond its shape, or null when as the shape says.
    const ShapeInstance* shapeInstanceAt(int i) const { return shapes_.at(i).instance; }
    // Entry i is drawn as its shape says from now on; its record is no
    // longer pointed at from here.
    void clearShapeInstance(int i) { shapes_.at(i).instance = nullptr; }
    int childCount() const { return static_cast<int>(children_.size()); }
    SceneNode* childAt(int i) const { return children_.at(i).get(); }

    // 16 values in row order (value 4r + c is row r, column c).
    void setMatrix(const double* rowOrder);
    const Matrix& localTransform() const { return local_; }
    // The elements the local transform is made of, in order; empty when the
    // reader kept none (the matrix alone says it).
    void addTransformElement(const NodeTransform& element) { elements_.push_back(element); }
    const std::vector<NodeTransform>& transformElements() const { return elements_; }
    // Element i to be changed; recomposeTransform() then makes the local
    // transform follow.
    NodeTransform& transformElementAt(int i) { return elements_.at(static_cast<std::size_t>(i)); }
    // The local transform made again from the elements, each element's
    // matrix from its values (a matrix element's from its matrix), the
    // first taken as it is and each later one multiplied on the right. A
    // node without elements keeps its transform.
    void recomposeTransform();
    // Cameras and lights; null until something is attached.
    NodeAttachments& attachments();
    const NodeAttachments* attachmentsIfAny() const { return attachments_.get(); }

    void setInstance(bool flag) { instance_ = flag; }
    bool isInstance() const { return instance_; }
    void setInstanceTarget(SceneNode* node) { target_ = node; }
    SceneNode* instanceTarget() const { return target_; }

    // Binds the placeholders of the subtree to library nodes of the model and
    // follows them. A library node is bound once per load: reached again, it
    // is not walked again, and the log entries its binding recorded are
    // recorded again instead, as a walk would. A library node already on the
    // path being bound is not entered again: the model records the cycle
    // once for that node.
    void resolveInstances(const InstanceTargets& targets);
    // The entry a cycle records (the model's reportCycle writes it).
    static constexpr const char* kInstanceCycleMessage = "Instance cycle found";
    // Forgets the bindings made by resolveInstances in the owned subtree, so
    // that it is walked again by the next one.
    void clearResolved();

private:
    friend class SceneWalk;  // marks the nodes on the path it walks

    std::string name_;
    std::string sid_;
    ErrorLog* log_;
    struct ShapeEntry {
        SceneShape* shape;
        const ShapeInstance* instance;
    };
    std::vector<ShapeEntry> shapes_;
    std::vector<std::unique_ptr<SceneNode>> children_;
    Matrix local_;
    std::vector<NodeTransform> elements_;
    std::unique_ptr<NodeAttachments> attachments_;
    bool instance_ = false;
    SceneNode* target_ = nullptr;
    bool shapeLimitReported_ = false;
    bool childLimitReported_ = false;
    mutable bool onPath_ = false;
    // Bound once per load, with the range of log entries its binding made.
    bool resolved_ = false;
    int logFirst_ = 0;
    int logEnd_ = 0;
};

// a * b for column-order 4x4 matrices.
SceneNode::Matrix multiplyMatrices(const SceneNode::Matrix& a, const SceneNode::Matrix& b);
// True when the matrix changes lengths: its upper 3x3 part is not a rotation
// (or a mirror), within a small tolerance.
bool matrixScales(const SceneNode::Matrix& m);
// True when the matrix mirrors: its upper 3x3 part has a negative
// determinant, so that it turns the winding of the faces it places round.
bool matrixMirrors(const SceneNode::Matrix& m);
// The matrix of a transform element of this kind and these values (x y z,
// and the angle in degrees for a rotation: counter-clockwise looking down
// the axis, the identity for a zero axis; x y z w for a quaternion, made
// unit length, the identity for a zero one); a Matrix element has none of
// its own (the identity).
SceneNode::Matrix elementMatrix(NodeTransform::Kind kind, const std::array<double, 4>& values);
