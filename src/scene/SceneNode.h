// A node of a document's scene: a local transform, references to shapes of
// the model, and owned child nodes. An instance placeholder stands for a node
// of the model's node library (its instance target), drawn in its place.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/SceneMaterial.h"

class SceneNode;
class SceneShape;

// What binding instance placeholders asks of the model that holds the
// nodes: the node a placeholder's name stands for (null when none), and
// recording a cycle found at a node.
struct InstanceTargets {
    std::function<SceneNode*(const std::string& name)> find;
    std::function<void(const SceneNode& node)> reportCycle;
};

// What one instance of a shape draws differently from the shape's own
// bindings: a material entry per run of the shape (-1: the run's own), and
// a transform applied before the node's (a skin's bind shape matrix).
struct ShapeInstance {
    std::vector<int> runMaterials;
    bool transformed = false;
    std::array<double, 16> transform{};  // OpenGL column order
};

class SceneNode {
public:
    static constexpr int kMaxShapes = 2000;
    static constexpr int kMaxChildren = 2000;
    using Matrix = std::array<double, 16>;  // OpenGL column order

    explicit SceneNode(const std::string& name);
    // Frees the subtree without recursion, so any depth of nesting is safe.
    virtual ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    const std::string& name() const { return name_; }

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
    int childCount() const { return static_cast<int>(children_.size()); }
    SceneNode* childAt(int i) const { return children_.at(i).get(); }

    // 16 values in the document's row order (value 4r + c is row r, column c).
    void setMatrix(const double* rowOrder);
    const Matrix& localTransform() const { return local_; }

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

    // Draws the subtree under `parent` (the model's transform so far).
    // Transforms are combined on the CPU and each node's shapes drawn with
    // one push, multiply and pop, so any depth of nesting fits the GL matrix
    // stack. Shapes under a transform that scales are drawn with
    // GL_NORMALIZE, so their normals stay unit length (`normalize` says
    // whether it is on already). Instance targets are drawn in place of their placeholders; a
    // node already on the drawing path is not entered again. Entering a node
    // spends its enterCost() of `budget`; the first node that does not fit
    // whole is drawn with the shape entries that fit (entriesWithin) and
    // ends the drawing, and `budget` is then negative.
    void draw(const std::vector<SceneMaterial>& materials, const Matrix& parent, double zoom, double normalScale,
              bool batched, std::int64_t& budget, bool normalize = false) const;
    // The triangles drawing would draw: every shape entry's complete
    // triangles, counted with instances expanded, within `budget` as draw.
    std::int64_t drawnTriangles(std::int64_t& budget) const;
    // The same walk without drawing: spends `budget` as draw would and
    // returns the node that does not fit, or null.
    const SceneNode* expansionCut(std::int64_t& budget) const;
    // The work of entering this node once, in triangles: kNodeCost (the
    // transform combined on the way), plus for each shape entry its triangle
    // count and kShapeEntryCost (a drawn entry pushes a transform and sets
    // its state, however few triangles it has).
    std::int64_t enterCost() const;
    static constexpr std::int64_t kNodeCost = 2;
    static constexpr std::int64_t kShapeEntryCost = 32;
    // Spends what entering this node costs from `budget`: kNodeCost, then
    // each shape entry in order while it fits. Returns how many entries fit; when not
    // all of them (or not even the node) did, `budget` is left negative.
    std::size_t entriesWithin(std::int64_t& budget) const;

private:
    std::string name_;
    struct ShapeEntry {
        SceneShape* shape;
        const ShapeInstance* instance;
    };
    std::vector<ShapeEntry> shapes_;
    std::vector<std::unique_ptr<SceneNode>> children_;
    Matrix local_;
    bool instance_ = false;
    SceneNode* target_ = nullptr;
    bool shapeLimitReported_ = false;
    bool childLimitReported_ = false;
    mutable bool onPath_ = false;
    // Bound once per load, with the range of log entries its binding made.
    bool resolved_ = false;
    int logFirst_ = 0;
    int logEnd_ = 0;

    // Visits the expanded subtree in drawing order; see draw.
    template <typename Enter>
    void walk(std::int64_t& budget, const SceneNode** cut, Enter&& enter) const;
};

// a * b for column-order 4x4 matrices.
SceneNode::Matrix multiplyMatrices(const SceneNode::Matrix& a, const SceneNode::Matrix& b);
// True when the matrix changes lengths: its upper 3x3 part is not a rotation
// (or a mirror), within a small tolerance.
bool matrixScales(const SceneNode::Matrix& m);
