// Drawing of documents in the forms common exporters write: polygons and
// strips placed by transform elements in a y-up document, coloured through
// material symbols, and textured through sampler chains and absolute paths.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Viewer.h"
#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using test::colladaLibrary;

using Pixels = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;

// Used for drawing and for finding the pixel of a point, which must agree. With the 45 degree view
// the picture reaches about 3 * tan(22.5) = 1.24 world units to each side of the centre, so probes
// have to lie within that.
constexpr double kEyeDistance = 3.0;

// Draws the model on black, the eye kEyeDistance in front of the world
// origin looking down -z; unlit, or lit by GL_LIGHT0 shining from the eye.
// The frame's drawing (vertex arrays) must give the very picture of the
// direct one; the direct one is returned.
Pixels render(SceneModel& model, bool lit = false)
{
    // The two pictures differ only in the last argument, which chooses direct drawing or the
    // frame's vertex arrays; eye and light are the same.
    const auto picture = [&](bool direct) { return test::drawnFromEye(model, kEyeDistance, lit, direct); };
    const Pixels direct = picture(true);
    const GLenum clientArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};
    // Read after the direct picture and before the other one, so that a change found below comes
    // from the vertex array drawing alone.
    std::vector<GLboolean> before;
    for (GLenum array : clientArrays) before.push_back(glIsEnabled(array));
    // Compared byte for byte, with no tolerance. Since each test here draws through this function,
    // each document is also checked for agreement between the two ways of drawing.
    EXPECT_TRUE(picture(false) == direct) << "the frame's drawing differs from the direct one";
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(glIsEnabled(clientArrays[i]), before[i]) << "client array state " << i << " changed";
    return direct;
}

// The pixel showing world point (x, y, 0) on the 256 x 256 surface.
Rgb at(const Pixels& pixels, double x, double y)
{
    // Takes world units, of which one is 100 document units: a corner at document x = -20 is
    // looked up at -0.2.
    return test::colourAtPoint(pixels, kEyeDistance, x, y);
}

SceneModel& load(const std::string& text, const std::string& directory = ".")
{
    // Creates the context if no test has done so yet; this has to come before the document is
    // loaded.
    test::drawingEngine();  // textures need the context
    Renderer& renderer = test::engine();
    // Must be set before the load, during which the document's image files are looked for.
    renderer.setTextureDirectory(directory);
    // Each call overwrites the same file and loads into the same renderer, so draw a model before
    // loading the next. The check is an EXPECT_ because an ASSERT_ cannot return from a function
    // that has a result.
    EXPECT_TRUE(renderer.loadColladaDocument(test::writeFile("forms_draw.dae", text)));
    return *renderer.sceneModel();
}

// With y up the document's xy plane faces the eye, so the squares below can be written with z = 0
// and a normal of 0 0 1.
const std::string kYUp = "  <asset>\n    <up_axis>Y_UP</up_axis>\n  </asset>\n";

std::string document(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<COLLADA>\n" + kYUp + body + "</COLLADA>\n";
}

// Four corners of the unit square of document size 100 in the xy plane, a
// normal and the whole texture: corner i uses position, normal 0 and
// texture coordinate i.
std::string squareGeometry(const std::string& id, const std::string& primitives)
{
    // The primitives are pasted in unchanged behind the three arrays. The arrays stand in the
    // order position, normal, texture coordinate, and it matters: the inputs used with this
    // geometry name sources that are not in the document.
    return "    <geometry id=\"" + id + "\">\n      <mesh>\n"
           "        <float_array id=\"" + id + "-p\" count=\"12\">0 0 0 100 0 0 100 100 0 0 100 0</float_array>\n"
           "        <float_array id=\"" + id + "-n\" count=\"3\">0 0 1</float_array>\n"
           "        <float_array id=\"" + id + "-t\" count=\"8\">0 0 1 0 1 1 0 1</float_array>\n" + primitives +
           "      </mesh>\n    </geometry>\n";
}

std::string inputs()
{
    // Three offsets mean three numbers a corner: "2 0 2" in an index list is position 2, normal 0
    // and texture coordinate 2.
    return "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n"
           "          <input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>\n"
           "          <input semantic=\"TEXCOORD\" source=\"#t\" offset=\"2\"/>\n";
}

}  // namespace

// A polylist square turned a quarter round and moved left, and a triangle
// strip square moved right, both green through their symbols, in a y-up
// document: y stays up and both strip triangles face the eye.
TEST(ColladaFormsDraw, PlacesPolygonsAndStripsByTheirTransforms)
{
    // Both shapes start as the square from (0, 0) to (100, 100). The left one is turned first and
    // then moved: the turn takes x to -100..0, and the translation of -20 gives -120..-20, which
    // is -1.2 to -0.2 in the world. The right one is narrowed to 80 and moved by 20, giving 0.2 to
    // 1.0.
    SceneModel& model = load(document(
        colladaLibrary("effects", "    <effect id=\"green-fx\">\n      <diffuse>\n        <color>0 1 0 1</color>\n"
                           "      </diffuse>\n    </effect>\n") +
        colladaLibrary("materials", "    <material id=\"green-id\" name=\"GreenMaterial\">\n"
                             "      <instance_effect url=\"#green-fx\"/>\n    </material>\n") +
        colladaLibrary("geometries",
                squareGeometry("quad", "        <polylist material=\"quadSG\" count=\"1\">\n" + inputs() +
                                           "          <vcount>4</vcount>\n"
                                           "          <p>0 0 0 1 0 1 2 0 2 3 0 3</p>\n        </polylist>\n") +
                    squareGeometry("strip", "        <tristrips material=\"stripSG\" count=\"1\">\n" + inputs() +
                                                "          <p>0 0 0 1 0 1 3 0 3 2 0 2</p>\n        </tristrips>\n")) +
        colladaLibrary("visual_scenes",
                "    <visual_scene id=\"s\">\n"
                "      <node id=\"left\">\n        <translate>-20 -50 0</translate>\n"
                "        <rotate>0 0 1 90</rotate>\n        <instance_geometry url=\"#quad\">\n"
                "          <instance_material symbol=\"quadSG\" target=\"#green-id\"/>\n"
                "        </instance_geometry>\n      </node>\n"
                "      <node id=\"right\">\n        <translate>20 -50 0</translate>\n"
                "        <scale>0.8 1 1</scale>\n        <instance_geometry url=\"#strip\">\n"
                "          <instance_material symbol=\"stripSG\" target=\"#green-id\"/>\n"
                "        </instance_geometry>\n      </node>\n    </visual_scene>\n")));
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    // The polygon of four corners is cut into two triangles, and the strip 0, 1, 3, 2 gives two
    // more: 0 1 3 and 1 3 2. The second runs the other way round and has to be turned to face like
    // the first.
    EXPECT_EQ(model.totalTriangles(), 4);

    const Pixels pixels = render(model);
    const Rgb green = {0, 255, 0};
    const Rgb black = {0, 0, 0};
    // The black probes lie where a wrong transform would put colour. Unturned, the left square
    // would cover x from -0.2 to 0.8 and so the point (0.1, -0.3); unscaled, the strip would reach
    // 1.2 and cover x = 1.1.
    struct Probe {
        const char* name;
        double x, y;
        Rgb expected;
    } probes[] = {
        // The turned square covers x in [-1.2, -0.2], y in [-0.5, 0.5].
        {"turned square", -0.7, 0.0, green},
        {"turned square, near its top", -0.3, 0.45, green},
        {"above the turned square", -0.7, 0.7, black},
        {"where it would stand unturned", 0.1, -0.3, black},
        // The strip covers x in [0.2, 1.0], y in [-0.5, 0.5]: both halves.
        {"strip, first triangle", 0.3, -0.4, green},
        {"strip, second triangle", 0.9, 0.4, green},
        {"right of the scaled strip", 1.1, 0.0, black},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        // Probes stay clear of the edges, and two levels a channel are allowed for rounding.
        const Rgb got = at(pixels, p.x, p.y);
        EXPECT_TRUE(test::near(got, p.expected, 2)) << got[0] << "," << got[1] << "," << got[2];
    }
}

// A texture reached through the effect's sampler and surface, its image
// named by an absolute file url of another machine: the file is found beside
// the document by its last path component.
TEST(ColladaFormsDraw, TexturesThroughSamplerChainsAndForeignPaths)
{
    // Does nothing if the directory is left from an earlier run. It is the directory passed to
    // load below, so the picture can be found only there.
    std::filesystem::create_directories("forms_textures");
    // The file name has a real blank where the document's url has %20, so the url must be decoded
    // before the file is looked for.
    test::writeHalvesImage("forms_textures/two halves.png");
    // The way to the picture has four steps: the texture names halves-sampler, whose source is
    // halves-surface, whose init_from is the image halves_png, whose own init_from is the url. Of
    // that url only "two%20halves.png" is of use here. The polygons name the material's id
    // directly, with no binding on the instance.
    SceneModel& model = load(
        document(colladaLibrary("images", "    <image id=\"halves_png\">\n"
                                   "      <init_from>file:///C:/Users/someone/maps/two%20halves.png</init_from>\n"
                                   "    </image>\n") +
                 colladaLibrary("effects", "    <effect id=\"tex-fx\">\n      <profile_COMMON>\n"
                                    "        <newparam sid=\"halves-surface\">\n          <surface type=\"2D\">\n"
                                    "            <init_from>halves_png</init_from>\n          </surface>\n"
                                    "        </newparam>\n        <newparam sid=\"halves-sampler\">\n"
                                    "          <sampler2D>\n            <source>halves-surface</source>\n"
                                    "          </sampler2D>\n        </newparam>\n"
                                    "        <technique sid=\"common\">\n          <diffuse>\n"
                                    "            <texture texture=\"halves-sampler\" texcoord=\"UV\"/>\n"
                                    "          </diffuse>\n        </technique>\n      </profile_COMMON>\n"
                                    "    </effect>\n") +
                 colladaLibrary("materials", "    <material id=\"tex-id\" name=\"tex\">\n"
                                      "      <instance_effect url=\"#tex-fx\"/>\n    </material>\n") +
                 colladaLibrary("geometries", squareGeometry("quad", "        <polygons material=\"tex-id\" count=\"1\">\n" +
                                                                  inputs() +
                                                                  "          <p>0 0 0 1 0 1 2 0 2 3 0 3</p>\n"
                                                                  "        </polygons>\n")) +
                 colladaLibrary("visual_scenes", "    <visual_scene id=\"s\">\n      <node id=\"n\">\n"
                                          "        <translate>-50 -50 0</translate>\n"
                                          "        <instance_geometry url=\"#quad\"/>\n      </node>\n"
                                          "    </visual_scene>\n")),
        "forms_textures");
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    // The document declares one material, and it is found at index 1; the count includes one entry
    // that the document does not declare.
    ASSERT_EQ(model.materialCount(), 2);
    // The name kept is the image's id at the end of the chain, not that of the sampler or the
    // file.
    EXPECT_EQ(model.materialAt(1).textureName, "halves_png");
    EXPECT_NE(model.materialAt(1).texture, SceneMaterial::kNoTexture);

    const Pixels pixels = render(model);
    // The square runs from -0.5 to 0.5, so x = -0.3 is a fifth of the way across the image and x =
    // 0.3 four fifths.
    EXPECT_TRUE(test::near(at(pixels, -0.3, 0.0), {255, 0, 0}, 2));  // left half of the image
    EXPECT_TRUE(test::near(at(pixels, 0.3, 0.0), {0, 0, 255}, 2));   // right half
    EXPECT_TRUE(test::near(at(pixels, 0.7, 0.0), {0, 0, 0}, 2));     // beside the square
}

namespace {

std::string colourLooks(const std::vector<std::pair<std::string, std::string>>& idsAndColours)
{
    // Each pair gives an effect called id-fx and a material whose id and name are both the id.
    // Geometry can therefore name the material directly, or an instance can bind a symbol to it.
    std::string effects, materials;
    for (const auto& [id, rgb] : idsAndColours) {
        effects += "    <effect id=\"" + id + "-fx\">\n      <diffuse>\n        <color>" + rgb +
                   "</color>\n      </diffuse>\n    </effect>\n";
        materials += "    <material id=\"" + id + "\" name=\"" + id + "\">\n      <instance_effect url=\"#" + id +
                     "-fx\"/>\n    </material>\n";
    }
    return colladaLibrary("effects", effects) + colladaLibrary("materials", materials);
}

// The unit square of document size `size` as two triangles of `material`,
// read by its sources; with a colour, every corner has it as vertex colour.
std::string sourcedSquare(const std::string& id, const std::string& material, double size = 100.0,
                          const std::string& colour = "", const std::string& normal = "0 0 1")
{
    // Becomes a decimal text such as "100.000000". Corners 0 to 3 are (0, 0), (s, 0), (s, s) and
    // (0, s), counterclockwise as seen from +z.
    const std::string s = std::to_string(size);
    // Here, unlike in squareGeometry, each input leads to a source that exists in the geometry, so
    // this form tests reading by source.
    std::string text = "    <geometry id=\"" + id + "\">\n      <mesh>\n"
                       "        <source id=\"" + id + "-pos\">\n          <float_array id=\"" + id +
                       "-pos-array\" count=\"12\">0 0 0 " + s + " 0 0 " + s + " " + s + " 0 0 " + s +
                       " 0</float_array>\n          <technique_common>\n            <accessor source=\"#" + id +
                       "-pos-array\" count=\"4\" stride=\"3\">\n              <param name=\"X\" type=\"float\"/>\n"
                       "              <param name=\"Y\" type=\"float\"/>\n              <param name=\"Z\" type=\"float\"/>\n"
                       "            </accessor>\n          </technique_common>\n        </source>\n"
                       "        <source id=\"" + id + "-nor\">\n          <float_array id=\"" + id +
                       "-nor-array\" count=\"3\">" + normal + "</float_array>\n        </source>\n";
    // An empty colour leaves out both the source here and the input further down. The two
    // conditions must stay the same, or an input would name a source that is not there.
    if (!colour.empty())
        text += "        <source id=\"" + id + "-col\">\n          <float_array id=\"" + id + "-col-array\" count=\"3\">" +
                colour + "</float_array>\n        </source>\n";
    // VERTEX does not lead to the positions at once: it names the vertices element, whose POSITION
    // input names the source.
    text += "        <vertices id=\"" + id + "-vtx\">\n          <input semantic=\"POSITION\" source=\"#" + id +
            "-pos\"/>\n        </vertices>\n        <triangles material=\"" + material + "\" count=\"2\">\n"
            "          <input semantic=\"VERTEX\" source=\"#" + id + "-vtx\" offset=\"0\"/>\n"
            "          <input semantic=\"NORMAL\" source=\"#" + id + "-nor\" offset=\"1\"/>\n";
    // The colour shares offset 1 with the normal, so the index list has two numbers a corner with
    // or without colours. That second number is 0 throughout, and each corner reads the single
    // stored normal and colour.
    if (!colour.empty())
        text += "          <input semantic=\"COLOR\" source=\"#" + id + "-col\" offset=\"1\"/>\n";
    // Pairs of position and shared index: the corners are 0, 1, 2 and 0, 2, 3, which share the
    // diagonal of the square.
    return text + "          <p>0 0 1 0 2 0 0 0 2 0 3 0</p>\n        </triangles>\n      </mesh>\n    </geometry>\n";
}

std::string sceneOf(const std::string& nodes)
{
    // The nodes are pasted in unchanged, so each caller writes whole node elements.
    return colladaLibrary("visual_scenes", "    <visual_scene id=\"s\">\n" + nodes + "    </visual_scene>\n");
}

std::string instanceOf(const std::string& element, const std::string& url, const std::string& symbol,
                       const std::string& target)
{
    // The element name is used for the start and the end tag, which lets the same text bind a
    // material on an instance_geometry and on an instance_controller.
    return "        <" + element + " url=\"#" + url + "\">\n          <bind_material>\n"
           "            <technique_common>\n              <instance_material symbol=\"" + symbol + "\" target=\"#" +
           target + "\"/>\n            </technique_common>\n          </bind_material>\n        </" + element + ">\n";
}

std::string rgbText(const Rgb& c)
{
    // Used for failure messages, so that a wrong probe shows the colour it found.
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

}  // namespace

// One geometry instanced three times: twice with its symbol bound to red and
// to green, and once through a skin whose bind shape matrix moves it up.
TEST(ColladaFormsDraw, EachInstanceDrawsInItsOwnColoursAndSkinsInTheirBindPose)
{
    // The matrix is written row by row, so the move is the last number of each row: -50 in x and
    // 70 in y. The skin then covers x from -0.5 to 0.5 and y from 0.7 upwards.
    const std::string controller =
        "    <controller id=\"skin\">\n      <skin source=\"#quad\">\n"
        "        <bind_shape_matrix>1 0 0 -50 0 1 0 70 0 0 1 0 0 0 0 1</bind_shape_matrix>\n"
        "      </skin>\n    </controller>\n";
    SceneModel& model = load(document(
        colourLooks({{"red-id", "1 0 0 1"}, {"green-id", "0 1 0 1"}}) +
        colladaLibrary("geometries", sourcedSquare("quad", "paint")) + colladaLibrary("controllers", controller) +
        sceneOf("      <node id=\"left\">\n        <translate>-110 -50 0</translate>\n" +
                instanceOf("instance_geometry", "quad", "paint", "red-id") + "      </node>\n"
                "      <node id=\"right\">\n        <translate>10 -50 0</translate>\n" +
                instanceOf("instance_geometry", "quad", "paint", "green-id") + "      </node>\n"
                "      <node id=\"skinned\">\n" + instanceOf("instance_controller", "skin", "paint", "green-id") +
                "      </node>\n")));
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    // Counts instances, not stored triangles: three instances of a square of two triangles.
    EXPECT_EQ(model.drawnTriangles(), 6);

    const Pixels pixels = render(model);
    // The last probe, (0.05, 0.6), is inside the square as stored (0 to 1 both ways), below the
    // moved skin, which starts at y = 0.7, and between the two plain instances, which end at -0.1
    // and start at 0.1. Only an unmoved skin could colour it.
    struct Probe {
        const char* name;
        double x, y;
        Rgb expected;
    } probes[] = {
        {"left instance", -0.6, 0.0, {255, 0, 0}},
        {"right instance", 0.6, 0.0, {0, 255, 0}},
        {"skin, moved up by its bind shape matrix", -0.3, 0.9, {0, 255, 0}},
        {"where the skin would stand unmoved", 0.05, 0.6, {0, 0, 0}},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        const Rgb got = at(pixels, p.x, p.y);
        EXPECT_TRUE(test::near(got, p.expected, 2)) << rgbText(got);
    }
}

// A bind shape matrix whose numbers start on the line after its tag, all
// sixteen on one line or a row a line, moves its skin as one on the tag's
// line does (it was read as one row and zeros, and nothing was drawn).
TEST(ColladaFormsDraw, BindShapeMatricesOnTheNextLinesMoveTheirSkins)
{
    const std::string in = "          ";
    // Both layouts hold the same sixteen numbers, a move by -50 and 70, and differ only in their
    // line breaks. The expected pixels are therefore the same for both.
    const struct {
        const char* name;
        std::string numbers;
    } layouts[] = {
        {"all on the next line", in + "1 0 0 -50 0 1 0 70 0 0 1 0 0 0 0 1\n"},
        {"a row a line", in + "1 0 0 -50\n" + in + "0 1 0 70\n" + in + "0 0 1 0\n" + in + "0 0 0 1\n"},
    };
    // Each layout is loaded as a document of its own, which replaces the one before it.
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string controller = "    <controller id=\"skin\">\n      <skin source=\"#quad\">\n"
                                       "        <bind_shape_matrix>\n" + layout.numbers +
                                       "        </bind_shape_matrix>\n      </skin>\n    </controller>\n";
        SceneModel& model = load(document(
            colourLooks({{"green-id", "0 1 0 1"}}) + colladaLibrary("geometries", sourcedSquare("quad", "paint")) +
            colladaLibrary("controllers", controller) +
            sceneOf("      <node id=\"skinned\">\n" + instanceOf("instance_controller", "skin", "paint", "green-id") +
                    "      </node>\n")));
        EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
        EXPECT_EQ(model.drawnTriangles(), 2);
        const Pixels pixels = render(model);
        // The moved skin covers (-0.3, 0.9); an identity matrix would leave the square over (0.05,
        // 0.6) instead. Checking both points tells a matrix that was read from one that was
        // ignored.
        const Rgb moved = at(pixels, -0.3, 0.9);
        const Rgb unmoved = at(pixels, 0.05, 0.6);
        EXPECT_TRUE(test::near(moved, {0, 255, 0}, 2)) << rgbText(moved);
        EXPECT_TRUE(test::near(unmoved, {0, 0, 0}, 2)) << rgbText(unmoved);
    }
}

// A node scaled by 0.001 over a geometry a thousand times larger is lit as
// the same square at unit scale; its normals are not scaled up to white.
TEST(ColladaFormsDraw, ScaledNodesAreLitLikeUnscaledOnes)
{
    // The large square is 100000 * 0.001 = 100 document units wide once placed, the same as the
    // small one. GL transforms normals by the inverse of the matrix, so a scale of 0.001 would
    // make them 1000 times longer and drive the lit colour to white if nothing brought them back
    // to unit length.
    SceneModel& model = load(document(
        colourLooks({{"grey-id", "0.4 0.4 0.4 1"}}) +
        colladaLibrary("geometries", sourcedSquare("small", "grey-id") + sourcedSquare("large", "grey-id", 100000.0)) +
        sceneOf("      <node id=\"plain\">\n        <translate>-110 -50 0</translate>\n"
                "        <instance_geometry url=\"#small\"/>\n      </node>\n"
                "      <node id=\"scaled\">\n        <translate>10 -50 0</translate>\n"
                "        <scale>0.001 0.001 0.001</scale>\n        <instance_geometry url=\"#large\"/>\n"
                "      </node>\n")));
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    const Pixels pixels = render(model, true);
    const Rgb plain = at(pixels, -0.6, 0.0);
    const Rgb scaled = at(pixels, 0.6, 0.0);
    // The reference must be neither dark nor near white. If both squares were clamped to the same
    // extreme, the comparison below would pass without showing anything about the normals.
    EXPECT_GT(plain[0], 40) << rgbText(plain);
    EXPECT_LT(plain[0], 200) << rgbText(plain);
    EXPECT_TRUE(test::near(scaled, plain, 3)) << rgbText(scaled) << " against " << rgbText(plain);
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));  // left as it was
}

// Vertex colours tint the material's colour: white ones leave it as it is,
// and under a white material they show as they are.
TEST(ColladaFormsDraw, VertexColoursColourUntexturedTriangles)
{
    // The expected colour is the product of the two colours, channel by channel, times 255: 0.5 *
    // 1 gives 127.5, shown as 128, and 0.22 * 1 gives 56. In the last case 1 * 0.5 and 0.5 * 1
    // both give 128, while 0 * 1 stays 0.
    const struct {
        const char* material;
        const char* colour;
        Rgb expected;
    } cases[] = {
        {"0.5 0.5 0.5 1", "0 0 1", {0, 0, 128}},
        {"0.22 0.22 0.22 1", "1 1 1", {56, 56, 56}},
        {"1 1 1 1", "0 0 1", {0, 0, 255}},
        {"1 0.5 0 1", "0.5 1 1", {128, 128, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.material) + " times " + c.colour);
        // The painted square comes first and a square without vertex colours after it. The second
        // must show its plain grey, which it would not do if the colours of the first were still
        // in force.
        SceneModel& model = load(document(
            colourLooks({{"look-id", c.material}, {"grey-id", "0.5 0.5 0.5 1"}}) +
            colladaLibrary("geometries", sourcedSquare("painted", "look-id", 100.0, c.colour) + sourcedSquare("plain", "grey-id")) +
            sceneOf("      <node id=\"a\">\n        <translate>-110 -50 0</translate>\n"
                    "        <instance_geometry url=\"#painted\"/>\n      </node>\n"
                    "      <node id=\"b\">\n        <translate>10 -50 0</translate>\n"
                    "        <instance_geometry url=\"#plain\"/>\n      </node>\n")));
        EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
        const Pixels pixels = render(model);
        EXPECT_TRUE(test::near(at(pixels, -0.6, 0.0), c.expected, 2)) << rgbText(at(pixels, -0.6, 0.0));
        EXPECT_TRUE(test::near(at(pixels, 0.6, 0.0), {128, 128, 128}, 2)) << rgbText(at(pixels, 0.6, 0.0));
    }
}

// A TGA colour map (upper-case name, a blank in it) bound through an image
// id and a material id that hold blanks, as one exporter writes them.
TEST(ColladaFormsDraw, TgaMapsTextureThroughIdsWithBlanks)
{
    std::filesystem::create_directories("forms_tga");
    // 2 x 1 pixels, uncompressed true colour, bottom row first: red, blue.
    const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0,
                                 0, 0, 255, 255, 0, 0};
    // The length is passed because the bytes contain zeros; a string made from the pointer alone
    // would end at the first one.
    test::writeFile("forms_tga/halves map.TGA", std::string(reinterpret_cast<const char*>(tga), sizeof tga));
    // The ids hold blanks and a # of their own, so they have to be read whole: in the url
    // "#Material #0-fx" only the first # is the mark of a reference, and the rest, "Material
    // #0-fx", is the id. The same name, without the -fx, serves as the polygons' symbol.
    SceneModel& model = load(
        document(colladaLibrary("images", "    <image id=\"Map #1-image\" name=\"Map #1\">\n"
                                          "      <init_from>halves map.TGA</init_from>\n    </image>\n") +
                 colladaLibrary("effects", "    <effect id=\"Material #0-fx\">\n      <profile_COMMON>\n"
                                           "        <technique sid=\"common\">\n          <diffuse>\n"
                                           "            <texture texture=\"Map #1-image\" texcoord=\"CHANNEL1\"/>\n"
                                           "          </diffuse>\n        </technique>\n      </profile_COMMON>\n"
                                           "    </effect>\n") +
                 colladaLibrary("materials", "    <material id=\"Material #0\" name=\"Material #0\">\n"
                                             "      <instance_effect url=\"#Material #0-fx\"/>\n    </material>\n") +
                 colladaLibrary("geometries", squareGeometry("quad", "        <polygons material=\"Material #0\" count=\"1\">\n" +
                                                                         inputs() +
                                                                         "          <p>0 0 0 1 0 1 2 0 2 3 0 3</p>\n"
                                                                         "        </polygons>\n")) +
                 sceneOf("      <node id=\"n\">\n        <translate>-50 -50 0</translate>\n"
                         "        <instance_geometry url=\"#quad\"/>\n      </node>\n")),
        "forms_tga");
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    ASSERT_EQ(model.materialCount(), 2);
    // The whole id is expected, with its blank and its #; a name cut at the blank would be just
    // "Map".
    EXPECT_EQ(model.materialAt(1).textureName, "Map #1-image");
    EXPECT_NE(model.materialAt(1).texture, SceneMaterial::kNoTexture);

    const Pixels pixels = render(model);
    EXPECT_TRUE(test::near(at(pixels, -0.3, 0.0), {255, 0, 0}, 2)) << rgbText(at(pixels, -0.3, 0.0));
    EXPECT_TRUE(test::near(at(pixels, 0.3, 0.0), {0, 0, 255}, 2)) << rgbText(at(pixels, 0.3, 0.0));
}

// A "lines" bound to red and a "linestrips" bound to green, then a blue
// square in another geometry, drawn lit (which brightens these colours):
// the lines show their materials' own colours, unlit, and nothing beside
// them, while the square after them is lit; a segment whose end is not
// stored is left out.
TEST(ColladaFormsDraw, LinesAndLineStripsDrawInTheirMaterialsColours)
{
    // One input at offset 0 means that each number in the index lists below is a corner by itself.
    const std::string vertexInput = "          <input semantic=\"VERTEX\" source=\"#edges-vtx\" offset=\"0\"/>\n";
    // Eight positions are stored, 0 to 7. The lines element holds the pairs 0-1 and 0-99, and the
    // second has no stored end. The strip 2, 3, 4 gives the segments 2-3, along y = -45, and 3-4,
    // down the side at x = 100.
    const std::string geometry =
        "    <geometry id=\"edges\">\n      <mesh>\n"
        "        <source id=\"edges-pos\">\n          <float_array id=\"edges-pos-array\" count=\"24\">"
        "-80 45 0 80 45 0 -80 -45 0 100 -45 0 100 -100 0 -110 -20 0 -70 -20 0 -110 20 0</float_array>\n"
        "          <technique_common>\n            <accessor source=\"#edges-pos-array\" count=\"8\" stride=\"3\">\n"
        "              <param name=\"X\" type=\"float\"/>\n              <param name=\"Y\" type=\"float\"/>\n"
        "              <param name=\"Z\" type=\"float\"/>\n            </accessor>\n          </technique_common>\n"
        "        </source>\n        <vertices id=\"edges-vtx\">\n"
        "          <input semantic=\"POSITION\" source=\"#edges-pos\"/>\n        </vertices>\n"
        "        <lines material=\"redSG\" count=\"2\">\n" + vertexInput + "          <p>0 1 0 99</p>\n        </lines>\n"
        "        <linestrips material=\"greenSG\" count=\"1\">\n" + vertexInput + "          <p>2 3 4</p>\n        </linestrips>\n"
        "      </mesh>\n    </geometry>\n";
    // The face comes in a node after the lines, so that lighting switched off for the lines and
    // not switched on again would show in it.
    SceneModel& model = load(document(
        colourLooks({{"red-id", "0.6 0 0 1"}, {"green-id", "0 0.6 0 1"}, {"blue-id", "0 0 0.6 1"}}) +
        colladaLibrary("geometries", geometry + sourcedSquare("face", "blue-id", 40.0)) +
        sceneOf("      <node id=\"n\">\n        <instance_geometry url=\"#edges\">\n          <bind_material>\n"
                "            <technique_common>\n"
                "              <instance_material symbol=\"redSG\" target=\"#red-id\"/>\n"
                "              <instance_material symbol=\"greenSG\" target=\"#green-id\"/>\n"
                "            </technique_common>\n          </bind_material>\n        </instance_geometry>\n"
                "      </node>\n      <node id=\"f\">\n        <translate>-110 -20 0</translate>\n"
                "        <instance_geometry url=\"#face\"/>\n      </node>\n")));
    // Read before anything is drawn, so the entry was written while the document was loaded. It
    // names the geometry, edges.
    const std::vector<std::string> entries = test::errorEntries();
    EXPECT_EQ(entries, std::vector<std::string>{"2 Index out of range edges"});
    // Lines do not count as triangles: the two are those of the blue square.
    EXPECT_EQ(model.totalTriangles(), 2);
    EXPECT_EQ(model.drawnTriangles(), 2);
    EXPECT_EQ(model.drawnLines(), 4);  // two stored segments and the strip's two

    const Pixels pixels = render(model, true);
    // Unlit, 0.6 of full colour is 0.6 * 255 = 153.
    const Rgb red = {153, 0, 0}, green = {0, 153, 0}, black = {0, 0, 0};
    // Whether the colour shows within a pixel of where the point is drawn.
    const auto shows = [&](double x, double y, const Rgb& colour) {
        // The size of a pixel in world units, about 1.24 / 128 = 0.0097.
        const double pixel = kEyeDistance * std::tan(22.5 * M_PI / 180.0) / 128.0;
        // A thin line may be drawn in the pixel next to the one its point falls in, so the three
        // by three pixels around it are searched and one match is enough.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test::near(at(pixels, x + dx * pixel, y + dy * pixel), colour, 2)) return true;
        return false;
    };
    struct Probe {
        const char* name;
        double x, y;
        Rgb expected;
        // Chooses the check: true searches the neighbouring pixels for the colour, false wants the
        // one pixel itself to have it. The probes off the lines are black and lie 0.1 from the
        // nearest line, about ten pixels.
        bool onLine;
    } probes[] = {
        {"red line, middle", 0.0, 0.45, red, true},
        {"red line, near its start", -0.75, 0.45, red, true},
        {"above the red line", 0.0, 0.55, black, false},
        {"below the red line", 0.0, 0.35, black, false},
        {"past the red line's end", 0.9, 0.45, black, false},
        {"green strip, first segment", 0.0, -0.45, green, true},
        {"green strip, second segment", 1.0, -0.75, green, true},
        {"above the green strip", 0.0, -0.35, black, false},
        {"left of the second segment", 0.9, -0.75, black, false},
        {"between the lines", 0.3, 0.0, black, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        if (p.onLine) EXPECT_TRUE(shows(p.x, p.y, p.expected)) << rgbText(at(pixels, p.x, p.y));
        else EXPECT_TRUE(test::near(at(pixels, p.x, p.y), p.expected, 2)) << rgbText(at(pixels, p.x, p.y));
    }
    // The square drawn after them is lit: not its plain colour (0, 0, 153).
    const Rgb square = at(pixels, -0.9, 0.0);
    // The material has no red or green, so lighting can raise blue only. Unlit, blue would be 153;
    // the margin of 10 keeps rounding from passing as light.
    EXPECT_EQ(square[0], 0) << rgbText(square);
    EXPECT_EQ(square[1], 0) << rgbText(square);
    EXPECT_GT(square[2], 153 + 10) << rgbText(square);
}

namespace {

// The document with the numbers of every array, index list and polygon size
// list moved onto the lines after its tag, indented, some of their blanks
// made tabs and line breaks, the end tag alone on its line.
std::string numbersOnTheNextLines(std::string text)
{
    // The text is copied to out piece by piece, and at marks the first character not copied yet.
    std::string out;
    std::size_t at = 0;
    for (;;) {
        std::size_t open = std::string::npos;
        std::string name;
        // Finds the nearest of the three tags from here on. The start tag of float_array is
        // searched without its end because attributes follow; "<p>" is searched with it, or it
        // would also match param and polylist.
        for (const char* tag : {"<float_array", "<p>", "<vcount>"}) {
            const std::size_t found = text.find(tag, at);
            // npos is the largest value of its type, so a tag that is not found never counts as
            // nearer, and open stays npos when none is left.
            if (found < open) {
                open = found;
                // Cuts the bare name for the end tag: "<p>" has its > at index 2, so one character
                // is taken. "<float_array" has neither blank nor >, and the huge count that
                // results takes all the rest.
                name = std::string(tag).substr(1, std::string(tag).find_first_of(" >", 1) - 1);
            }
        }
        if (open == std::string::npos) break;
        // Between begin and end lie just the numbers. The search for the end tag relies on each of
        // these elements being closed, as they are in the documents built here.
        const std::size_t begin = text.find('>', open) + 1;
        const std::size_t end = text.find("</" + name + ">", begin);
        std::string numbers = text.substr(begin, end - begin);
        // Every third blank is replaced, by a tab when the running count is odd and by a line
        // break when it is even: the 3rd becomes a tab, the 6th a line break. The two blanks
        // inserted after a line break are met by the loop and counted as well, as 7 and 8, so the
        // next original blank is the 9th. A list without blanks, such as "4", is only moved.
        for (std::size_t i = 0, blanks = 0; i < numbers.size(); ++i)
            if (numbers[i] == ' ' && ++blanks % 3 == 0) numbers.replace(i, 1, blanks % 2 ? "\t" : "\n\t\t  ");
        out += text.substr(at, begin - at) + "\n\t          " + numbers + "\n          ";
        // Continues at the end tag, which is copied with the next piece or, after the last one, by
        // the return below.
        at = end;
    }
    return out + text.substr(at);
}

}  // namespace

// Arrays, index lists and polygon sizes whose numbers start on the line after
// their tag (tabs and line breaks among them) draw as those on the tag's line
// do, read by the arrays' order and by their sources.
TEST(ColladaFormsDraw, NumbersOnTheLinesAfterTheirTagsDrawAsOnTheTagsLine)
{
    // The left square is read by the order of its arrays and has a vcount; the right one is read
    // by its sources. Together they contain the three kinds of number list that are moved.
    const std::string text = document(
        colourLooks({{"green-id", "0 1 0 1"}}) +
        colladaLibrary("geometries",
                       squareGeometry("quad", "        <polylist material=\"green-id\" count=\"1\">\n" + inputs() +
                                                  "          <vcount>4</vcount>\n"
                                                  "          <p>0 0 0 1 0 1 2 0 2 3 0 3</p>\n        </polylist>\n") +
                           sourcedSquare("sourced", "green-id")) +
        sceneOf("      <node id=\"left\">\n        <translate>-110 -50 0</translate>\n"
                "        <instance_geometry url=\"#quad\"/>\n      </node>\n"
                "      <node id=\"right\">\n        <translate>10 -50 0</translate>\n"
                "        <instance_geometry url=\"#sourced\"/>\n      </node>\n"));
    const std::string spread = numbersOnTheNextLines(text);
    // Makes sure that the rewriting took place for an array, an index list and a polygon size.
    // Otherwise the test would compare a document with itself.
    ASSERT_NE(spread.find("count=\"12\">\n\t "), std::string::npos);
    ASSERT_NE(spread.find("<p>\n\t "), std::string::npos);
    ASSERT_NE(spread.find("<vcount>\n\t "), std::string::npos);

    // Drawn at once, because the next load replaces this document in the renderer. The check after
    // it keeps two empty pictures from passing as equal.
    const Pixels onTheTagLine = render(load(text));
    EXPECT_TRUE(test::near(at(onTheTagLine, -0.6, 0.0), {0, 255, 0}, 2)) << rgbText(at(onTheTagLine, -0.6, 0.0));
    SceneModel& model = load(spread);
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    EXPECT_EQ(model.totalTriangles(), 4);
    const Pixels pixels = render(model);
    // One probe in each square, so that a failure tells which way of reading the numbers went
    // wrong.
    for (double x : {-0.6, 0.6}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(test::near(at(pixels, x, 0.0), {0, 255, 0}, 2)) << rgbText(at(pixels, x, 0.0));
    }
    EXPECT_TRUE(pixels == onTheTagLine);
}

// Squares placed through mirroring transforms (a node scale, a bind shape
// matrix, and both, which cancel) show their faces and are lit as the one
// placed plainly; faces are culled by their winding and lit on both sides.
TEST(ColladaFormsDraw, MirroredShapesShowTheirFacesLitAsUnmirroredOnes)
{
    // Two controllers over the same mesh, alike but for their ids; one instance of each is placed
    // below.
    const auto skin = [](const std::string& id, const std::string& matrix) {
        return "    <controller id=\"" + id + "\">\n      <skin source=\"#quad\">\n        <bind_shape_matrix>" +
               matrix + "</bind_shape_matrix>\n      </skin>\n    </controller>\n";
    };
    // Turns y into -y. A single mirroring reverses the winding of the corners, so a
    // counterclockwise face becomes clockwise and would be culled. Together with the node scale of
    // -1 in x the winding is reversed twice and is as before.
    const std::string flipY = "1 0 0 0 0 -1 0 0 0 0 1 0 0 0 0 1";
    // Each square is 0.5 wide and lies 0.1 away from both axes, one in each quarter of the
    // picture: plain at upper left, node scale at upper right, bind shape matrix at lower left and
    // both at lower right.
    SceneModel& model = load(document(
        colourLooks({{"grey-id", "0.6 0.6 0.6 1"}}) + colladaLibrary("geometries", sourcedSquare("quad", "grey-id", 50.0)) +
        colladaLibrary("controllers", skin("flipped", flipY) + skin("turned", flipY)) +
        sceneOf("      <node id=\"plain\">\n        <translate>-60 10 0</translate>\n"
                "        <instance_geometry url=\"#quad\"/>\n      </node>\n"
                "      <node id=\"mirrored\">\n        <translate>60 10 0</translate>\n"
                "        <scale>-1 1 1</scale>\n        <instance_geometry url=\"#quad\"/>\n      </node>\n"
                "      <node id=\"skin\">\n        <translate>-60 -10 0</translate>\n" +
                instanceOf("instance_controller", "flipped", "grey-id", "grey-id") + "      </node>\n"
                "      <node id=\"both\">\n        <translate>60 -10 0</translate>\n        <scale>-1 1 1</scale>\n" +
                instanceOf("instance_controller", "turned", "grey-id", "grey-id") + "      </node>\n")));
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    // The GL state is shared with the other tests, so culling and two-sided lighting are noted
    // here and put back after the drawing. The checks in between are EXPECT_, which do not return,
    // so the restoring is reached.
    const GLboolean culled = glIsEnabled(GL_CULL_FACE);
    GLint twoSided = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    glEnable(GL_CULL_FACE);
    // With two-sided lighting a face taken for a back face is lit with its normal reversed. A
    // wrong winding would therefore change the colour even where culling did not remove the face.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const Pixels pixels = render(model, true);
    GLint front = 0;
    // Drawing mirrored shapes may switch which winding counts as front; the setting must be back
    // at counterclockwise for whatever is drawn next.
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);  // left as it was
    if (!culled) glDisable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided);

    const Rgb plain = at(pixels, -0.35, 0.35);
    // A black reference would let squares that are missing pass as equal to it.
    EXPECT_GT(plain[0], 40) << rgbText(plain);
    const struct {
        const char* name;
        double x, y;
    } probes[] = {{"node scale", 0.35, 0.35}, {"bind shape matrix", -0.35, -0.35}, {"both", 0.35, -0.35}};
    // The points are the centres of the other three squares, 0.35 from both axes like the
    // reference.
    for (const auto& p : probes) {
        SCOPED_TRACE(p.name);
        const Rgb got = at(pixels, p.x, p.y);
        EXPECT_TRUE(test::near(got, plain, 2)) << rgbText(got) << " against " << rgbText(plain);
    }
}

// Normals of 2.54 units, read by the sources and by the arrays' order, are
// lit as unit normals are, not washed out.
TEST(ColladaFormsDraw, LongNormalsAreLitAsUnitOnes)
{
    // The same square as two triangles, 0 1 2 and 0 2 3, read by the order of its arrays and so
    // covering the second way normals reach the model.
    std::string byArrays = squareGeometry("arrays", "        <triangles material=\"grey-id\" count=\"2\">\n" +
                                                        inputs() + "          <p>0 0 0 1 0 1 2 0 2 0 0 0 2 0 2 3 0 3</p>\n"
                                                        "        </triangles>\n");
    const std::string unitNormal = "count=\"3\">0 0 1<";
    // Checked first, because replacing at npos would throw. The count in the searched text makes
    // it match the normals' array and not the positions.
    ASSERT_NE(byArrays.find(unitNormal), std::string::npos);
    byArrays.replace(byArrays.find(unitNormal), unitNormal.size(), "count=\"3\">0 0 2.54<");
    // The reference is at upper left and the long normals read by source at upper right. The
    // square read by arrays is twice as large and covers -1.1 to -0.1 both ways, so the probe at
    // (-0.35, -0.35) lies well inside it.
    SceneModel& model = load(document(
        colourLooks({{"grey-id", "0.4 0.4 0.4 1"}}) +
        colladaLibrary("geometries", sourcedSquare("unit", "grey-id", 50.0) +
                                         sourcedSquare("long", "grey-id", 50.0, "", "0 0 2.54") + byArrays) +
        sceneOf("      <node id=\"plain\">\n        <translate>-60 10 0</translate>\n"
                "        <instance_geometry url=\"#unit\"/>\n      </node>\n"
                "      <node id=\"sources\">\n        <translate>10 10 0</translate>\n"
                "        <instance_geometry url=\"#long\"/>\n      </node>\n"
                "      <node id=\"arrays\">\n        <translate>-110 -110 0</translate>\n"
                "        <instance_geometry url=\"#arrays\"/>\n      </node>\n")));
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    const Pixels pixels = render(model, true);
    const Rgb plain = at(pixels, -0.35, 0.35);
    EXPECT_GT(plain[0], 40) << rgbText(plain);
    // The light on a face grows with the length of its normal, up to 2.54 times here. The
    // reference has to stay well below white, or the extra light could be lost in clamping.
    EXPECT_LT(plain[0], 200) << rgbText(plain);
    for (const auto& [x, y] : {std::pair{0.35, 0.35}, std::pair{-0.35, -0.35}}) {
        const Rgb got = at(pixels, x, y);
        EXPECT_TRUE(test::near(got, plain, 2)) << rgbText(got) << " against " << rgbText(plain) << " at " << x;
    }
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));  // left as it was
}

// A skinned mesh keeps the material and texture its controller instance
// binds, texture coordinates chosen through bind_vertex_input.
TEST(ColladaFormsDraw, SkinsKeepTheirBoundMaterialAndTexture)
{
    std::filesystem::create_directories("forms_skin_texture");
    test::writeHalvesImage("forms_skin_texture/halves.png");
    // An identity matrix: the skin stands where the mesh does, so only the material and the
    // texture are tested.
    const std::string controller = "    <controller id=\"skin\">\n      <skin source=\"#quad\">\n"
                                   "        <bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>\n"
                                   "      </skin>\n    </controller>\n";
    // No material has the id paintSG, so the polygons can get their texture only through the
    // binding on the controller instance. The effect asks for coordinates called CHANNEL2, which
    // the binding ties to TEXCOORD set 0, the input at offset 2.
    SceneModel& model = load(
        document(colladaLibrary("images", "    <image id=\"halves_png\">\n      <init_from>halves.png</init_from>\n"
                                          "    </image>\n") +
                 colladaLibrary("effects", "    <effect id=\"tex-fx\">\n      <profile_COMMON>\n"
                                           "        <technique sid=\"common\">\n          <diffuse>\n"
                                           "            <texture texture=\"halves_png\" texcoord=\"CHANNEL2\"/>\n"
                                           "          </diffuse>\n        </technique>\n      </profile_COMMON>\n"
                                           "    </effect>\n") +
                 colladaLibrary("materials", "    <material id=\"tex-id\" name=\"tex\">\n"
                                             "      <instance_effect url=\"#tex-fx\"/>\n    </material>\n") +
                 colladaLibrary("geometries",
                                squareGeometry("quad", "        <polygons material=\"paintSG\" count=\"1\">\n" + inputs() +
                                                           "          <p>0 0 0 1 0 1 2 0 2 3 0 3</p>\n"
                                                           "        </polygons>\n")) +
                 colladaLibrary("controllers", controller) +
                 sceneOf("      <node id=\"n\">\n        <translate>-50 -50 0</translate>\n"
                         "        <instance_controller url=\"#skin\">\n          <bind_material>\n"
                         "            <technique_common>\n"
                         "              <instance_material symbol=\"paintSG\" target=\"#tex-id\">\n"
                         "                <bind_vertex_input semantic=\"CHANNEL2\" input_semantic=\"TEXCOORD\" "
                         "input_set=\"0\"/>\n              </instance_material>\n"
                         "            </technique_common>\n          </bind_material>\n"
                         "        </instance_controller>\n      </node>\n")),
        "forms_skin_texture");
    EXPECT_EQ(Viewer::instance().log().entryCount(), 0);
    // The polygon of four corners, cut into two triangles and drawn once through the controller.
    EXPECT_EQ(model.drawnTriangles(), 2);
    const Pixels pixels = render(model);
    // Red on the left and blue on the right need both the picture and the right coordinates; a
    // texture drawn without them would show one colour on both sides.
    EXPECT_TRUE(test::near(at(pixels, -0.3, 0.0), {255, 0, 0}, 2)) << rgbText(at(pixels, -0.3, 0.0));
    EXPECT_TRUE(test::near(at(pixels, 0.3, 0.0), {0, 0, 255}, 2)) << rgbText(at(pixels, 0.3, 0.0));
}
