// Posing a skin built by hand: split over threads, the pass gives the very
// vertices and normals of one thread; a skin whose indices name nothing it
// holds is left in its rest shape.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "scene/SceneModel.h"

namespace {

// A row of `vertices` vertices along x, each moved by the two joints
// nearest it (of four, chained along x, each turned a little about z).
struct Row {
    SceneModel model{test::ownLog()};
    SceneShape* base = nullptr;
    ShapeInstance* instance = nullptr;
    SceneSkin* skin = nullptr;

    explicit Row(int vertices)
    {
        base = model.newShape();
        base->addVertexCapacity(vertices);
        base->addNormalCapacity(vertices);
        base->addTriangleCapacity(vertices - 2);
        model.addTriangles(vertices - 2);
        model.allocateShapes();
        for (int i = 0; i < vertices; ++i) {
            base->addVertex(i * 0.001, (i % 2) * 0.1, 0.0);
            base->addNormal(0.0, std::sin(i * 0.01) * SceneShape::kDocumentNormalScale,
                            std::cos(i * 0.01) * SceneShape::kDocumentNormalScale);
        }
        base->beginRun(0, 0);
        for (int i = 0; i + 2 < vertices; ++i)
            for (int c : {i, i + 1, i + 2}) base->addCorner(c, c, SceneShape::kAbsent, 0);
        auto root = std::make_unique<SceneNode>("j0", test::ownLog());
        std::vector<SceneNode*> joints{root.get()};
        for (int j = 1; j < 4; ++j) {
            auto child = std::make_unique<SceneNode>("j" + std::to_string(j), test::ownLog());
            SceneNode* raw = child.get();
            const double a = 0.1 * j;
            const double m[16] = {std::cos(a), -std::sin(a), 0, vertices * 0.00025, std::sin(a), std::cos(a), 0, 0,
                                  0, 0, 1, 0, 0, 0, 0, 1};
            raw->setMatrix(m);
            joints.back()->addChild(child);
            joints.push_back(raw);
        }
        skin = model.newSkin();
        for (int j = 0; j < 4; ++j) {
            skin->joints.push_back(joints[static_cast<std::size_t>(j)]);
            SceneMatrix inverse{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            inverse[12] = -vertices * 0.00025 * j;
            skin->inverseBindMatrices.push_back(inverse);
        }
        for (int i = 0; i < vertices; ++i) {
            skin->vertexFirst.push_back(static_cast<std::int64_t>(skin->influences.size()));
            const int near = std::min(3, i * 4 / vertices);
            skin->influences.push_back({near, 0.75f});
            skin->influences.push_back({(near + 1) % 4, 0.25f});
        }
        skin->vertexFirst.push_back(static_cast<std::int64_t>(skin->influences.size()));
        instance = model.newShapeInstance();
        instance->skin = skin;
        instance->deformed = model.newDeformedShape(*base);
        auto body = std::make_unique<SceneNode>("body", test::ownLog());
        body->addShape(instance->deformed, instance);
        model.addRootNode(body);
        model.addRootNode(root);
        model.resolveInstances();
    }
    std::vector<std::array<float, 3>> positions() const
    {
        std::vector<std::array<float, 3>> out;
        for (int i = 0; i < instance->deformed->vertexCount(); ++i) out.push_back(instance->deformed->vertex(i));
        for (int i = 0; i < instance->deformed->normalCount(); ++i) out.push_back(instance->deformed->normal(i));
        return out;
    }
};

}  // namespace

TEST(SceneDeformers, ThreadsGiveTheVerticesOfOneThread)
{
    const int vertices = 70000;  // enough for several threads
    Row one(vertices);
    one.model.addDeformer(*one.instance, *one.base);
    one.model.setDeformerThreads(1);
    one.model.poseDeformers();
    Row many(vertices);
    many.model.addDeformer(*many.instance, *many.base);
    many.model.setDeformerThreads(4);
    many.model.poseDeformers();
    const auto single = one.positions();
    EXPECT_TRUE(single == many.positions());
    // Posed, not left at rest: the last vertex follows the turned joints.
    EXPECT_GT(std::abs(single[static_cast<std::size_t>(vertices) - 1][1] - one.base->vertex(vertices - 1)[1]), 0.01f);
}

TEST(SceneDeformers, SkinsNamingMissingJointsStayAtRest)
{
    Row row(100);
    row.skin->influences[7].joint = 4;  // there are four joints
    row.model.addDeformer(*row.instance, *row.base);
    row.model.poseDeformers();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(row.instance->deformed->vertex(i), row.base->vertex(i)) << i;
}
