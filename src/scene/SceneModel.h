// A loaded scene, whatever format it was read from: its material table, its
// triangle meshes (shapes), the node trees placed in the scene and the
// nodes placed only by instances (the node library), the skins and
// animation channels, and the fixed base transform under which it is drawn.
// A reader fills it and resolves its format's names and references itself;
// a load empties and refills it. Refusals beyond the fixed limits become
// entries of the error log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/BlockArena.h"
#include "scene/SceneDeformers.h"
#include "scene/SceneMaterial.h"
#include "scene/SceneParts.h"
#include "scene/SceneNode.h"
#include "scene/SceneShape.h"
#include "scene/SceneWalk.h"

class ErrorLog;

class SceneModel {
public:
    static constexpr int kMaxMaterials = 300;
    static constexpr int kMaxShapes = 2000;
    static constexpr int kMaxNodes = 2000;
    // 0.01 in single precision, widened: the base transform's scale.
    static constexpr double kBaseScale = static_cast<double>(0.01f);

    // Refusals and failed lookups are recorded in `log`, which must outlive
    // the model.
    explicit SceneModel(ErrorLog& log);
    ~SceneModel();
    SceneModel(const SceneModel&) = delete;
    SceneModel& operator=(const SceneModel&) = delete;

    // Empties the model (materials, shapes, nodes, triangle total, limit
    // flags).
    void reset();
    void setName(const std::string& path) { name_ = path; }
    const std::string& name() const { return name_; }

    // --- Materials ---
    // Appends an entry; with 300 entries records "Max number of materials
    // exceeded" with `logName` and adds nothing. True when added.
    bool addMaterial(const SceneMaterial& material, const std::string& logName);
    void setMaterialName(int index, const std::string& name) { materials_.at(index).name = name; }
    // Index of the first entry with this name, or -1.
    int findMaterial(const std::string& name) const;
    const SceneMaterial& materialAt(int index) const { return materials_.at(index); }
    int materialCount() const { return static_cast<int>(materials_.size()); }
    const std::vector<SceneMaterial>& materials() const { return materials_; }
    // Sets each entry's texture to the lookup of its texture name (255: none).
    void resolveTextures(const std::function<unsigned(const std::string&)>& findTexture);

    // --- Shapes ---
    // A new empty shape, or null with 2000 shapes present (recorded once).
    SceneShape* newShape();
    SceneShape* shapeAt(int index) const { return shapes_.at(index).get(); }
    int shapeCount() const { return static_cast<int>(shapes_.size()); }
    // A new instance record, owned by the model until the next reset.
    ShapeInstance* newShapeInstance();
    // A new skin, owned by the model until the next reset (see ShapeInstance).
    SceneSkin* newSkin();
    int skinCount() const { return static_cast<int>(skins_.size()); }
    const SceneSkin& skinAt(int index) const { return *skins_.at(index); }
    // A new morph, owned by the model until the next reset.
    SceneMorph* newMorph();
    int morphCount() const { return static_cast<int>(morphs_.size()); }
    SceneMorph& morphAt(int index) const { return *morphs_.at(index); }
    // Animation channels and the clips that name stretches of them.
    void addAnimationChannel(SceneAnimationChannel channel) { channels_.push_back(std::move(channel)); }
    const std::vector<SceneAnimationChannel>& animationChannels() const { return channels_; }
    void addAnimationClip(SceneAnimationClip clip) { clips_.push_back(std::move(clip)); }
    const std::vector<SceneAnimationClip>& animationClips() const { return clips_; }
    // A shape for an instance's deformers to write: a deformable copy of
    // `base` (SceneShape::deformableCopy), owned by the model until the next
    // reset and not among its shapes.
    SceneShape* newDeformedShape(const SceneShape& base);
    // Takes `units` of work from what deforming may cost a frame (the work
    // budget's size: kInstanceFactor times the document's triangles and
    // segments, at least kMinInstanceBudget; an instance costs its vertices,
    // triangles, influences and morph targets times vertices). False, with
    // nothing taken, when they do not fit.
    bool takeDeformerWork(std::int64_t units);
    // The instance is posed by poseDeformers from now on (see SceneDeformers).
    void addDeformer(ShapeInstance& instance, const SceneShape& base) { deformers_.add(instance, base); }
    int deformerCount() const { return deformers_.count(); }
    // At most this many threads for posing (0: as many as pay).
    void setDeformerThreads(int threads) { deformers_.setThreads(threads); }
    // Deforms the skinned and morphed instances to the pose the nodes'
    // transforms and the morphs' weights hold now; call after changing them.
    // Instances whose joints and weights did not change are left as they are.
    void poseDeformers();
    // Reserves every shape's arrays at their capacities; large ones all in
    // one block of huge pages.
    void allocateShapes();
    void addTriangles(std::int64_t n);
    int totalTriangles() const;
    // The document's line segments, apart from its triangles.
    void addLines(std::int64_t n);
    std::int64_t totalLines() const { return lineTotal_; }
    // Records "Index out of range" with the shape's id for every shape with a
    // corner or segment index beyond what it stored.
    void checkShapeIndices();

    // --- Nodes ---
    // Root nodes are placed in the scene; library nodes only where instance
    // placeholders name them.
    // Take the node, or refuse it with 2000 nodes in the list (it stays with
    // the caller; the first refusal of a document is recorded). True when taken.
    bool addLibraryNode(std::unique_ptr<SceneNode>& node);
    bool addRootNode(std::unique_ptr<SceneNode>& node);
    int libraryNodeCount() const { return static_cast<int>(libraryNodes_.size()); }
    SceneNode* libraryNodeAt(int i) const { return libraryNodes_.at(i).get(); }
    int rootNodeCount() const { return static_cast<int>(rootNodes_.size()); }
    SceneNode* rootNodeAt(int i) const { return rootNodes_.at(i).get(); }
    // Binds the instance placeholders of the root nodes' trees to the nodes
    // `findTarget` gives for their names (without it, each keeps the target
    // it was given), then measures the work of drawing them against the
    // work budget: a walk of the
    // scene with instances expanded, as drawing walks it, pays for every
    // step in units of about one plain triangle's drawing. Entering a node
    // costs kNodeCost, looking at a child kChildCost (bound or not, present
    // or not, on the path or not), an entry without a shape kEmptyEntryCost
    // and one with a shape kShapeEntryCost, plus its triangles and line
    // segments, plus the
    // area it covers: its triangles' area under the entry's transform, over
    // the square of the radius of everything placed so far with it (the
    // sphere framing fits into the view), times kAreaCost. The budget is
    // kInstanceFactor times the document's own triangles and segments, at least
    // kMinInstanceBudget. The steps the measure took before the first that
    // did not fit are what every walk takes from then on (walkSteps):
    // drawing, the census (drawnTriangles) and the framing walk end at the
    // same place. When the document asks for more, records "Instance limit
    // reached" once, with the node at which every walk stops. The instance
    // records of the entries no walk reaches then are given up: those that
    // only bind materials go, and the others keep no bindings (a later call
    // does not bring them back).
    void resolveInstances(const std::function<SceneNode*(const std::string&)>& findTarget = {});
    // Records "Instance cycle found" for the node, once per node and load.
    void reportInstanceCycle(const SceneNode& node);
    std::int64_t instanceBudget() const { return instanceBudget_; }
    // The units the measure spent (at most the budget) and the steps every
    // walk of the scene takes.
    std::int64_t budgetSpent() const { return budgetSpent_; }
    std::int64_t walkSteps() const { return walkSteps_; }

    static constexpr const char* kInstanceCycleMessage = SceneNode::kInstanceCycleMessage;
    static constexpr std::int64_t kInstanceFactor = 16;
    static constexpr std::int64_t kMinInstanceBudget = 1000000;
    static constexpr std::int64_t kNodeCost = 2;
    static constexpr std::int64_t kChildCost = 1;
    static constexpr std::int64_t kEmptyEntryCost = 1;
    // A drawn entry pushes a transform and sets its state, however few
    // triangles it has.
    static constexpr std::int64_t kShapeEntryCost = 32;
    // Filling the 800 x 600 frame once costs about as much as drawing 3300
    // small triangles; the framed view shows about 6 r^2 of area facing it
    // at the sphere's centre, more nearer the eye: area r^2 costs 1024.
    static constexpr double kAreaCost = 1024.0;

    const SceneNode::Matrix& baseTransform() const { return base_; }
    // The base transform for a scene whose up axis is y: the same scale,
    // no axis swap. Otherwise (z up, the default) scene z becomes up.
    void setYUp(bool yUp);
    // The scene's length unit in metres; 1 until a reader says otherwise.
    void setUnitMeter(double meters) { unitMeter_ = meters; }
    double unitMeter() const { return unitMeter_; }

    // --- Drawing (context current) ---
    // Immediate mode: a glBegin/glEnd pair and the colour and texture state
    // for every triangle.
    void draw(double zoom, double normalScale) const;
    // The same picture from each shape's vertex arrays (made at the first
    // call), the nodes walked every frame. Shapes the arrays cannot show
    // are drawn as draw() does, one glBegin/glEnd pair per material run.
    void drawRecorded(double zoom, double normalScale);
    // The triangles a frame draws: every shape entry counted with instances
    // expanded, within the instancing budget.
    std::int64_t drawnTriangles() const;
    // The line segments a frame draws, counted alike.
    std::int64_t drawnLines() const;

    // --- The walk (see SceneWalk.h) ---
    // Walks the root nodes' trees under the base transform within
    // walkSteps(), as drawing does.
    template <typename Visitor>
    void walk(Visitor& visitor) const
    {
        std::int64_t steps = walkSteps_;
        StepSpend spend{steps};
        for (const auto& node : rootNodes_)
            if (node && !SceneWalk::run(*node, base_, spend, visitor)) break;
    }
    // Calls f for every shape entry drawing places, in drawing order.
    template <typename F>
    void forEachPlacedEntry(F&& f) const
    {
        struct Entries : SceneVisitor {
            F& f;
            explicit Entries(F& each) : f(each) {}
            void enter(const Placement& place, std::size_t entries)
            {
                for (std::size_t i = 0; i < entries; ++i) f(place.entry(i));
            }
        } entries(f);
        walk(entries);
    }

private:
    void drawNodes(double zoom, double normalScale, bool batched) const;
    // Gives up what the instance records that are not in `reached` hold
    // (see resolveInstances).
    void releaseInstances(const std::unordered_set<const ShapeInstance*>& reached);
    bool addNode(std::vector<std::unique_ptr<SceneNode>>& list, std::unique_ptr<SceneNode>& node);

    ErrorLog& log_;
    std::string name_;
    std::int64_t triangleTotal_ = 0;
    std::int64_t lineTotal_ = 0;
    std::vector<SceneMaterial> materials_;
    // The shapes' arrays when they are large; declared before the shapes,
    // which must go first.
    BlockArena shapeArena_;
    std::vector<std::unique_ptr<SceneShape>> shapes_;
    std::vector<std::unique_ptr<SceneNode>> rootNodes_;
    std::vector<std::unique_ptr<SceneNode>> libraryNodes_;
    std::vector<std::unique_ptr<ShapeInstance>> shapeInstances_;
    std::vector<std::unique_ptr<SceneSkin>> skins_;
    std::vector<std::unique_ptr<SceneMorph>> morphs_;
    std::vector<std::unique_ptr<SceneShape>> deformedShapes_;
    SceneDeformers deformers_;
    std::int64_t deformerWork_ = 0;
    std::vector<SceneAnimationChannel> channels_;
    std::vector<SceneAnimationClip> clips_;
    std::vector<const SceneNode*> cyclesReported_;
    SceneNode::Matrix base_{};
    double unitMeter_ = 1.0;
    bool shapeLimitReported_ = false;
    bool nodeLimitReported_ = false;
    std::int64_t instanceBudget_ = kMinInstanceBudget;
    std::int64_t budgetSpent_ = 0;
    // A model never measured (nodes placed by hand) may take as many steps
    // as the smallest budget has units.
    std::int64_t walkSteps_ = kMinInstanceBudget;
};
