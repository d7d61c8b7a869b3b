// What the view shows as a whole: the bounds of the loaded models, framing
// the eye on them, and reading a drawn frame back for a screenshot.
#include "render/Renderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "navigation/Entity.h"
#include "render/ModelExtent.h"
#include "scene/SceneModel.h"
#include "scene/SceneNode.h"
#include "scene/SceneShape.h"
#include "scene/SceneWalk.h"
#include "scripting/ScriptRunner.h"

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

// The facing of triangles under the transform. Area vectors map exactly
// through the cofactor matrix of the linear part (its columns are the cross
// products of the matrix's columns), mirrors included; areas are scaled by
// its mean length, exact for rotations and uniform scales and near enough
// for the framing's comparison under the rest.
FacingSum transformFacing(const FacingSum& facing, const SceneNode::Matrix& m)
{
    const std::array<double, 3> c[3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    const auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const std::array<double, 3> cofactor[3] = {cross(c[1], c[2]), cross(c[2], c[0]), cross(c[0], c[1])};
    FacingSum out;
    double squares = 0.0;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
            out.vector[i] += cofactor[k][i] * facing.vector[k];
            squares += cofactor[k][i] * cofactor[k][i];
        }
    out.area = facing.area * std::sqrt(squares / 3.0);
    return out;
}

Extent transformExtent(const Extent& extent, const SceneNode::Matrix& m)
{
    return {transformBox(extent.box, m), transformFacing(extent.facing, m)};
}

// The shape's box from its vertices and, with `withFacing`, the facing of
// the triangles drawing draws (those whose three corners name vertices).
Extent shapeExtent(const SceneShape& shape, bool withFacing)
{
    Extent extent;
    for (int i = 0; i < shape.vertexCount(); ++i) {
        const std::array<float, 3>& v = shape.vertex(i);
        extent.box.add(v[0], v[1], v[2]);
    }
    if (!withFacing) return extent;
    const int vertices = shape.vertexCount();
    const int triangles = shape.cornerCount() / 3;
    for (int t = 0; t < triangles; ++t) {
        const int a = shape.corner(3 * t).position;
        const int b = shape.corner(3 * t + 1).position;
        const int c = shape.corner(3 * t + 2).position;
        if (a < 0 || b < 0 || c < 0 || a >= vertices || b >= vertices || c >= vertices) continue;
        extent.facing.addTriangle(shape.vertex(a).data(), shape.vertex(b).data(), shape.vertex(c).data());
    }
    return extent;
}

}  // namespace

// The extent of the node trees as drawing walks them (the scene's walk,
// within the same steps). Each shape's extent is made from its vertices (and
// triangles) once and transformed as a whole for every instance; each
// node's extent is gathered in its own frame and transformed into its
// parent's, and kept, with the steps its subtree took, once the subtree
// has been walked whole: a later instance of it that fits the steps left
// takes them and transforms the extent instead of walking again. The
// facing is gathered with `withFacing` only: the box alone needs no pass
// over the triangles.
Extent documentExtent(const SceneModel& model, bool withFacing)
{
    struct Gather : SceneVisitor {
        struct Known {
            Extent extent;  // in the parent's frame (the node's transform applied)
            std::int64_t steps;
        };
        const SceneModel& model;
        bool withFacing;
        std::unordered_map<const SceneShape*, Extent> shapeExtents;
        std::unordered_map<const SceneNode*, Known> kept;
        std::vector<Extent> open;  // of the nodes on the path, each in its own frame
        Extent total;

        Gather(const SceneModel& m, bool facing) : model(m), withFacing(facing) {}
        void addToParent(const Extent& nodeExtent)
        {
            if (open.empty()) total.add(transformExtent(nodeExtent, model.baseTransform()));
            else open.back().add(nodeExtent);
        }
        std::int64_t known(const SceneNode& node) const
        {
            const auto found = kept.find(&node);
            return found == kept.end() ? -1 : found->second.steps;
        }
        void reuse(const SceneNode& node, std::size_t) { addToParent(kept.at(&node).extent); }
        void enter(const Placement& place, std::size_t entries)
        {
            open.emplace_back();
            for (std::size_t i = 0; i < entries; ++i) {
                const PlacedEntry entry = place.entry(i);
                if (!entry.shape) continue;
                auto cached = shapeExtents.find(entry.shape);
                if (cached == shapeExtents.end())
                    cached = shapeExtents.emplace(entry.shape, shapeExtent(*entry.shape, withFacing)).first;
                open.back().add(entry.instance && entry.instance->transformed
                                    ? transformExtent(cached->second, entry.instance->transform)
                                    : cached->second);
            }
        }
        void leave(const SceneNode& node, std::size_t, bool, std::int64_t steps)
        {
            const Extent nodeExtent = transformExtent(open.back(), node.localTransform());
            open.pop_back();
            if (steps >= 0) kept[&node] = {nodeExtent, steps};
            addToParent(nodeExtent);
        }
    } gather(model, withFacing);
    model.walk(gather);
    Extent& total = gather.total;
    // A document whose scene places nothing: its shapes as they stand.
    if (total.box.empty) {
        for (int s = 0; s < model.shapeCount(); ++s)
            if (const SceneShape* shape = model.shapeAt(s))
                total.add(transformExtent(shapeExtent(*shape, withFacing), model.baseTransform()));
    }
    return total;
}

BoundingBox Renderer::loadedBounds() const
{
    return models_->bounds(zoom_);
}

bool Renderer::frameLoadedModels(double aspect, ExamineOrbit* orbit)
{
    // Framed in the document's own pose, whatever time the animation is
    // at; the next frame poses it again.
    models_->animation().restoreScenePose();
    Extent extent = models_->extent(zoom_, true);
    // The actor stands in the world outside the zoom: it joins the box as
    // it is, and with it in the frame the zoom stays (zooming would carry
    // the other models away from it).
    const BoundingBox actor = models_->actorBounds(sources_.scripts->getObject());
    if (extent.box.empty && actor.empty) return false;
    if (!extent.box.empty && actor.empty) {
        const double zoomed = sphereAround(extent.box).radius;
        const double unzoomed = zoomed / zoom_;
        if (unzoomed > 0.0 && std::isfinite(unzoomed)) {
            const double before = zoom_;
            for (int step = 0; step < 30 && unzoomed * zoom_ < kMinFramedRadius; ++step) zoom_ *= 10.0;
            for (int step = 0; step < 30 && unzoomed * zoom_ > kMaxFramedRadius; ++step) zoom_ *= 0.1;
            const double factor = zoom_ / before;
            for (int i = 0; i < 3; ++i) {
                extent.box.min[i] *= factor;
                extent.box.max[i] *= factor;
            }
        }
    }
    extent.box.add(actor);
    const BoundingBox& box = extent.box;
    BoundingSphere sphere = sphereAround(box);
    // A single point still gets a view of some size around it.
    if (sphere.radius < kMinFramedRadius) sphere.radius = kMinFramedRadius;
    // From above, and from the side the eye is on: facing the centre across
    // the ground (an eye straight above the centre keeps its heading) -
    // unless the triangles face another way, when the heading that sees
    // their front is taken, so that a one-sided wall, plane or terrain is
    // not framed from behind, where it is culled.
    const double dx = sphere.centre[0] - sources_.eye->getX();
    const double dz = sphere.centre[2] - sources_.eye->getZ();
    const bool across = std::hypot(dx, dz) > 1e-9 * std::max(1.0, sphere.radius);
    const double eyeSide = across ? std::atan2(dx, -dz) * 180.0 / M_PI : sources_.eye->getHeading();
    const double heading = framingHeading(extent.facing, eyeSide, kFramingPitch);
    if (across || heading != eyeSide) sources_.eye->setHeading(static_cast<float>(heading));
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
