// The work budget of a document: what each step of the walks costs (nodes,
// shape entries with and without a shape, children bound or not, the area
// shapes cover), and documents that ask for far more than it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Viewer.h"
#include "Bounded.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"
#include "scene/SceneNode.h"

namespace {

// A large triangle (area 20000 in a 200 x 200 square) and one with no area.
const char* const kLarge = "-100 -100 0 100 -100 0 0 100 0";
const char* const kPoint = "0 0 0 0 0 0 0 0 0";
// A sliver as long as the large one but a hundredth of a unit wide.
const char* const kSliver = "-100 -100 0 100 -100 0 -100 -99.99 0";

std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string node(const std::string& id, const std::string& body)
{
    return "    <node id=\"" + id + "\">\n" + body + "    </node>\n";
}

std::string placeNode(const std::string& id) { return "      <instance_node url=\"#" + id + "\"/>\n"; }
std::string placeShape(const std::string& id) { return "      <instance_geometry url=\"#" + id + "\"/>\n"; }

// One geometry "g" of `triangles` copies of the triangle at `positions`,
// the library nodes and the scene's one root node holding `root`.
std::string document(const std::string& positions, int triangles, const std::string& library,
                     const std::string& root)
{
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n  <library_geometries>\n"
           "    <geometry id=\"g\">\n      <mesh>\n        <float_array id=\"g-p\" count=\"9\">" +
           positions + "</float_array>\n        <triangles material=\"m\" count=\"" + std::to_string(triangles) +
           "\">\n          <input semantic=\"VERTEX\" offset=\"0\"/>\n          <p>" + repeat("0 1 2 ", triangles) +
           "</p>\n        </triangles>\n      </mesh>\n    </geometry>\n  </library_geometries>\n"
           "  <library_nodes>\n" + library + "  </library_nodes>\n  <library_visual_scenes>\n"
           "    <visual_scene id=\"s\">\n" + node("root", root) + "    </visual_scene>\n"
           "  </library_visual_scenes>\n</COLLADA>\n";
}

SceneModel& load(const std::string& text)
{
    Renderer& renderer = test::engine();
    test::writeFile("budget.dae", text);
    EXPECT_TRUE(renderer.loadColladaDocument("budget.dae"));
    return *renderer.sceneModel();
}

int limitEntries()
{
    const std::vector<std::string> errors = test::errorEntries();
    return static_cast<int>(std::count_if(errors.begin(), errors.end(), [](const std::string& e) {
        return e.rfind("2 Instance limit reached ", 0) == 0;
    }));
}

TEST(WorkBudget, EveryStepOfTheWalkIsPaidFor)
{
    constexpr std::int64_t kNode = SceneModel::kNodeCost, kChild = SceneModel::kChildCost,
                           kEmpty = SceneModel::kEmptyEntryCost, kEntry = SceneModel::kShapeEntryCost;
    const struct {
        const char* name;
        std::string text;
        std::int64_t steps, spent, drawn;
    } cases[] = {
        // The root looks at ten children; each is e: five entries without
        // a shape and three children that are bound to nothing.
        {"entries without shapes and unbound children",
         document(kPoint, 1, node("e", repeat(placeShape("none"), 5) + repeat(placeNode("ghost"), 3)),
                  repeat(placeNode("e"), 10)),
         1 + 10 + 10 * (1 + 5 + 3), kNode + 10 * kChild + 10 * (kNode + 5 * kEmpty + 3 * kChild), 0},
        // a looks at b three times; each b looks at a twice, which is on
        // the path and not entered again.
        {"a cycle", document(kPoint, 1, node("a", repeat(placeNode("b"), 3)) + node("b", repeat(placeNode("a"), 2)),
                             placeNode("a")),
         1 + 1 + (1 + 3 + 3 * (1 + 2)), kNode + kChild + kNode + 3 * kChild + 3 * (kNode + 2 * kChild), 0},
        // Shapes that cover nothing cost their entry and triangles only.
        {"four entries of two triangles without area", document(kPoint, 2, "", repeat(placeShape("g"), 4)), 1 + 4,
         kNode + 4 * (kEntry + 2), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneModel& model = load(c.text);
        EXPECT_EQ(limitEntries(), 0);
        EXPECT_EQ(model.walkSteps(), c.steps);
        EXPECT_EQ(model.budgetSpent(), c.spent);
        EXPECT_EQ(model.drawnTriangles(), c.drawn);
    }

    // Children whose creation failed are looked at too.
    ErrorLog log("budget_log.txt");
    SceneModel model(log);
    auto root = std::make_unique<SceneNode>("root", log);
    for (int i = 0; i < 3; ++i) root->addShape(nullptr);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<SceneNode> missing;
        root->addChild(missing);
    }
    ASSERT_TRUE(model.addRootNode(root));
    model.resolveInstances();
    EXPECT_EQ(model.walkSteps(), 1 + 3 + 2);
    EXPECT_EQ(model.budgetSpent(), kNode + 3 * kEmpty + 2 * kChild);
}

TEST(WorkBudget, DocumentsAskingForMoreStopAtTheBudget)
{
    const std::string levels = node("n1", repeat(placeShape("g"), 10)) + node("n2", repeat(placeNode("n1"), 10)) +
                               node("n3", repeat(placeNode("n2"), 10));
    const struct {
        const char* name;
        std::string text;
        bool large;  // of large triangles, each costing its area
    } cases[] = {
        // A thousand million entries and children that draw nothing.
        {"entries without shapes and unbound children",
         document(kLarge, 1,
                  node("e", repeat(placeShape("none"), 1000) + repeat(placeNode("ghost"), 1000)) +
                      node("f", repeat(placeNode("e"), 1000)),
                  repeat(placeNode("f"), 1000)),
         false},
        // A million million children looked at, every one on the path.
        {"a cycle of four, a thousand children each",
         document(kLarge, 1,
                  node("a", placeShape("g") + repeat(placeNode("b"), 1000)) + node("b", repeat(placeNode("c"), 1000)) +
                      node("c", repeat(placeNode("d"), 1000)) + node("d", repeat(placeNode("a"), 1000)),
                  placeNode("a")),
         false},
        // A million large triangles on one another.
        {"large triangles on one another", document(kLarge, 100, levels, repeat(placeNode("n3"), 10)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bounded in a child first: without the budget the walks do not
        // end. Framing and the census walk as drawing does.
        const test::BoundedRun run = test::runBounded(
            [&] {
                test::writeFile("asking.dae", c.text);
                Renderer& renderer = test::engine();
                if (!renderer.loadColladaDocument("asking.dae")) return 1;
                renderer.frameLoadedModels(4.0 / 3.0);
                renderer.sceneModel()->drawnTriangles();
                return 0;
            },
            std::size_t(512) << 20, 120);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.code, 0);

        const SceneModel& model = load(c.text);
        // The unbound children fill the log before the limit is reached.
        EXPECT_EQ(limitEntries(), Viewer::instance().log().entryCount() < ErrorLog::kMaxEntries ? 1 : 0);
        EXPECT_EQ(model.instanceBudget(), SceneModel::kMinInstanceBudget);
        EXPECT_LE(model.budgetSpent(), model.instanceBudget());
        // Every step costs at least one unit.
        EXPECT_GT(model.walkSteps(), 0);
        EXPECT_LE(model.walkSteps(), model.budgetSpent());
        const std::int64_t drawn = model.drawnTriangles();
        if (c.large) {
            // Each covers as much as the whole frame: it costs its area.
            EXPECT_GT(drawn, 0);
            EXPECT_LE(drawn * static_cast<std::int64_t>(SceneModel::kAreaCost), model.budgetSpent());
        } else {
            EXPECT_LE(drawn, 1);
        }
    }
}

TEST(WorkBudget, CoveredAreaIsWeighedAgainstWhatIsPlacedWithIt)
{
    // Twenty placements of one shape of 100 triangles, each in a node of
    // its own with a transform.
    auto placements = [](const std::string& positions, const std::string& transform) {
        std::string root;
        for (int k = 0; k < 20; ++k) {
            std::string t = transform;
            const std::size_t at = t.find('K');
            if (at != std::string::npos) t.replace(at, 1, std::to_string(300 * k));
            root += "      <node id=\"p" + std::to_string(k) + "\">\n" + t + placeShape("g") + "      </node>\n";
        }
        return document(positions, 100, "", root);
    };
    const struct {
        const char* name;
        std::string text;
        std::int64_t drawn;
    } cases[] = {
        // Each placement covers the whole frame again: its area costs 1024
        // units a triangle, and nine placements fit.
        {"large triangles on one another", placements(kLarge, ""), 900},
        // A scale changes the frame with the triangles: the same.
        {"the same scaled a hundredfold", placements(kLarge, "        <scale>100 100 100</scale>\n"), 900},
        // Side by side, each is a smaller part of a larger frame.
        {"large triangles side by side", placements(kLarge, "        <translate>K 0 0</translate>\n"), 2000},
        {"slivers on one another", placements(kSliver, ""), 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneModel& model = load(c.text);
        EXPECT_EQ(model.drawnTriangles(), c.drawn);
        EXPECT_EQ(limitEntries(), c.drawn < 2000 ? 1 : 0);
        EXPECT_LE(model.budgetSpent(), model.instanceBudget());
    }
}

}  // namespace
