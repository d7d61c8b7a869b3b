// Frames drawn from the simplified copy of a large model, offscreen: which
// frames draw it (the view moved or animates, slow frames assumed) and which
// draw in full (a still view after the hold, a picture read back, the switch
// off, a model just replaced), what "tri in view" counts, and that the two
// pictures differ where they should and agree where they should.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DrawingEngine.h"
#include "TestSupport.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "obj/ObjModel.h"
#include "render/MovingDrawing.h"
#include "render/Renderer.h"

namespace {

using Image = std::vector<std::uint8_t>;

Viewpoint& eye() { return *Viewer::instance().navigator()->getViewpoint(); }

// A wavy grid of `cells` x `cells` quads, 4 x 4 across at z = -6, facing
// the eye at the origin, in one red material.
std::string waveObj(int cells)
{
    std::string text = "mtllib wave.mtl\nusemtl red\n";
    char line[128];
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const double x = 4.0 * i / cells - 2.0, y = 4.0 * j / cells - 2.0;
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x, y, -6.0 + 0.4 * std::sin(3 * x) * std::cos(3 * y));
            text += line;
        }
    const auto at = [cells](int i, int j) { return j * (cells + 1) + i + 1; };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", at(i, j), at(i + 1, j), at(i + 1, j + 1),
                          at(i, j), at(i + 1, j + 1), at(i, j + 1));
            text += line;
        }
    return text;
}

int differingPixels(const Image& a, const Image& b)
{
    int count = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        if (std::abs(a[i] - b[i]) > 8 || std::abs(a[i + 1] - b[i + 1]) > 8 || std::abs(a[i + 2] - b[i + 2]) > 8)
            ++count;
    return count;
}

}  // namespace

TEST(MovingDrawing, CopyFramesWhileMovingFullFramesOtherwise)
{
    Renderer& r = test::drawingEngine().renderer;
    MovingDrawing& moving = r.movingDrawing();
    test::writeFile("wave.mtl", "newmtl red\nKd 0.9 0.2 0.1\n");
    const std::string path = test::writeFile("wave.obj", waveObj(40));
    const std::string other = test::writeFile("other.obj", waveObj(30));
    constexpr std::int64_t kFull = 3200;
    r.clearModels();
    ASSERT_NE(r.loadPlainModel(path), nullptr);
    moving.setEnabled(true);
    moving.setBudget(200);
    moving.setAssumeSlowFrames(true);
    test::placeEyeAtOrigin();

    // The first frame is full; the copy is built after it.
    const Image full = test::drawnFrame();
    EXPECT_EQ(r.trianglesInView(), kFull);
    EXPECT_FALSE(moving.lastFrameDrewCopy());
    moving.finishBuilds(r.models(), *Viewer::instance().octree());
    const CopyMesh* copy = moving.builtCopy(MovingDrawing::Plain);
    ASSERT_NE(copy, nullptr);
    const std::int64_t copied = copy->triangles();
    EXPECT_LT(copied, 230);
    EXPECT_GT(copied, 50);

    const auto turnBack = [] { eye().setHeading(0.0); };
    struct Step {
        const char* name;
        std::function<void()> before;
        bool drawsCopy;
    };
    const Step steps[] = {
        {"the eye turned", [] { eye().setHeading(0.5); }, true},
        {"turned back: still moving", turnBack, true},
        {"still, within the hold", [] {}, true},
        {"still after the hold", [] { std::this_thread::sleep_for(std::chrono::milliseconds(2 * MovingDrawing::kHoldMs)); },
         false},
        {"animating without a move", [&] { r.setAnimating(true); }, true},
        {"moving, picture read back", [&] { r.requestCapture(); }, false},
        {"moving, switch off", [&] { moving.setEnabled(false); }, false},
        {"switch on again", [&] { moving.setEnabled(true); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        const Image picture = test::drawnFrame();
        EXPECT_EQ(moving.lastFrameDrewCopy(), step.drawsCopy);
        EXPECT_EQ(r.trianglesInView(), step.drawsCopy ? copied : kFull);
        // The eye is back where the full picture was taken.
        if (step.drawsCopy && eye().getHeading() == 0.0) {
            EXPECT_GT(differingPixels(full, picture), 200);
        } else if (!step.drawsCopy) {
            EXPECT_EQ(differingPixels(full, picture), 0);
        }
        std::vector<unsigned char> rgb;
        int width = 0, height = 0;
        r.takeCapture(rgb, width, height);
    }
    r.setAnimating(false);

    // Another model in the slot while moving: the old copy is never drawn,
    // the new model is drawn in full until its own copy is built.
    r.setAnimating(true);
    ASSERT_NE(r.loadPlainModel(other), nullptr);
    test::drawnFrame();
    EXPECT_FALSE(moving.lastFrameDrewCopy());
    EXPECT_EQ(r.trianglesInView(), 1800);
    moving.finishBuilds(r.models(), *Viewer::instance().octree());
    test::drawnFrame();
    EXPECT_TRUE(moving.lastFrameDrewCopy());
    EXPECT_LT(r.trianglesInView(), 230);

    // Cleared: nothing of it is drawn or kept.
    r.clearModels();
    test::drawnFrame();
    EXPECT_EQ(r.trianglesInView(), 0);
    EXPECT_EQ(moving.builtCopy(MovingDrawing::Plain), nullptr);
    r.setAnimating(false);
    moving.setEnabled(false);
}
