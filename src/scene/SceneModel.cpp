#include "scene/SceneModel.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>

#include "base/ErrorLog.h"

SceneModel::SceneModel()
{
    reset();
}

SceneModel::~SceneModel() = default;

void SceneModel::reset()
{
    materials_.clear();
    shapes_.clear();
    shapeArena_.reset(0);
    rootNodes_.clear();
    libraryNodes_.clear();
    shapeInstances_.clear();
    shapeIds_.clear();
    shapeIdsMade_ = false;
    nodeIds_.clear();
    nodeIdsMade_ = false;
    cyclesReported_.clear();
    triangleTotal_ = 0;
    setYUp(false);
    unitMeter_ = 1.0;
    shapeLimitReported_ = false;
    nodeLimitReported_ = false;
    instanceBudget_ = kMinInstanceBudget;
}

void SceneModel::setYUp(bool yUp)
{
    base_ = {};
    base_[0] = kBaseScale;
    if (yUp) {
        base_[5] = kBaseScale;
        base_[10] = kBaseScale;
    } else {
        base_[6] = -kBaseScale;
        base_[9] = kBaseScale;
    }
    base_[15] = 1.0;
}

void SceneModel::addMaterial(const std::string& effectReference, double r, double g, double b,
                             const std::string& textureName)
{
    if (materialCount() >= kMaxMaterials) {
        ErrorLog::instance().addError(2, "Max number of materials exceeded", effectReference);
        return;
    }
    SceneMaterial material;
    material.effectReference = effectReference;
    material.red = static_cast<float>(r);
    material.green = static_cast<float>(g);
    material.blue = static_cast<float>(b);
    material.textureName = textureName;
    materials_.push_back(std::move(material));
}

void SceneModel::nameMaterial(const std::string& materialName, const std::string& effectReference)
{
    for (SceneMaterial& material : materials_) {
        if (material.effectReference == effectReference) {
            material.name = materialName;
            return;
        }
    }
}

int SceneModel::findMaterial(const std::string& name)
{
    for (int i = 0; i < materialCount(); ++i) {
        if (materials_[i].name == name) return i;
    }
    ErrorLog::instance().addError(2, "Material allocation problem, first material used.", name);
    return 0;
}

void SceneModel::resolveTextures(const std::function<unsigned(const std::string&)>& findTexture)
{
    for (SceneMaterial& material : materials_) {
        // An empty name is never looked up: an image without an id must not
        // texture the colour-only entries.
        const bool named = !material.textureName.empty() && findTexture;
        material.texture = named ? findTexture(material.textureName) : SceneMaterial::kNoTexture;
        // A textured entry is white, which the texture modulates; one whose
        // texture could not be had shows mid grey (the effect's diffuse was
        // the texture: it has no colour of its own), not white.
        if (!material.textureName.empty())
            material.red = material.green = material.blue = material.texture == SceneMaterial::kNoTexture ? 0.5f : 1.0f;
    }
}

SceneShape* SceneModel::newShape()
{
    if (shapeCount() >= kMaxShapes) {
        if (!shapeLimitReported_) ErrorLog::instance().addError(2, "Max number of child shapes reached", "Model");
        shapeLimitReported_ = true;
        return nullptr;
    }
    shapes_.push_back(std::make_unique<SceneShape>());
    shapeIdsMade_ = false;
    return shapes_.back().get();
}

int SceneModel::findShapeIndex(const std::string& id) const
{
    for (int i = 0; i < shapeCount(); ++i) {
        if (shapes_[i]->id() == id) return i;
    }
    return -1;
}

SceneShape* SceneModel::findShapeByUrl(const std::string& reference) const
{
    if (!shapeIdsMade_) {
        shapeIds_.clear();
        for (const auto& shape : shapes_) shapeIds_.emplace(shape->id(), shape.get());  // the first holds
        shapeIdsMade_ = true;
    }
    // The id after the reference's '#', whole.
    const std::size_t hash = reference.find('#');
    auto found = shapeIds_.find(hash == std::string::npos ? reference : reference.substr(hash + 1));
    return found == shapeIds_.end() ? nullptr : found->second;
}

ShapeInstance* SceneModel::newShapeInstance()
{
    shapeInstances_.push_back(std::make_unique<ShapeInstance>());
    return shapeInstances_.back().get();
}

void SceneModel::allocateShapes()
{
    // Below a few huge pages the block would only waste memory.
    constexpr std::size_t kArenaThreshold = std::size_t(8) << 20;
    std::size_t total = 0;
    for (const auto& shape : shapes_) total += shape->storageBytes();
    // A block still holding arrays stays (a second call allocates outside it).
    if (shapeArena_.used() == 0) shapeArena_.reset(total >= kArenaThreshold ? total : 0);
    BlockArena* arena = shapeArena_.size() > 0 ? &shapeArena_ : nullptr;
    for (auto& shape : shapes_) shape->allocate(arena);
}

void SceneModel::addTriangles(std::int64_t n)
{
    if (n > 0) triangleTotal_ += n;
}

int SceneModel::totalTriangles() const
{
    return static_cast<int>(std::min<std::int64_t>(triangleTotal_, INT_MAX));
}

void SceneModel::checkShapeIndices()
{
    for (const auto& shape : shapes_) {
        if (shape->hasIndexOutOfRange(materials_)) ErrorLog::instance().addError(2, "Index out of range", shape->id());
    }
}

bool SceneModel::addNode(std::vector<std::unique_ptr<SceneNode>>& list, std::unique_ptr<SceneNode>& node)
{
    if (static_cast<int>(list.size()) >= kMaxNodes) {
        if (!nodeLimitReported_) ErrorLog::instance().addError(2, "Max number of child nodes reached", "Model");
        nodeLimitReported_ = true;
        return false;
    }
    list.push_back(std::move(node));
    return true;
}

bool SceneModel::addLibraryNode(std::unique_ptr<SceneNode>& node)
{
    return addNode(libraryNodes_, node);
}

bool SceneModel::addRootNode(std::unique_ptr<SceneNode>& node)
{
    return addNode(rootNodes_, node);
}

SceneNode* SceneModel::findLibraryNode(const std::string& name) const
{
    for (const auto& node : libraryNodes_) {
        if (node && node->name() == name) return node.get();
    }
    return nullptr;
}

SceneNode* SceneModel::findInstanceTarget(const std::string& name) const
{
    if (SceneNode* library = findLibraryNode(name)) return library;
    if (!nodeIdsMade_) {
        // Every node the document wrote, library first, each tree in document
        // order; the first of an id holds.
        nodeIds_.clear();
        std::vector<SceneNode*> pending;
        for (const auto* list : {&libraryNodes_, &rootNodes_}) {
            for (const auto& top : *list) {
                if (!top) continue;
                pending.push_back(top.get());
                while (!pending.empty()) {
                    SceneNode* node = pending.back();
                    pending.pop_back();
                    if (!node->isInstance() && !node->name().empty()) nodeIds_.emplace(node->name(), node);
                    for (int i = node->childCount() - 1; i >= 0; --i)
                        if (SceneNode* child = node->childAt(i)) pending.push_back(child);
                }
            }
        }
        nodeIdsMade_ = true;
    }
    auto found = nodeIds_.find(name);
    return found == nodeIds_.end() ? nullptr : found->second;
}

void SceneModel::resolveInstances()
{
    nodeIdsMade_ = false;
    for (auto& node : libraryNodes_)
        if (node) node->clearResolved();
    const InstanceTargets targets{[this](const std::string& name) { return findInstanceTarget(name); },
                                  [this](const SceneNode& node) { reportInstanceCycle(node); }};
    for (auto& node : rootNodes_)
        if (node) node->resolveInstances(targets);

    // The document's own triangles, each counted once however often it is
    // placed: a document that writes many instances of a large shape gets
    // no more than one that writes it once.
    instanceBudget_ = std::max(kMinInstanceBudget, kInstanceFactor * triangleTotal_);
    std::int64_t budget = instanceBudget_;
    for (auto& node : rootNodes_) {
        if (!node) continue;
        if (const SceneNode* cut = node->expansionCut(budget)) {
            ErrorLog::instance().addError(2, "Instance limit reached", cut->name());
            break;
        }
    }
}

void SceneModel::reportInstanceCycle(const SceneNode& node)
{
    if (std::find(cyclesReported_.begin(), cyclesReported_.end(), &node) != cyclesReported_.end()) return;
    cyclesReported_.push_back(&node);
    ErrorLog::instance().addError(2, kInstanceCycleMessage, node.name());
}

void SceneModel::drawNodes(double zoom, double normalScale, bool batched) const
{
    std::int64_t budget = instanceBudget_;
    const bool normalize = glIsEnabled(GL_NORMALIZE);
    for (const auto& node : rootNodes_) {
        if (node) node->draw(materials_, base_, zoom, normalScale, batched, budget, normalize);
    }
}

std::int64_t SceneModel::drawnTriangles() const
{
    std::int64_t budget = instanceBudget_;
    std::int64_t triangles = 0;
    for (const auto& node : rootNodes_) {
        if (node) triangles += node->drawnTriangles(budget);
    }
    return triangles;
}

void SceneModel::draw(double zoom, double normalScale) const
{
    // The node transforms already include the base transform.
    drawNodes(zoom, normalScale, false);
}

void SceneModel::drawRecorded(double zoom, double normalScale)
{
    drawNodes(zoom, normalScale, true);
}
