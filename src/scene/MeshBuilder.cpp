/*
 * Sets up a scene that holds one mesh and closes it once a reader has filled the shape. The
 * constructor empties the model, allocate() makes the shape that shape() then hands out, and
 * finish() hangs it on a root node and counts its triangles. The calls must come in that order,
 * and finish() needs an allocate() that succeeded, since shape_ is null until then.
 */
#include "scene/MeshBuilder.h"

#include <memory>

#include "base/ErrorLog.h"
#include "scene/SceneModel.h"

MeshBuilder::MeshBuilder(SceneModel& model, ErrorLog& log, const std::string& path)
    : model_(model), log_(log), path_(path)
{
    model_.reset();
    model_.setName(path);
}

std::string MeshBuilder::tooManyTriangles() { return "more than " + std::to_string(kMaxTriangles) + " triangles"; }

LoadOutcome MeshBuilder::allocate(std::int64_t vertices, std::int64_t normals, std::int64_t colors,
                                  std::int64_t triangles)
{
    // Both limits are tested before the model is given a material or a shape, so a refusal leaves
    // nothing half made. INT_MAX / 3 is 715827882 triangles, whose 2147483646 corners still fit an
    // int.
    if (triangles > kMaxTriangles) return LoadOutcome::refused(tooManyTriangles());
    if (vertices > INT_MAX || normals > INT_MAX || colors > INT_MAX)
        return LoadOutcome::refused("more than " + std::to_string(INT_MAX) + " vertices");
    SceneMaterial grey;
    grey.name = "default";
    grey.red = grey.green = grey.blue = kDefaultGrey;
    model_.addMaterial(grey, "default");
    shape_ = model_.newShape();
    if (!shape_) return LoadOutcome::failed("the mesh could not be made");
    shape_->setId(path_);
    shape_->addVertexCapacity(vertices);
    shape_->addNormalCapacity(normals);
    shape_->addColorCapacity(colors);
    shape_->addTriangleCapacity(triangles);
    model_.allocateShapes();
    shape_->beginRun(0, 0);
    triangles_ = triangles;
    return LoadOutcome::loaded(triangles);
}

LoadOutcome MeshBuilder::finish()
{
    auto node = std::make_unique<SceneNode>(path_, log_);
    node->addShape(shape_);
    model_.addRootNode(node);
    model_.addTriangles(shape_->cornerCount() / 3);
    model_.checkShapeIndices();
    model_.resolveInstances();
    if (model_.totalTriangles() == 0) log_.addError(2, "No triangles found", path_);
    return LoadOutcome::loaded(model_.totalTriangles());
}
