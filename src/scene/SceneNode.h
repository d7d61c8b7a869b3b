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

#include "scene/RunBinding.h"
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

// What each step of a walk of the scene costs, in the units of the work
// budget (the model's measure of drawing work): entering a node, each of
// its shape entries, and looking at a child. `depth` is the entered node's
// place on the path, 0 for the walk's top; `node` is asked before the
// entries of the node it enters.
struct WalkCost {
    std::function<std::int64_t(const SceneNode& node, std::size_t depth)> node;
    std::function<std::int64_t(const SceneNode& node, std::size_t depth, std::size_t index)> entry;
    std::int64_t child = 0;
};

// What one instance of a shape draws differently from the shape's own
// bindings: the material entries of the run symbols it binds otherwise,
// and a transform applied before the node's (a skin's bind shape matrix).
struct ShapeInstance {
    RunBinding runMaterials;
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

    // --- Walks and the work budget ---
    // Every walk of the expanded subtree (drawing, the census, the framing
    // walk, the model's measure at load) takes the same steps in the same
    // order: one for each node entered, one for each of its shape entries,
    // with a shape or without, and one for each child looked at (missing,
    // unbound, already on the path, or entered). Instance targets are
    // walked in place of their placeholders; a node already on the path is
    // not entered again. A walk given `steps` takes no more: it stops at
    // the first step it has none left for, and `steps` is then negative.
    // A node whose entries do not all fit is entered with those that do.

    // Draws the subtree under `parent` (the model's transform so far).
    // Transforms are combined on the CPU and each node's shapes drawn with
    // one push, multiply and pop, so any depth of nesting fits the GL matrix
    // stack. Shapes under a transform that scales are drawn with
    // GL_NORMALIZE, so their normals stay unit length (`normalize` says
    // whether it is on already).
    void draw(const std::vector<SceneMaterial>& materials, const Matrix& parent, double zoom, double normalScale,
              bool batched, std::int64_t& steps, bool normalize = false) const;
    // The triangles drawing would draw within `steps`: every shape entry's
    // complete triangles, counted with instances expanded.
    std::int64_t drawnTriangles(std::int64_t& steps) const;
    // The same walk without drawing, spending each step's cost from
    // `budget` until one does not fit (which is not spent). Returns
    // the steps taken, so that a walk given that many steps ends where this
    // one did; `cut` receives the node where it ended, or null.
    std::int64_t measure(const WalkCost& cost, std::int64_t& budget, const SceneNode** cut) const;
    // The steps of entering this node: the node's, then its entries' in
    // order while steps remain. Returns how many entries fit.
    std::size_t entriesWithin(std::int64_t& steps) const;
    // Takes one step (looking at a child takes one); false, with `steps`
    // negative, when none is left.
    static bool takeStep(std::int64_t& steps);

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

    // Visits the expanded subtree in drawing order, each step taken from
    // `spend` (see the walks above); `enter` is called for every node
    // entered with its depth and the entries that fit.
    template <typename Spend, typename Enter>
    void walk(Spend& spend, const SceneNode** cut, Enter&& enter) const;
};

// a * b for column-order 4x4 matrices.
SceneNode::Matrix multiplyMatrices(const SceneNode::Matrix& a, const SceneNode::Matrix& b);
// True when the matrix changes lengths: its upper 3x3 part is not a rotation
// (or a mirror), within a small tolerance.
bool matrixScales(const SceneNode::Matrix& m);
