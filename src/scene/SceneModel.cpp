#include "scene/SceneModel.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

#include "base/ErrorLog.h"
#include "base/GlStateGuard.h"

namespace {

// What the budget needs of a shape, in its own frame: the box of its
// vertices, the area of the triangles drawing draws (those whose corners
// name vertices) and its complete triangles.
struct ShapeMeasure {
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    bool empty = true;
    double area = 0.0;
    std::int64_t triangles = 0;
    std::int64_t lines = 0;
};

ShapeMeasure measureShape(const SceneShape& shape)
{
    ShapeMeasure m;
    const int vertices = shape.vertexCount();
    for (int i = 0; i < vertices; ++i) {
        const std::array<float, 3>& v = shape.vertex(i);
        for (int k = 0; k < 3; ++k) {
            if (m.empty || v[k] < m.min[k]) m.min[k] = v[k];
            if (m.empty || v[k] > m.max[k]) m.max[k] = v[k];
        }
        m.empty = false;
    }
    m.triangles = shape.cornerCount() / 3;
    m.lines = shape.lineCount();
    for (std::int64_t t = 0; t < m.triangles; ++t) {
        const int a = shape.corner(static_cast<int>(3 * t)).position;
        const int b = shape.corner(static_cast<int>(3 * t + 1)).position;
        const int c = shape.corner(static_cast<int>(3 * t + 2)).position;
        if (a < 0 || b < 0 || c < 0 || a >= vertices || b >= vertices || c >= vertices) continue;
        const std::array<float, 3>& p = shape.vertex(a);
        const std::array<float, 3>& q = shape.vertex(b);
        const std::array<float, 3>& r = shape.vertex(c);
        const double u[3] = {double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]};
        const double w[3] = {double(r[0]) - p[0], double(r[1]) - p[1], double(r[2]) - p[2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        m.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return m;
}

// How a transform scales areas: the mean length of its cofactor matrix's
// columns (which map area vectors), exact for rotations and uniform scales
// and within a factor of two otherwise.
double areaScale(const SceneNode::Matrix& m)
{
    const double c[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    double squares = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double* a = c[(k + 1) % 3];
        const double* b = c[(k + 2) % 3];
        const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        squares += n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    }
    return std::sqrt(squares / 3.0);
}

// What each step of drawing costs (see resolveInstances). The box of what
// the walk has placed grows with every shape entry, so an entry is weighed
// against no more than the frame it is finally seen in.
class DrawingCost {
public:
    std::int64_t node(const Placement&) const { return SceneModel::kNodeCost; }
    std::int64_t child() const { return SceneModel::kChildCost; }

    std::int64_t entry(const PlacedEntry& placed)
    {
        const SceneShape* shape = placed.shape;
        if (!shape) return SceneModel::kEmptyEntryCost;
        auto found = shapes_.find(shape);
        if (found == shapes_.end()) found = shapes_.emplace(shape, measureShape(*shape)).first;
        const ShapeMeasure& m = found->second;
        const ShapeInstance* instance = placed.instance;
        const SceneNode::Matrix t = instance && instance->transformed
                                        ? multiplyMatrices(*placed.world, instance->transform)
                                        : *placed.world;
        if (!m.empty) {
            for (int corner = 0; corner < 8; ++corner) {
                const double x = (corner & 1) ? m.max[0] : m.min[0];
                const double y = (corner & 2) ? m.max[1] : m.min[1];
                const double z = (corner & 4) ? m.max[2] : m.min[2];
                for (int k = 0; k < 3; ++k) {
                    const double v = t[k] * x + t[4 + k] * y + t[8 + k] * z + t[12 + k];
                    if (!placed_ || v < min_[k]) min_[k] = v;
                    if (!placed_ || v > max_[k]) max_[k] = v;
                }
                placed_ = true;
            }
        }
        return SceneModel::kShapeEntryCost + m.triangles + m.lines + areaUnits(m.area * areaScale(t), m.triangles);
    }

private:
    // The area over the squared radius of the placed box, at most what the
    // triangles could cover inside that sphere (1.3 r^2 each); numbers
    // beyond any measure count as that much.
    std::int64_t areaUnits(double area, std::int64_t triangles) const
    {
        if (area == 0.0) return 0;
        double radius2 = 0.0;
        for (int k = 0; k < 3; ++k) radius2 += 0.25 * (max_[k] - min_[k]) * (max_[k] - min_[k]);
        const double most = 1.3 * static_cast<double>(triangles);
        double ratio = area / radius2;
        if (!(ratio <= most) || !std::isfinite(radius2)) ratio = most;
        return static_cast<std::int64_t>(std::ceil(SceneModel::kAreaCost * ratio));
    }

    std::unordered_map<const SceneShape*, ShapeMeasure> shapes_;
    double min_[3] = {0, 0, 0};
    double max_[3] = {0, 0, 0};
    bool placed_ = false;
};

// The instance records of the entries the measure places: those of every
// entry a later walk reaches, since each stops where the measure did.
struct ReachedInstances : SceneVisitor {
    std::unordered_set<const ShapeInstance*> records;

    void enter(const Placement& place, std::size_t entries)
    {
        for (std::size_t i = 0; i < entries; ++i)
            if (const ShapeInstance* instance = place.node->shapeInstanceAt(static_cast<int>(i)))
                records.insert(instance);
    }
};

// Draws each node's entries with one push, multiply and pop of the node's
// transform (combined on the CPU, so any depth of nesting fits the GL matrix
// stack). Entries under a transform that scales are drawn with GL_NORMALIZE,
// so their normals stay unit length, unless it is on already. With a pass
// other than All only the triangles of that pass are drawn, and the opaque
// pass keeps every entry it placed (`deferred`) for the blended one.
struct DrawVisitor : SceneVisitor {
    // An entry kept for the blended pass, with its node's transform and the
    // depth of the node's origin in front of the eye.
    struct Deferred {
        PlacedEntry entry;
        SceneNode::Matrix world;
        double depth;
    };

    const std::vector<SceneMaterial>& materials;
    double zoom;
    double normalScale;
    bool batched;
    bool normalize;
    SceneShape::Pass pass = SceneShape::Pass::All;
    std::vector<Deferred>* deferred = nullptr;
    SceneNode::Matrix view{};  // the modelview matrix the walk starts from
    GLint frontFace = GL_CCW;  // as the caller set it

    DrawVisitor(const std::vector<SceneMaterial>& m, double z, double n, bool b, bool on)
        : materials(m), zoom(z), normalScale(n), batched(b), normalize(on)
    {
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
    }

    void enter(const Placement& place, std::size_t entries)
    {
        bool hasShape = false;
        for (std::size_t i = 0; i < entries; ++i) hasShape = hasShape || place.node->shapeAt(static_cast<int>(i));
        if (!hasShape) return;
        glPushMatrix();
        glMultMatrixd(place.world->data());
        const bool nodeMirrors = matrixMirrors(*place.world);
        for (std::size_t i = 0; i < entries; ++i) {
            const PlacedEntry entry = place.entry(i);
            if (!entry.shape) continue;
            drawEntry(entry, nodeMirrors);
            if (deferred) {
                const SceneNode::Matrix& w = *place.world;
                // The node's origin in eye space: z grows towards the eye.
                const double depth = view[2] * w[12] + view[6] * w[13] + view[10] * w[14] + view[14];
                deferred->push_back({entry, w, depth});
            }
        }
        glPopMatrix();
    }

    void drawEntry(const PlacedEntry& entry, bool nodeMirrors)
    {
        const ShapeInstance* instance = entry.instance;
        const bool transformed = instance && instance->transformed;
        const bool renormalize = !normalize && (entry.scaled || (transformed && matrixScales(instance->transform)) ||
                                                !entry.shape->unitNormals());
        if (transformed) {
            glPushMatrix();
            glMultMatrixd(instance->transform.data());
        }
        // A mirrored shape's faces wind the other way round on screen:
        // its front faces are those that wind against the usual way.
        const bool mirrored = (nodeMirrors != (transformed && matrixMirrors(instance->transform))) !=
                              (instance && instance->deformMirrors);
        if (mirrored) glFrontFace(frontFace == GL_CW ? GL_CCW : GL_CW);
        if (renormalize) glEnable(GL_NORMALIZE);
        const RunBinding* runMaterials = entry.runMaterials();
        if (!batched || !entry.shape->drawArrays(materials, zoom, normalScale, runMaterials, pass))
            entry.shape->draw(materials, zoom, normalScale, batched, runMaterials, pass);
        if (pass != SceneShape::Pass::Blended) entry.shape->drawLines(materials, batched, runMaterials);
        if (renormalize) glDisable(GL_NORMALIZE);
        if (mirrored) glFrontFace(static_cast<GLenum>(frontFace));
        if (transformed) glPopMatrix();
    }
};

}  // namespace

SceneModel::SceneModel(ErrorLog& log) : log_(log)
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
    skins_.clear();
    morphs_.clear();
    deformers_.clear();
    deformedShapes_.clear();
    deformerWork_ = 0;
    channels_.clear();
    clips_.clear();
    cyclesReported_.clear();
    triangleTotal_ = 0;
    lineTotal_ = 0;
    setYUp(false);
    unitMeter_ = 1.0;
    shapeLimitReported_ = false;
    nodeLimitReported_ = false;
    instanceBudget_ = kMinInstanceBudget;
    budgetSpent_ = 0;
    walkSteps_ = kMinInstanceBudget;
}

// Elements are stored by column, row r of column c at 4 * c + r. With z up, the entries at 6 and 9
// send (x, y, z) to 0.01 * (x, z, -y), so the point (0, 0, 100) lands at about (0, 1, 0). With y
// up only the scale remains.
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

bool SceneModel::addMaterial(const SceneMaterial& material, const std::string& logName)
{
    if (materialCount() >= kMaxMaterials) {
        log_.addError(2, "Max number of materials exceeded", logName);
        return false;
    }
    materials_.push_back(material);
    return true;
}

int SceneModel::findMaterial(const std::string& name) const
{
    for (int i = 0; i < materialCount(); ++i) {
        if (materials_[i].name == name) return i;
    }
    return -1;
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
        if (!shapeLimitReported_) log_.addError(2, "Max number of child shapes reached", "Model");
        shapeLimitReported_ = true;
        return nullptr;
    }
    shapes_.push_back(std::make_unique<SceneShape>());
    return shapes_.back().get();
}

ShapeInstance* SceneModel::newShapeInstance()
{
    shapeInstances_.push_back(std::make_unique<ShapeInstance>());
    return shapeInstances_.back().get();
}

SceneSkin* SceneModel::newSkin()
{
    skins_.push_back(std::make_unique<SceneSkin>());
    return skins_.back().get();
}

SceneMorph* SceneModel::newMorph()
{
    morphs_.push_back(std::make_unique<SceneMorph>());
    return morphs_.back().get();
}

SceneShape* SceneModel::newDeformedShape(const SceneShape& base)
{
    deformedShapes_.push_back(base.deformableCopy());
    return deformedShapes_.back().get();
}

bool SceneModel::takeDeformerWork(std::int64_t units)
{
    const std::int64_t budget = std::max(kMinInstanceBudget, kInstanceFactor * (triangleTotal_ + lineTotal_));
    if (units < 0 || units > budget - deformerWork_) return false;
    deformerWork_ += units;
    return true;
}

void SceneModel::poseDeformers()
{
    deformers_.pose(*this);
}

void SceneModel::allocateShapes()
{
    // Below a few huge pages the block would only waste memory.
    constexpr std::size_t kArenaThreshold = std::size_t(8) << 20;
    // The sizes are summed before any shape allocates, so that a single block can be sized for all
    // of them. The threshold is 8388608 bytes, and a total of exactly that much already gets the
    // block; below it the shapes are given no arena.
    std::size_t total = 0;
    for (const auto& shape : shapes_) total += shape->storageBytes();
    // A block still holding arrays stays (a second call allocates outside it).
    if (shapeArena_.used() == 0) shapeArena_.reset(total >= kArenaThreshold ? total : 0);
    BlockArena* arena = shapeArena_.size() > 0 ? &shapeArena_ : nullptr;
    for (auto& shape : shapes_) shape->allocate(arena);
}

// Counts of zero or less are ignored, so the total never falls between resets. It is kept in 64
// bits, since many meshes together can exceed an int.
void SceneModel::addTriangles(std::int64_t n)
{
    if (n > 0) triangleTotal_ += n;
}

void SceneModel::addLines(std::int64_t n)
{
    if (n > 0) lineTotal_ += n;
}

// A total beyond an int is reported as INT_MAX: 3000000000 triangles give 2147483647.
int SceneModel::totalTriangles() const
{
    return static_cast<int>(std::min<std::int64_t>(triangleTotal_, INT_MAX));
}

void SceneModel::checkShapeIndices()
{
    for (const auto& shape : shapes_) {
        if (shape->hasIndexOutOfRange(materials_) || shape->hasLineIndexOutOfRange(materials_.size())) log_.addError(2, "Index out of range", shape->id());
    }
}

bool SceneModel::addNode(std::vector<std::unique_ptr<SceneNode>>& list, std::unique_ptr<SceneNode>& node)
{
    if (static_cast<int>(list.size()) >= kMaxNodes) {
        if (!nodeLimitReported_) log_.addError(2, "Max number of child nodes reached", "Model");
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

void SceneModel::resolveInstances(const std::function<SceneNode*(const std::string&)>& findTarget)
{
    for (auto& node : libraryNodes_)
        if (node) node->clearResolved();
    const InstanceTargets targets{findTarget, [this](const SceneNode& node) { reportInstanceCycle(node); }};
    for (auto& node : rootNodes_)
        if (node) node->resolveInstances(targets);

    // The document's own triangles, each counted once however often it is
    // placed: a document that writes many instances of a large shape gets
    // no more than one that writes it once.
    instanceBudget_ = std::max(kMinInstanceBudget, kInstanceFactor * (triangleTotal_ + lineTotal_));
    std::int64_t budget = instanceBudget_;
    DrawingCost cost;
    CostSpend<DrawingCost> spend{cost, budget};
    ReachedInstances measure;
    for (auto& node : rootNodes_) {
        if (!node) continue;
        const SceneNode* cut = nullptr;
        if (!SceneWalk::run(*node, base_, spend, measure, &cut)) {
            log_.addError(2, "Instance limit reached", cut->name());
            break;
        }
    }
    walkSteps_ = spend.taken;
    budgetSpent_ = instanceBudget_ - budget;
    releaseInstances(measure.records);
}

void SceneModel::releaseInstances(const std::unordered_set<const ShapeInstance*>& reached)
{
    // Drawing alone reads the bindings, and no walk reaches these entries:
    // a record that holds nothing else is as good as none, and one that
    // holds more (a transform, which is read outside the walks too) stays
    // without its bindings. A record no entry points at goes too.
    std::unordered_set<const ShapeInstance*> pointedAt;
    std::vector<SceneNode*> pending;
    for (const auto* list : {&rootNodes_, &libraryNodes_})
        for (const auto& node : *list)
            if (node) pending.push_back(node.get());
    while (!pending.empty()) {
        SceneNode* node = pending.back();
        pending.pop_back();
        for (int i = 0; i < node->shapeCount(); ++i) {
            const ShapeInstance* instance = node->shapeInstanceAt(i);
            if (!instance || reached.count(instance)) continue;
            if (!instance->transformed && !instance->skin && !instance->deformed) node->clearShapeInstance(i);
            else pointedAt.insert(instance);
        }
        for (int c = 0; c < node->childCount(); ++c)
            if (SceneNode* child = node->childAt(c)) pending.push_back(child);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < shapeInstances_.size(); ++i) {
        std::unique_ptr<ShapeInstance>& record = shapeInstances_[i];
        if (!reached.count(record.get())) {
            if (!pointedAt.count(record.get())) {
                record.reset();
                continue;
            }
            std::vector<RunBinding::Entry>().swap(record->runMaterials.entries);
        }
        if (kept != i) shapeInstances_[kept] = std::move(record);
        ++kept;
    }
    shapeInstances_.resize(kept);
    shapeInstances_.shrink_to_fit();
}

void SceneModel::reportInstanceCycle(const SceneNode& node)
{
    if (std::find(cyclesReported_.begin(), cyclesReported_.end(), &node) != cyclesReported_.end()) return;
    cyclesReported_.push_back(&node);
    log_.addError(2, kInstanceCycleMessage, node.name());
}

void SceneModel::drawNodes(double zoom, double normalScale, bool batched) const
{
    GlStateGuard state;
    DrawVisitor drawing(materials_, zoom, normalScale, batched, state.keep(GL_NORMALIZE));
    const bool anyBlended = std::any_of(materials_.begin(), materials_.end(), [](const SceneMaterial& m) {
        return SceneShape::drawnIn(SceneShape::Pass::Blended, m);
    });
    if (!anyBlended) {
        walk(drawing);
        return;
    }
    // Blended faces go over everything opaque, the farthest node's first, so
    // that what is behind a blended face is drawn before it.
    std::vector<DrawVisitor::Deferred> deferred;
    glGetDoublev(GL_MODELVIEW_MATRIX, drawing.view.data());
    drawing.pass = SceneShape::Pass::Opaque;
    drawing.deferred = &deferred;
    walk(drawing);
    std::stable_sort(deferred.begin(), deferred.end(),
                     [](const DrawVisitor::Deferred& a, const DrawVisitor::Deferred& b) { return a.depth < b.depth; });
    drawing.pass = SceneShape::Pass::Blended;
    drawing.deferred = nullptr;
    for (const DrawVisitor::Deferred& d : deferred) {
        glPushMatrix();
        glMultMatrixd(d.world.data());
        drawing.drawEntry(d.entry, matrixMirrors(d.world));
        glPopMatrix();
    }
}

std::int64_t SceneModel::drawnTriangles() const
{
    std::int64_t triangles = 0;
    forEachPlacedEntry([&](const PlacedEntry& entry) {
        if (entry.shape) triangles += entry.shape->cornerCount() / 3;
    });
    return triangles;
}

std::int64_t SceneModel::drawnLines() const
{
    std::int64_t lines = 0;
    forEachPlacedEntry([&](const PlacedEntry& entry) {
        if (entry.shape) lines += entry.shape->lineCount();
    });
    return lines;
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
