// Matrix elements in the layouts exporters and hand edits give them (on the
// tag's line, on the next line, a row a line, in two halves), and chains of
// controllers: followed up to their limit, and reported once when they lead
// nowhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using test::colladaLibrary;
using test::errorEntries;

const std::string kLooks = test::redMaterialLibraries();

// One triangle, geometry "g".
const std::string kGeometry = test::oneTriangleGeometry();

// The looks and geometry "g" go ahead of the body, so a body can name "#g" without defining it.
// The pieces are joined as they are, so a body has to bring its own line ends: the matrix layouts
// depend on where lines break.
std::string document(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n" + kLooks + kGeometry + body + "</COLLADA>\n";
}

std::string scene(const std::string& nodes)
{
    return colladaLibrary("visual_scenes", "    <visual_scene id=\"s\">\n" + nodes + "    </visual_scene>\n");
}

std::string controller(const std::string& id, const std::string& source, const std::string& matrix = "")
{
    // `source` and `id` are given bare and the '#' is added here. An empty `matrix` leaves the
    // bind_shape_matrix element out altogether, which is a different case from an identity matrix:
    // the tests expect no shape instance for such a skin.
    return "    <controller id=\"" + id + "\">\n      <skin source=\"#" + source + "\">\n" + matrix +
           "      </skin>\n    </controller>\n";
}

SceneModel& loadText(const std::string& text)
{
    // The model returned belongs to the renderer, not to the caller. Each call writes and loads
    // the same file name, so tests take a fresh reference per document instead of keeping one
    // across loads.
    Renderer& renderer = test::engine();
    renderer.setTextureDirectory(".");
    test::writeFile("matrices.dae", text);
    EXPECT_TRUE(renderer.loadColladaDocument("matrices.dae"));
    return *renderer.sceneModel();
}

// Where the column-order matrix puts the point.
std::array<double, 3> apply(const SceneNode::Matrix& m, double x, double y, double z)
{
    // The document writes matrices row by row, while `m` holds columns, so the fourth number of
    // each text row ends up in m[12], m[13] and m[14]. The point's w is taken as 1 and the bottom
    // row is ignored.
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// The layouts of one matrix, `tag` in them: it moves by (5, 7, 0) and scales
// x by 2.
struct Layout {
    const char* name;
    std::string text;  // with TAG for the element's name
};

std::vector<Layout> layouts()
{
    const std::string i = "          ";  // the numbers' indent
    // All layouts must give the same matrix, so one expected point serves them all. In the last
    // one the 9s show up a reader that merely takes sixteen numbers in sequence: it would send (1,
    // 1, 1) to (7, 10, 16) instead of (7, 8, 1).
    return {
        {"on the tag's line", "        <TAG>2 0 0 5 0 1 0 7 0 0 1 0 0 0 0 1</TAG>\n"},
        {"all on the next line", "        <TAG>\n" + i + "2 0 0 5 0 1 0 7 0 0 1 0 0 0 0 1\n        </TAG>\n"},
        {"a row a line",
         "        <TAG>\n" + i + "2 0 0 5\n" + i + "0 1 0 7\n" + i + "0 0 1 0\n" + i + "0 0 0 1\n        </TAG>\n"},
        {"two halves", "        <TAG>\n" + i + "2 0 0 5 0 1 0 7\n" + i + "0 0 1 0 0 0 0 1\n        </TAG>\n"},
        {"next line, end tag after the numbers", "        <TAG>\n" + i + "2 0 0 5 0 1 0 7 0 0 1 0 0 0 0 1</TAG>\n"},
        {"rows of more than four numbers: the first four each",
         "        <TAG>\n" + i + "2 0 0 5 9\n" + i + "0 1 0 7 9\n" + i + "0 0 1 0 9\n" + i + "0 0 0 1 9\n        </TAG>\n"},
    };
}

std::string withTag(std::string text, const std::string& tag)
{
    // The search resumes behind the inserted name, so inserted text is never searched again. Each
    // layout holds TAG twice, in the start and the end tag, and both must change for the XML to
    // match.
    for (std::size_t at = text.find("TAG"); at != std::string::npos; at = text.find("TAG", at + tag.size()))
        text.replace(at, 3, tag);
    return text;
}

}  // namespace

TEST(ColladaMatrices, NodeMatricesReadInEveryLayout)
{
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        SceneModel& model = loadText(document(scene("      <node id=\"n\">\n" + withTag(layout.text, "matrix") +
                                                    "        <instance_geometry url=\"#g\"/>\n      </node>\n")));
        // An ASSERT rather than an EXPECT, because the next line dereferences the node.
        ASSERT_EQ(model.rootNodeCount(), 1);
        const SceneNode& node = *model.rootNodeAt(0);
        const std::array<double, 3> p = apply(node.localTransform(), 1, 1, 1);
        // From (1, 1, 1): x = 2 * 1 + 5 = 7, y = 1 + 7 = 8, z = 1. Small whole numbers are exact
        // in a double, so the comparison needs no tolerance.
        EXPECT_EQ(p, (std::array<double, 3>{7, 8, 1}));
        // The element after the matrix is still read.
        EXPECT_EQ(node.shapeCount(), 1);
        EXPECT_EQ(model.drawnTriangles(), 1);
        EXPECT_EQ(errorEntries(), std::vector<std::string>{});
    }
}

TEST(ColladaMatrices, BindShapeMatricesReadInEveryLayout)
{
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        // Both controllers skin the same geometry, and only the first has a matrix. A matrix left
        // over from the first, or a reader that ran past its end, would show in the second node.
        SceneModel& model = loadText(document(
            colladaLibrary("controllers", controller("skin", "g", withTag(layout.text, "bind_shape_matrix")) +
                                              controller("after", "g")) +
            scene("      <node id=\"n\">\n        <instance_controller url=\"#skin\"/>\n      </node>\n"
                  "      <node id=\"m\">\n        <instance_controller url=\"#after\"/>\n      </node>\n")));
        ASSERT_EQ(model.rootNodeCount(), 2);
        const SceneNode& node = *model.rootNodeAt(0);
        ASSERT_EQ(node.shapeCount(), 1);
        ASSERT_NE(node.shapeAt(0), nullptr);
        const ShapeInstance* instance = node.shapeInstanceAt(0);
        // The bind shape matrix is looked for on the shape's instance, since the node has no
        // transform of its own in this document.
        ASSERT_TRUE(instance && instance->transformed);
        EXPECT_EQ(apply(instance->transform, 1, 1, 1), (std::array<double, 3>{7, 8, 1}));
        // The controller after it is read as it stands: untransformed.
        const SceneNode& other = *model.rootNodeAt(1);
        ASSERT_EQ(other.shapeCount(), 1);
        EXPECT_NE(other.shapeAt(0), nullptr);
        // The shape is there but has no instance record, so code using shapeInstanceAt has to
        // expect null even for an entry that is drawn.
        EXPECT_EQ(other.shapeInstanceAt(0), nullptr);
        EXPECT_EQ(model.drawnTriangles(), 2);
        EXPECT_EQ(errorEntries(), std::vector<std::string>{});
    }
}

// A matrix cut short by a tag: the rows read stand, the rest are zero, and
// the tag is read as what it is rather than taken as a row.
TEST(ColladaMatrices, ATagEndsAShortMatrixAndIsStillRead)
{
    SceneModel& model = loadText(document(scene(
        "      <node id=\"n\">\n        <matrix>\n          1 0 0 5\n"
        "          <instance_geometry url=\"#g\"/>\n        </matrix>\n      </node>\n")));
    ASSERT_EQ(model.rootNodeCount(), 1);
    const SceneNode& node = *model.rootNodeAt(0);
    // The one row read gives x = 1 + 5 = 6. The zero rows give y = 0 and z = 0, where rows filled
    // up from the identity would give (6, 1, 1).
    EXPECT_EQ(apply(node.localTransform(), 1, 1, 1), (std::array<double, 3>{6, 0, 0}));
    // The geometry instance stands inside the matrix element, yet it counts as the node's shape.
    EXPECT_EQ(node.shapeCount(), 1);
}

TEST(ColladaMatrices, ControllerChainsAreFollowedToTheirLimitAndReportedOnce)
{
    // A chain of n skins c1 -> c2 -> ... -> cn -> `end`, the first moving by
    // (0, 5, 0).
    auto chain = [](const std::string& prefix, int n, const std::string& end) {
        std::string text;
        for (int i = 1; i <= n; ++i) {
            // The last skin names `end`: the geometry closes the chain properly, while a
            // controller's id makes a circle. With n = 3 and end "c2" the chain runs c1, c2, c3,
            // c2, so the repeat is not the controller it started from.
            const std::string source = i == n ? end : prefix + std::to_string(i + 1);
            text += controller(prefix + std::to_string(i), source,
                               i == 1 ? "        <bind_shape_matrix>1 0 0 0 0 1 0 5 0 0 1 0 0 0 0 1</bind_shape_matrix>\n"
                                      : "");
        }
        return text;
    };
    // The limit is inclusive: sixteen controllers draw, seventeen do not. A circle of sixteen must
    // still be reported as circular, not as too long. Entries name the controller the url asks
    // for, so a missing source at c3 is reported under c1.
    struct Case {
        const char* name;
        std::string controllers;
        std::string url;
        bool drawn;
        std::vector<std::string> errors;
    } cases[] = {
        {"one controller", chain("c", 1, "g"), "c1", true, {}},
        {"sixteen controllers, the limit", chain("c", 16, "g"), "c1", true, {}},
        {"seventeen controllers", chain("c", 17, "g"), "c1", false, {"2 Controller chain longer than 16 c1"}},
        {"a circle of two", chain("c", 2, "c1"), "c1", false, {"2 Controller chain is circular c1"}},
        {"a controller naming itself", chain("c", 1, "c1"), "c1", false, {"2 Controller chain is circular c1"}},
        {"a circle of sixteen", chain("c", 16, "c1"), "c1", false, {"2 Controller chain is circular c1"}},
        {"a circle entered from outside", chain("c", 3, "c2"), "c1", false, {"2 Controller chain is circular c1"}},
        {"a source that is not there", chain("c", 3, "gone"), "c1", false, {"2 Controller source not found c1"}},
        {"a skin without a source", "    <controller id=\"c1\">\n      <skin>\n      </skin>\n    </controller>\n",
         "c1", false, {"2 Controller source not found c1"}},
        {"a url naming no controller", chain("c", 1, "g"), "none", false, {"2 Controller not found none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two instances of it: the problem is still reported once.
        const std::string instance = "        <instance_controller url=\"#" + c.url + "\"/>\n";
        SceneModel& model = loadText(document(colladaLibrary("controllers", c.controllers) +
                                              scene("      <node id=\"a\">\n" + instance + "      </node>\n"
                                                    "      <node id=\"b\">\n" + instance + "      </node>\n")));
        ASSERT_EQ(model.rootNodeCount(), 2);
        for (int n = 0; n < 2; ++n) {
            const SceneNode& node = *model.rootNodeAt(n);
            // A failed chain still leaves its entry in the node, with a null shape, so the count
            // is 1 whether or not anything is drawn.
            ASSERT_EQ(node.shapeCount(), 1);
            EXPECT_EQ(node.shapeAt(0) != nullptr, c.drawn);
            const ShapeInstance* moved = node.shapeInstanceAt(0);
            EXPECT_EQ(moved != nullptr, c.drawn);
            if (moved) {
                // Only c1 carries a matrix, so the 5 in y shows that the first skin's transform is
                // kept while the chain is followed down to the geometry.
                EXPECT_EQ(moved->transform[13], 5.0);
            }
        }
        // Two instances of a one-triangle geometry give 2.
        EXPECT_EQ(model.drawnTriangles(), c.drawn ? 2 : 0);
        // The whole list is compared, so a second entry from node "b", or one left from an earlier
        // case, fails here.
        EXPECT_EQ(errorEntries(), c.errors);
    }
}
