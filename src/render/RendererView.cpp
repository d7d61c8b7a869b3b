// What the view shows as a whole: the bounds of the loaded models, framing
// the eye on them, the status summary of what is loaded, and reading a
// drawn frame back for a screenshot.
#include "render/Renderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "navigation/Entity.h"
#include "obj/ObjModel.h"
#include "scene/SceneModel.h"
#include "scene/SceneNode.h"
#include "scene/SceneShape.h"

namespace {

// The field of view and clipping planes of the canvas's projection.
constexpr double kFieldOfView = 45.0;
// Framed spheres are kept between these radii by zooming in steps of ten:
// below, the near plane (0.2) would cut the model; above, the far plane.
constexpr double kMinFramedRadius = 0.5;
constexpr double kMaxFramedRadius = 4000.0;
// Framing looks down at the model from this pitch (degrees, negative down),
// so that flat scenes are seen from above rather than edge-on.
constexpr double kFramingPitch = -30.0;

// The box of `box`'s eight corners under the transform.
BoundingBox transformBox(const BoundingBox& box, const SceneNode::Matrix& m)
{
    BoundingBox out;
    if (box.empty) return out;
    for (int corner = 0; corner < 8; ++corner) {
        const double x = (corner & 1) ? box.max[0] : box.min[0];
        const double y = (corner & 2) ? box.max[1] : box.min[1];
        const double z = (corner & 4) ? box.max[2] : box.min[2];
        out.add(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                m[2] * x + m[6] * y + m[10] * z + m[14]);
    }
    return out;
}

BoundingBox shapeBox(const SceneShape& shape)
{
    BoundingBox box;
    for (int i = 0; i < shape.vertexCount(); ++i) {
        const std::array<float, 3>& v = shape.vertex(i);
        box.add(v[0], v[1], v[2]);
    }
    return box;
}

// The bounds of the node trees as drawing walks them: the model's base
// transform, then each node's transform, instance targets in place of their
// placeholders, a node already on the path not entered again, and the same
// work budget spent node by node, so that the bounds end where drawing ends.
// Each shape's box is made from its vertices once and transformed as a box
// for every instance; each node's box (with its cost) is kept once its
// subtree has been walked whole, and a later instance of it that fits the
// budget spends that cost and transforms the box instead of walking again.
BoundingBox documentBounds(const SceneModel& model)
{
    struct Known {
        BoundingBox box;  // in the parent's frame (the node's transform applied)
        std::int64_t cost;
    };
    struct Frame {
        const SceneNode* node;
        int next;
        BoundingBox box;  // in the node's own frame
        std::int64_t budgetAtEntry;
        bool pathDependent;  // a node was skipped for being on the path
    };
    std::unordered_map<const SceneShape*, BoundingBox> shapeBoxes;
    std::unordered_map<const SceneNode*, Known> known;
    std::unordered_set<const SceneNode*> onPath;
    std::vector<Frame> path;
    std::int64_t budget = model.instanceBudget();
    BoundingBox box;

    auto addToParent = [&](const BoundingBox& nodeBox) {
        if (path.empty())
            box.add(transformBox(nodeBox, model.baseTransform()));
        else
            path.back().box.add(nodeBox);
    };
    // False when the node does not fit the budget whole: its entries that
    // fit are counted, and every walk stops there.
    auto enter = [&](const SceneNode* node) {
        const auto found = known.find(node);
        if (found != known.end() && found->second.cost <= budget) {
            budget -= found->second.cost;
            addToParent(found->second.box);
            return true;
        }
        Frame frame{node, 0, BoundingBox{}, budget, false};
        const std::size_t entries = node->entriesWithin(budget);
        const bool whole = entries == static_cast<std::size_t>(node->shapeCount()) && budget >= 0;
        for (int s = 0; s < static_cast<int>(entries); ++s) {
            const SceneShape* shape = node->shapeAt(s);
            if (!shape) continue;
            auto cached = shapeBoxes.find(shape);
            if (cached == shapeBoxes.end()) cached = shapeBoxes.emplace(shape, shapeBox(*shape)).first;
            const ShapeInstance* instance = node->shapeInstanceAt(s);
            frame.box.add(instance && instance->transformed ? transformBox(cached->second, instance->transform)
                                                            : cached->second);
        }
        if (!whole) {
            // Drawing ends inside this node, with the entries that fit.
            addToParent(transformBox(frame.box, node->localTransform()));
            return false;
        }
        onPath.insert(node);
        path.push_back(frame);
        return true;
    };
    auto leave = [&](bool whole) {
        Frame frame = path.back();
        path.pop_back();
        onPath.erase(frame.node);
        const BoundingBox nodeBox = transformBox(frame.box, frame.node->localTransform());
        if (whole && !frame.pathDependent) known[frame.node] = {nodeBox, frame.budgetAtEntry - budget};
        if (frame.pathDependent && !path.empty()) path.back().pathDependent = true;
        addToParent(nodeBox);
    };

    for (int r = 0; r < model.rootNodeCount() && budget >= 0; ++r) {
        const SceneNode* root = model.rootNodeAt(r);
        if (!root || !enter(root)) continue;
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next == frame.node->childCount()) {
                leave(true);
                continue;
            }
            const SceneNode* child = frame.node->childAt(frame.next++);
            if (!child) continue;
            const SceneNode* target = child->isInstance() ? child->instanceTarget() : child;
            if (!target) continue;
            if (onPath.count(target)) {
                frame.pathDependent = true;
                continue;
            }
            if (!enter(target)) {
                // What was walked so far is drawn; nothing after it is.
                while (!path.empty()) leave(false);
            }
        }
    }
    // A document whose scene places nothing: its shapes as they stand.
    if (box.empty) {
        for (int s = 0; s < model.shapeCount(); ++s)
            if (const SceneShape* shape = model.shapeAt(s))
                box.add(transformBox(shapeBox(*shape), model.baseTransform()));
    }
    return box;
}

void addObjModel(BoundingBox& box, const ObjModel* model)
{
    if (!model) return;
    for (std::size_t i = 1; i <= model->vertexCount && (i + 1) * 3 <= model->vertices.size(); ++i)
        box.add(model->vertices[i * 3], model->vertices[i * 3 + 1], model->vertices[i * 3 + 2]);
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void appendSlot(std::string& text, const char* label, const ObjModel* model)
{
    if (!model) return;
    char count[32];
    // A file that gave no triangle (empty, or not a model at all) says so.
    if (model->triangleCount == 0) std::snprintf(count, sizeof count, ": no triangles read");
    else std::snprintf(count, sizeof count, ": %u tri", model->triangleCount);
    if (!text.empty()) text += "   ";
    text += std::string(label) + baseName(model->path) + count;
}

}  // namespace

BoundingBox Renderer::loadedBounds() const
{
    BoundingBox box;
    if (colladaLoaded_) box.add(documentBounds(*sceneModel_));
    addObjModel(box, octreeModel_);
    addObjModel(box, plainModel_);
    if (box.empty) return box;
    for (int i = 0; i < 3; ++i) {
        box.min[i] *= zoom_;
        box.max[i] *= zoom_;
    }
    return box;
}

bool Renderer::frameLoadedModels(double aspect, ExamineOrbit* orbit)
{
    BoundingBox box = loadedBounds();
    if (box.empty) return false;
    BoundingSphere sphere = sphereAround(box);
    const double unzoomed = sphere.radius / zoom_;
    if (unzoomed > 0.0 && std::isfinite(unzoomed)) {
        for (int step = 0; step < 30 && unzoomed * zoom_ < kMinFramedRadius; ++step) zoom_ *= 10.0;
        for (int step = 0; step < 30 && unzoomed * zoom_ > kMaxFramedRadius; ++step) zoom_ *= 0.1;
        const double factor = zoom_ / (sphere.radius / unzoomed);
        for (int i = 0; i < 3; ++i) sphere.centre[i] *= factor;
        sphere.radius = unzoomed * zoom_;
    }
    // A single point still gets a view of some size around it.
    if (sphere.radius < kMinFramedRadius) sphere.radius = kMinFramedRadius;
    // Seen from the side the eye is on: facing the centre across the
    // ground, from above. An eye straight above the centre keeps its heading.
    const double dx = sphere.centre[0] - sources_.eye->getX();
    const double dz = sphere.centre[2] - sources_.eye->getZ();
    if (std::hypot(dx, dz) > 1e-9 * std::max(1.0, sphere.radius))
        sources_.eye->setHeading(static_cast<float>(std::atan2(dx, -dz) * 180.0 / M_PI));
    sources_.eye->setPitch(static_cast<float>(kFramingPitch));
    const std::array<double, 3> eye =
        framingEye(sphere, sources_.eye->getHeading(), sources_.eye->getPitch(), kFieldOfView, aspect);
    sources_.eye->setPosition(eye[0], eye[1], eye[2]);
    if (orbit) orbit->setCentre(sphere.centre, framingDistance(sphere.radius, kFieldOfView, aspect));
    return true;
}

bool Renderer::loadedModelsVisible(double aspect, int heightPixels, double minPixels) const
{
    const BoundingBox box = loadedBounds();
    if (box.empty) return true;  // nothing to look for
    const BoundingSphere sphere = sphereAround(box);
    const std::array<double, 3> v = {sphere.centre[0] - sources_.eye->getX(), sphere.centre[1] - sources_.eye->getY(),
                                     sphere.centre[2] - sources_.eye->getZ()};
    const double distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(distance > sphere.radius)) return true;  // the eye is inside it
    const std::array<double, 3> forward = viewDirection(
        sources_.eye->getHeading() + sources_.eye->getViewYawOffset(),
        sources_.eye->getPitch() + sources_.eye->getViewPitchOffset());
    const double cosine = (v[0] * forward[0] + v[1] * forward[1] + v[2] * forward[2]) / distance;
    const double angle = std::acos(std::max(-1.0, std::min(1.0, cosine)));
    const double angularRadius = std::asin(sphere.radius / distance);
    const double halfFovY = kFieldOfView * M_PI / 360.0;
    const double halfDiagonal = std::atan(std::tan(halfFovY) * std::sqrt(1.0 + aspect * aspect));
    if (angle - angularRadius > halfDiagonal) return false;
    const double pixelsAcross = 2.0 * angularRadius / (2.0 * halfFovY) * heightPixels;
    return pixelsAcross >= minPixels;
}

std::string Renderer::loadedSummary() const
{
    std::string text;
    if (colladaLoaded_) {
        char count[32];
        std::snprintf(count, sizeof count, ": %d tri", sceneModel_->totalTriangles());
        text = baseName(sceneModel_->name()) + count;
    }
    appendSlot(text, "plain ", plainModel_);
    appendSlot(text, "octree ", octreeModel_);
    appendSlot(text, "actor ", actorModel_);
    appendSlot(text, "vehicle ", vehicleModel_);
    return text;
}

void Renderer::readCapture()
{
    captureRequested_ = false;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return;
    captureWidth_ = viewport[2];
    captureHeight_ = viewport[3];
    capture_.assign(static_cast<std::size_t>(captureWidth_) * captureHeight_ * 3, 0);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], captureWidth_, captureHeight_, GL_RGB, GL_UNSIGNED_BYTE,
                 capture_.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

bool Renderer::takeCapture(std::vector<unsigned char>& rgb, int& width, int& height)
{
    if (capture_.empty()) return false;
    rgb.swap(capture_);
    capture_.clear();
    width = captureWidth_;
    height = captureHeight_;
    return true;
}
