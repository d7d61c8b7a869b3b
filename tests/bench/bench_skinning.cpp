// The time of one posing pass over a skinned mesh: 100,000 vertices (and as
// many normals), each moved by 4 of 32 joints, the joints turned anew
// before every pass so that each pass deforms every vertex.
//
// Usage: bench_skinning [runs] [threads]
// Prints the median, the fastest and the slowest of the runs (default 51)
// with posing on one thread, or on `threads` (0: as many as pay).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Bench.h"
#include "TestSupport.h"
#include "scene/SceneModel.h"

namespace {

using bench::Clock;
using bench::msSince;

constexpr int kColumns = 1000;
constexpr int kRows = 100;  // 100,000 vertices
constexpr int kJoints = 32;
constexpr int kInfluences = 4;

// Row-major: a turn of `degrees` about z, then a move along x.
void setTurn(SceneNode& node, double degrees, double x)
{
    const double a = degrees * M_PI / 180.0;
    const double m[16] = {std::cos(a), -std::sin(a), 0, x, std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    node.setMatrix(m);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;

    SceneModel model(test::ownLog());
    SceneShape* base = model.newShape();
    const int vertices = kColumns * kRows;
    const int triangles = 2 * (kColumns - 1) * (kRows - 1);
    base->addVertexCapacity(vertices);
    base->addNormalCapacity(vertices);
    base->addTriangleCapacity(triangles);
    model.addTriangles(triangles);
    model.allocateShapes();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            base->addVertex(c * 0.1, r * 0.1, std::sin(c * 0.01));
            base->addNormal(0.0, 0.0, SceneShape::kDocumentNormalScale);
        }
    base->beginRun(0, 0);
    for (int r = 0; r + 1 < kRows; ++r)
        for (int c = 0; c + 1 < kColumns; ++c) {
            const int a = r * kColumns + c, b = a + 1, d = a + kColumns, e = d + 1;
            for (int corner : {a, b, e, a, e, d}) base->addCorner(corner, corner, SceneShape::kAbsent, 0);
        }

    // A chain of joints along x, each a child of the one before.
    auto root = std::make_unique<SceneNode>("joint0", test::ownLog());
    std::vector<SceneNode*> joints{root.get()};
    for (int j = 1; j < kJoints; ++j) {
        auto child = std::make_unique<SceneNode>("joint" + std::to_string(j), test::ownLog());
        SceneNode* raw = child.get();
        joints.back()->addChild(child);
        joints.push_back(raw);
    }
    auto body = std::make_unique<SceneNode>("body", test::ownLog());
    SceneSkin* skin = model.newSkin();
    for (int j = 0; j < kJoints; ++j) {
        skin->joints.push_back(joints[static_cast<std::size_t>(j)]);
        SceneMatrix inverse{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        inverse[12] = -(kColumns * 0.1 / kJoints) * j;
        skin->inverseBindMatrices.push_back(inverse);
    }
    for (int v = 0; v < vertices; ++v) {
        skin->vertexFirst.push_back(static_cast<std::int64_t>(skin->influences.size()));
        const int near = (v % kColumns) * kJoints / kColumns;
        for (int i = 0; i < kInfluences; ++i)
            skin->influences.push_back({(near + i) % kJoints, i == 0 ? 0.4f : 0.2f});
    }
    skin->vertexFirst.push_back(static_cast<std::int64_t>(skin->influences.size()));
    ShapeInstance* instance = model.newShapeInstance();
    instance->skin = skin;
    instance->deformed = model.newDeformedShape(*base);
    body->addShape(instance->deformed, instance);
    model.addRootNode(body);
    model.addRootNode(root);
    model.resolveInstances();
    model.addDeformer(*instance, *base);
    model.setDeformerThreads(threads);

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        for (int j = 1; j < kJoints; ++j)
            setTurn(*joints[static_cast<std::size_t>(j)], 1.0 + 0.01 * run, kColumns * 0.1 / kJoints);
        const Clock::time_point start = Clock::now();
        model.poseDeformers();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    std::printf("bench_skinning: %d vertices, %d influences each, %d joints, threads %d (0: as many as pay)\n",
                vertices, kInfluences, kJoints, threads);
    std::printf("  posing pass: median %.2f ms, fastest %.2f ms, slowest %.2f ms over %d runs (goal: at most 5 ms)\n",
                times[times.size() / 2], times.front(), times.back(), runs);
    const std::array<float, 3> last = instance->deformed->vertex(vertices - 1);
    std::printf("  last vertex at %.3f %.3f %.3f\n", last[0], last[1], last[2]);
    return 0;
}
