#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"
#include "render/SgiImage.h"

namespace {

using Rgb = std::array<int, 3>;

const Rgb kClear{230, 230, 230};  // clear colour 0.9
constexpr double kTanHalfFov = 0.41421356237309503;  // tan(22.5 degrees)

test::DrawingEngine& scene()
{
    return test::drawingEngine();
}

Viewpoint& eye()
{
    return *Viewer::instance().navigator()->getViewpoint();
}

void placeEye(double x, double y, double z, double heading)
{
    eye().setPosition(x, y, z);
    eye().setHeading(heading);
    eye().setPitch(0.0);
    eye().setRoll(0.0);
    eye().setViewYawOffset(0);
    eye().setViewPitchOffset(0);
}

Rgb pixel(int x, int y)
{
    return scene().surface.pixel(x, y);
}

bool isClear(const Rgb& c)
{
    return test::near(c, kClear, 2);
}

struct Vec {
    double x, y, z;
};

// A side face of the sky box: where texture (0,0) lies, the direction in
// which s grows (t grows upwards; both over 10000 units), and the heading,
// view direction and right hand of an eye looking straight at it.
struct SideFace {
    const char* file;
    double heading;
    Vec origin, sAxis, forward, right;
};

}  // namespace

TEST(FrameDrawing, SkyImagesLoadWithoutComplaint)
{
    EXPECT_TRUE(scene().setupMessages.empty())
        << scene().setupMessages.front().text;
}

// Looking at each side face from the start position, a pixel shows its texel
// of the face's image (upright, not mirrored), blended towards the white fog
// by the eye's distance to the face.
TEST(FrameDrawing, StartViewShowsTheFoggedSkyFaces)
{
    const SideFace faces[] = {
        {"front", 0, {-5000, -5000, -5000}, {1, 0, 0}, {0, 0, -1}, {1, 0, 0}},
        {"right", 90, {5000, -5000, -5000}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}},
        {"back", 180, {5000, -5000, 5000}, {-1, 0, 0}, {0, 0, 1}, {-1, 0, 0}},
        {"left", 270, {-5000, -5000, 5000}, {0, 0, -1}, {-1, 0, 0}, {0, 0, -1}},
    };
    const Vec start{0, 30, 100};
    std::vector<std::array<int, 2>> probes;  // a grid over the whole view
    for (int y = 10; y < 256; y += 30)
        for (int x = 10; x < 256; x += 30) probes.push_back({x, y});

    for (const SideFace& face : faces) {
        SCOPED_TRACE(face.file);
        auto image = loadRgbImage(std::string("data/sky/") + face.file + ".rgb");
        ASSERT_NE(image, nullptr);
        placeEye(start.x, start.y, start.z, face.heading);
        scene().renderer.drawFrame();

        // Distance from the eye to the face's plane along the view direction.
        const double depth = 5000.0 - (start.x * face.forward.x + start.z * face.forward.z);
        const double fog = (40000.0 - depth) / 40000.0;
        for (const auto& probe : probes) {
            SCOPED_TRACE("pixel " + std::to_string(probe[0]) + "," + std::to_string(probe[1]));
            const double nx = (probe[0] + 0.5) / 128.0 - 1.0;
            const double ny = (probe[1] + 0.5) / 128.0 - 1.0;
            const Vec hit{start.x + depth * (face.forward.x + nx * kTanHalfFov * face.right.x),
                          start.y + depth * ny * kTanHalfFov,
                          start.z + depth * (face.forward.z + nx * kTanHalfFov * face.right.z)};
            const double s = ((hit.x - face.origin.x) * face.sAxis.x +
                              (hit.z - face.origin.z) * face.sAxis.z) / 10000.0;
            const double t = (hit.y - face.origin.y) / 10000.0;
            const int col = static_cast<int>(s * image->width);
            const int row = static_cast<int>(t * image->height);

            // Nearest filtering may pick a neighbour of the computed texel.
            const Rgb seen = pixel(probe[0], probe[1]);
            bool matched = false;
            for (int dr = -1; dr <= 1 && !matched; ++dr)
                for (int dc = -1; dc <= 1 && !matched; ++dc) {
                    const int r = std::min(std::max(row + dr, 0), image->height - 1);
                    const int c = std::min(std::max(col + dc, 0), image->width - 1);
                    const unsigned char* texel = &image->data[(std::size_t(r) * image->width + c) * 3];
                    Rgb expected;
                    for (int i = 0; i < 3; ++i)
                        expected[i] = static_cast<int>(std::lround(fog * texel[i] + (1 - fog) * 255));
                    matched = test::near(seen, expected, 4);
                }
            EXPECT_TRUE(matched) << "seen " << seen[0] << "," << seen[1] << "," << seen[2]
                                 << " for texel " << col << "," << row;
        }
    }

    // Sky above the horizon, darker ground below it.
    placeEye(start.x, start.y, start.z, 0);
    scene().renderer.drawFrame();
    const Rgb sky = pixel(128, 230), ground = pixel(128, 20);
    EXPECT_GT(sky[2], sky[0] + 30);
    EXPECT_LT(ground[0] + ground[1] + ground[2], sky[0] + sky[1] + sky[2] - 150);
}

TEST(FrameDrawing, FromOutsideTheWhiteSphereTheClearColourSurroundsIt)
{
    // The sphere (radius 15000) is cut by the far plane (22000) to a disc.
    placeEye(0, 0, 35000, 0);
    scene().renderer.drawFrame();
    for (const auto& corner : {std::array<int, 2>{1, 1}, {254, 1}, {1, 254}, {254, 254}, {128, 2}})
        EXPECT_TRUE(isClear(pixel(corner[0], corner[1]))) << corner[0] << "," << corner[1];
    // Lit from the eye and fogged towards white: white, not a sky texel.
    const Rgb centre = pixel(128, 128);
    EXPECT_TRUE(test::near(centre, {255, 255, 255}, 6))
        << centre[0] << "," << centre[1] << "," << centre[2];
}

TEST(FrameDrawing, FogTurnsBlueOnlyUnderWaterInGroundMode)
{
    Renderer& renderer = scene().renderer;
    struct Case {
        const char* name;
        bool groundMode;
        double y;
        Rgb fog;
        float end;
    } cases[] = {
        {"ground mode off, below 0", false, -10.0, {255, 255, 255}, 40000.0f},
        {"under water", true, -0.1, {51, 102, 204}, 150.0f},
        {"on the water line", true, 0.0, {255, 255, 255}, 40000.0f},
        {"above water", true, 30.0, {255, 255, 255}, 40000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (renderer.groundMode() != c.groundMode) renderer.toggleGroundMode();
        placeEye(0, c.y, 100, 0);
        renderer.drawFrame();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(renderer.fogColor()[i] * 255.0f, c.fog[i], 0.5f) << i;
        EXPECT_EQ(renderer.fogEnd(), c.end);
        // Under water everything beyond 150 units is fog: the whole view.
        if (c.end == 150.0f) {
            EXPECT_TRUE(test::near(pixel(128, 200), c.fog, 3));
        }
    }
    if (renderer.groundMode()) renderer.toggleGroundMode();
}

TEST(FrameDrawing, WireframeDrawsOnlyEdges)
{
    Renderer& renderer = scene().renderer;
    ASSERT_FALSE(renderer.wireframe());
    // Towards the edge where the front and the right face meet.
    placeEye(0, 30, 100, 45);
    auto countClear = [] {
        int clear = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) clear += isClear(pixel(x, y));
        return clear;
    };

    renderer.drawFrame();
    const std::vector<std::uint8_t> filled = scene().surface.buffer();
    EXPECT_EQ(countClear(), 0);

    renderer.toggleWireframe();
    renderer.drawFrame();
    const int clear = countClear();
    EXPECT_GT(clear, 256 * 256 * 9 / 10);  // faces are no longer filled
    EXPECT_LT(clear, 256 * 256);           // but the edge is drawn

    renderer.toggleWireframe();
    renderer.drawFrame();
    EXPECT_TRUE(scene().surface.buffer() == filled);
}
