// Skinned meshes drawn in the pose their skeletons hold, through the direct
// and the frame's drawing alike, with their bound texture, and drawn anew
// when they are posed again; mirroring skins lit as plain ones.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "core/Viewer.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using test::colladaLibrary;
using Pixels = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;

constexpr double kEyeDistance = 3.0;

// The model on black, the eye kEyeDistance in front of the origin looking
// down -z, unlit or lit from the eye; the frame's drawing (vertex arrays)
// must give the direct drawing's picture, which is returned.
Pixels render(SceneModel& model, bool lit)
{
    const Pixels direct = test::drawnFromEye(model, kEyeDistance, lit, true);
    EXPECT_TRUE(test::drawnFromEye(model, kEyeDistance, lit, false) == direct)
        << "the frame's drawing differs from the direct one";
    return direct;
}

Rgb at(const Pixels& pixels, double x, double y)
{
    return test::colourAtPoint(pixels, kEyeDistance, x, y);
}

std::string rgbText(const Rgb& c)
{
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

SceneModel& load(const std::string& text, const std::string& directory)
{
    test::drawingEngine();  // textures need the context
    Renderer& renderer = test::engine();
    renderer.setTextureDirectory(directory);
    EXPECT_TRUE(renderer.loadColladaDocument(test::writeFile(directory + "/skins_draw.dae", text)));
    return *renderer.sceneModel();
}

// An arm 100 long and 20 wide along x in a y-up document, textured with the
// halves image along its length (red to x = 50, blue beyond), its end
// (x = 100) following the joint "lower" at x = 50, which the scene turns a
// quarter round about z: the blue half points up. `bindShape` and the
// inverse bind matrices are given; `placed` is where its node stands.
std::string armDocument(const std::string& bindShape, const std::string& binds, const std::string& placed)
{
    const std::string geometry =
        "    <geometry id=\"arm\">\n      <mesh>\n"
        "        <float_array id=\"arm-p\" count=\"18\">0 -10 0 0 10 0 50 -10 0 50 10 0 100 -10 0 100 10 0"
        "</float_array>\n        <float_array id=\"arm-n\" count=\"3\">0 0 1</float_array>\n"
        "        <float_array id=\"arm-t\" count=\"12\">0 0 0 1 0.5 0 0.5 1 1 0 1 1</float_array>\n"
        "        <triangles material=\"paintSG\" count=\"4\">\n"
        "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n"
        "          <input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>\n"
        "          <input semantic=\"TEXCOORD\" source=\"#t\" offset=\"2\"/>\n"
        "          <p>0 0 0 2 0 2 1 0 1 1 0 1 2 0 2 3 0 3 2 0 2 4 0 4 3 0 3 3 0 3 4 0 4 5 0 5</p>\n"
        "        </triangles>\n      </mesh>\n    </geometry>\n";
    const std::string skin =
        "    <controller id=\"arm-skin\">\n      <skin source=\"#arm\">\n"
        "        <bind_shape_matrix>" + bindShape + "</bind_shape_matrix>\n"
        "        <source id=\"joints\">\n          <Name_array id=\"joints-a\" count=\"2\">upper lower</Name_array>\n"
        "        </source>\n        <source id=\"binds\">\n          <float_array id=\"binds-a\" count=\"32\">" +
        binds + "</float_array>\n        </source>\n"
        "        <source id=\"weights\">\n          <float_array id=\"weights-a\" count=\"1\">1</float_array>\n"
        "        </source>\n        <joints>\n          <input semantic=\"JOINT\" source=\"#joints\"/>\n"
        "          <input semantic=\"INV_BIND_MATRIX\" source=\"#binds\"/>\n        </joints>\n"
        "        <vertex_weights count=\"6\">\n          <input semantic=\"JOINT\" source=\"#joints\" offset=\"0\"/>\n"
        "          <input semantic=\"WEIGHT\" source=\"#weights\" offset=\"1\"/>\n"
        "          <vcount>1 1 1 1 1 1</vcount>\n          <v>0 0 0 0 0 0 0 0 1 0 1 0</v>\n"
        "        </vertex_weights>\n      </skin>\n    </controller>\n";
    return "<?xml version=\"1.0\"?>\n<COLLADA>\n  <asset>\n    <up_axis>Y_UP</up_axis>\n  </asset>\n" +
           colladaLibrary("images", "    <image id=\"halves_png\">\n      <init_from>halves.png</init_from>\n"
                                    "    </image>\n") +
           colladaLibrary("effects", "    <effect id=\"tex-fx\">\n      <profile_COMMON>\n"
                                     "        <technique sid=\"common\">\n          <diffuse>\n"
                                     "            <texture texture=\"halves_png\" texcoord=\"CHANNEL2\"/>\n"
                                     "          </diffuse>\n        </technique>\n      </profile_COMMON>\n"
                                     "    </effect>\n") +
           colladaLibrary("materials", "    <material id=\"tex-id\" name=\"tex\">\n"
                                       "      <instance_effect url=\"#tex-fx\"/>\n    </material>\n") +
           colladaLibrary("geometries", geometry) + colladaLibrary("controllers", skin) +
           colladaLibrary("visual_scenes",
                          "    <visual_scene id=\"s\">\n      <node id=\"n\">\n        <translate>" + placed +
                          "</translate>\n        <instance_controller url=\"#arm-skin\">\n"
                          "          <skeleton>#upper</skeleton>\n          <bind_material>\n"
                          "            <technique_common>\n"
                          "              <instance_material symbol=\"paintSG\" target=\"#tex-id\">\n"
                          "                <bind_vertex_input semantic=\"CHANNEL2\" input_semantic=\"TEXCOORD\" "
                          "input_set=\"0\"/>\n              </instance_material>\n"
                          "            </technique_common>\n          </bind_material>\n"
                          "        </instance_controller>\n      </node>\n"
                          "      <node id=\"upper\" sid=\"upper\">\n        <node id=\"lower\" sid=\"lower\">\n"
                          "          <translate>50 0 0</translate>\n          <rotate>0 0 1 90</rotate>\n"
                          "        </node>\n      </node>\n    </visual_scene>\n") +
           "</COLLADA>\n";
}

const std::string kIdentity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
const std::string kBinds = kIdentity + " 1 0 0 -50 0 1 0 0 0 0 1 0 0 0 0 1";

}  // namespace

// The arm is drawn bent, wherever its own node stands, red and blue where
// the texture has them; straightened and posed again, the new pose is drawn
// by both paths (nothing drawn from arrays made for the old one).
TEST(ColladaSkinsDraw, ArmsAreDrawnInTheirSkeletonsPoseWithTheirTexture)
{
    std::filesystem::create_directories("skins_draw");
    test::writeHalvesImage("skins_draw/halves.png");
    SceneModel& model = load(armDocument(kIdentity, kBinds, "-70 -30 0"), "skins_draw");
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    EXPECT_EQ(model.drawnTriangles(), 4);
    const Rgb red = {255, 0, 0}, blue = {0, 0, 255}, black = {0, 0, 0};
    struct Probe {
        const char* name;
        double x, y;
        Rgb bent, straight;
    } probes[] = {
        {"upper half", 0.25, 0.0, red, red},
        {"lower half, bent up", 0.5, 0.35, blue, black},
        {"where the lower half lies straight", 0.85, 0.0, black, blue},
        {"where the node would place it", -0.5, -0.3, black, black},
    };
    Pixels pixels = render(model, false);
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(test::near(at(pixels, p.x, p.y), p.bent, 2)) << rgbText(at(pixels, p.x, p.y));
    }
    SceneNode& lower = *model.rootNodeAt(1)->childAt(0);
    const double straight[16] = {1, 0, 0, 50, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    lower.setMatrix(straight);
    model.poseDeformers();
    pixels = render(model, false);
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(test::near(at(pixels, p.x, p.y), p.straight, 2)) << rgbText(at(pixels, p.x, p.y));
    }
}

// A bind shape matrix that mirrors the arm (y to -y, the inverse bind
// matrices made for the mirrored arm): its faces still face the eye, culled
// by their winding, and are lit as the plain arm's.
TEST(ColladaSkinsDraw, MirroringSkinsAreLitAsPlainOnes)
{
    std::filesystem::create_directories("skins_draw");
    test::writeHalvesImage("skins_draw/halves.png");
    const GLboolean culled = glIsEnabled(GL_CULL_FACE);
    glEnable(GL_CULL_FACE);
    std::vector<Rgb> seen;
    for (const std::string& bindShape : {kIdentity, std::string("1 0 0 0 0 -1 0 0 0 0 1 0 0 0 0 1")}) {
        SCOPED_TRACE(bindShape);
        SceneModel& model = load(armDocument(bindShape, kBinds, "0 0 0"), "skins_draw");
        EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
        const Pixels pixels = render(model, true);
        seen.push_back(at(pixels, 0.5, 0.35));
        EXPECT_GT(seen.back()[2], 40) << rgbText(seen.back());
    }
    if (!culled) glDisable(GL_CULL_FACE);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(test::near(seen[0], seen[1], 2)) << rgbText(seen[0]) << " against " << rgbText(seen[1]);
}
