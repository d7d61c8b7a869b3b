// What the view shows as a whole: the bounds of the loaded models, framing
// the eye on them, the status summary of what is loaded, and reading a
// drawn frame back for a screenshot.
#include "render/Renderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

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
// Framing looks down at the model from this pitch (degrees, negative down),
// so that flat scenes are seen from above rather than edge-on.
constexpr double kFramingPitch = -30.0;
constexpr double kMaxFramedRadius = 4000.0;

void addShape(BoundingBox& box, const SceneShape& shape, const SceneNode::Matrix& m)
{
    for (int i = 0; i < shape.vertexCount(); ++i) {
        const std::array<float, 3>& v = shape.vertex(i);
        box.add(m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
                m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]);
    }
}

// The shapes of the node trees as they are drawn: the model's base
// transform, then each node's transform, instance targets in place of their
// placeholders, a node already on the path not entered again.
BoundingBox documentBounds(const SceneModel& model)
{
    BoundingBox box;
    struct Frame {
        const SceneNode* node;
        int next;
        SceneNode::Matrix transform;
    };
    for (int r = 0; r < model.rootNodeCount(); ++r) {
        const SceneNode* root = model.rootNodeAt(r);
        if (!root) continue;
        std::vector<Frame> path;
        std::unordered_set<const SceneNode*> onPath;
        auto enter = [&](const SceneNode* node, const SceneNode::Matrix& parent) {
            path.push_back({node, 0, multiplyMatrices(parent, node->localTransform())});
            onPath.insert(node);
            for (int s = 0; s < node->shapeCount(); ++s) {
                const SceneShape* shape = node->shapeAt(s);
                if (!shape) continue;
                const ShapeInstance* instance = node->shapeInstanceAt(s);
                if (instance && instance->transformed)
                    addShape(box, *shape, multiplyMatrices(path.back().transform, instance->transform));
                else
                    addShape(box, *shape, path.back().transform);
            }
        };
        enter(root, model.baseTransform());
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next == frame.node->childCount()) {
                onPath.erase(frame.node);
                path.pop_back();
                continue;
            }
            const SceneNode* child = frame.node->childAt(frame.next++);
            if (!child) continue;
            const SceneNode* target = child->isInstance() ? child->instanceTarget() : child;
            if (!target || onPath.count(target)) continue;
            const SceneNode::Matrix transform = frame.transform;
            enter(target, transform);
        }
    }
    // A document whose scene places nothing: its shapes as they stand.
    if (box.empty) {
        for (int s = 0; s < model.shapeCount(); ++s)
            if (const SceneShape* shape = model.shapeAt(s)) addShape(box, *shape, model.baseTransform());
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
    std::snprintf(count, sizeof count, ": %u tri", model->triangleCount);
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
    const double dx = sphere.centre[0] - viewpoint_->getX();
    const double dz = sphere.centre[2] - viewpoint_->getZ();
    if (std::hypot(dx, dz) > 1e-9 * std::max(1.0, sphere.radius))
        viewpoint_->setHeading(static_cast<float>(std::atan2(dx, -dz) * 180.0 / M_PI));
    viewpoint_->setPitch(static_cast<float>(kFramingPitch));
    const std::array<double, 3> eye =
        framingEye(sphere, viewpoint_->getHeading(), viewpoint_->getPitch(), kFieldOfView, aspect);
    viewpoint_->setPosition(eye[0], eye[1], eye[2]);
    if (orbit) orbit->setCentre(sphere.centre, framingDistance(sphere.radius, kFieldOfView, aspect));
    return true;
}

bool Renderer::loadedModelsVisible(double aspect, int heightPixels, double minPixels) const
{
    const BoundingBox box = loadedBounds();
    if (box.empty) return true;  // nothing to look for
    const BoundingSphere sphere = sphereAround(box);
    const std::array<double, 3> v = {sphere.centre[0] - viewpoint_->getX(), sphere.centre[1] - viewpoint_->getY(),
                                     sphere.centre[2] - viewpoint_->getZ()};
    const double distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(distance > sphere.radius)) return true;  // the eye is inside it
    const std::array<double, 3> forward = viewDirection(
        viewpoint_->getHeading() + viewpoint_->getViewYawOffset(),
        viewpoint_->getPitch() + viewpoint_->getViewPitchOffset());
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
