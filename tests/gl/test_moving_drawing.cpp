// Frames drawn from the simplified copy of a large model, offscreen: which
// frames draw it (the view moved or animates, slow frames assumed) and which
// draw in full (a still view after the hold, a picture read back, the switch
// off, a model just replaced), what "tri in view" counts, and that the two
// pictures differ where they should and agree where they should.
#include <gtest/gtest.h>

#include <array>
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

// A wavy grid of `cells` x `cells` quads, 4 x 4 across at z = -6, in one
// material: as an OBJ in red, or as an OFF model (grey, facet normals).
struct Grid {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> triangles;  // 0-based
};

Grid waveGrid(int cells)
{
    Grid grid;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const double x = 4.0 * i / cells - 2.0, y = 4.0 * j / cells - 2.0;
            grid.points.push_back({x, y, -6.0 + 0.4 * std::sin(3 * x) * std::cos(3 * y)});
        }
    const auto at = [cells](int i, int j) { return j * (cells + 1) + i; };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            grid.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            grid.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return grid;
}

std::string waveObj(int cells)
{
    const Grid grid = waveGrid(cells);
    std::string text = "mtllib wave.mtl\nusemtl red\n";
    char line[128];
    for (const auto& p : grid.points) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p[0], p[1], p[2]);
        text += line;
    }
    for (const auto& t : grid.triangles) {
        std::snprintf(line, sizeof line, "f %d %d %d\n", t[0] + 1, t[1] + 1, t[2] + 1);
        text += line;
    }
    return text;
}

std::string waveOff(int cells)
{
    const Grid grid = waveGrid(cells);
    std::string text = "OFF\n" + std::to_string(grid.points.size()) + " " + std::to_string(grid.triangles.size()) + " 0\n";
    char line[128];
    for (const auto& p : grid.points) {
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", p[0], p[1], p[2]);
        text += line;
    }
    for (const auto& t : grid.triangles) {
        std::snprintf(line, sizeof line, "3 %d %d %d\n", t[0], t[1], t[2]);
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
    const std::string obj = test::writeFile("wave.obj", waveObj(40));
    const std::string off = test::writeFile("wave.off", waveOff(40));
    const std::string other = test::writeFile("other.obj", waveObj(30));
    const std::string otherOff = test::writeFile("other.off", waveOff(30));
    constexpr std::int64_t kFull = 3200;
    constexpr std::int64_t kOther = 1800;
    moving.setBudget(200);
    moving.setAssumeSlowFrames(true);

    struct Slot {
        const char* name;
        MovingDrawing::Slot slot;
        std::function<bool(const std::string&)> load;
        std::string first, second;
    };
    const Slot slots[] = {
        {"plain OBJ", MovingDrawing::Plain, [&](const std::string& p) { return r.loadPlainModel(p) != nullptr; }, obj,
         other},
        {"octree OBJ", MovingDrawing::OctreeSlot,
         [&](const std::string& p) {
             r.loadModel(p);
             r.setFullDetail(true);
             return r.octreeModel() != nullptr;
         },
         obj, other},
        // Facet normals: no two triangles share a vertex, so the copy comes
        // from the sloppy simplifier.
        {"document (OFF)", MovingDrawing::Document, [&](const std::string& p) { return r.openDocument(p).isLoaded(); },
         off, otherOff},
    };
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.name);
        test::MessageRecorder boxes;
        r.clearModels();
        moving.setEnabled(true);
        ASSERT_TRUE(slot.load(slot.first));
        test::placeEyeAtOrigin();
        ASSERT_TRUE(r.frameLoadedModels(1.0));
        const double heading = eye().getHeading();

        // The first frame is full; the copy is built after it.
        const Image full = test::drawnFrame();
        EXPECT_EQ(r.trianglesInView(), kFull);
        EXPECT_FALSE(moving.lastFrameDrewCopy());
        moving.finishBuilds(r.models(), *Viewer::instance().octree());
        const CopyMesh* copy = moving.builtCopy(slot.slot);
        ASSERT_NE(copy, nullptr);
        const std::int64_t copied = copy->triangles();
        EXPECT_LT(copied, 230);
        EXPECT_GT(copied, 50);

        struct Step {
            const char* name;
            std::function<void()> before;
            bool drawsCopy;
        };
        const Step steps[] = {
            {"the eye turned", [&] { eye().setHeading(heading + 0.5); }, true},
            {"turned back: still moving", [&] { eye().setHeading(heading); }, true},
            {"still, within the hold", [] {}, true},
            {"still after the hold",
             [] { std::this_thread::sleep_for(std::chrono::milliseconds(2 * MovingDrawing::kHoldMs)); }, false},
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
            // Where the eye is back at the full picture's place, the copy
            // shows otherwise and a full frame the same.
            if (step.drawsCopy && eye().getHeading() == heading) {
                EXPECT_GT(differingPixels(full, picture), 200);
            } else if (!step.drawsCopy) {
                EXPECT_EQ(differingPixels(full, picture), 0);
            }
            std::vector<unsigned char> rgb;
            int width = 0, height = 0;
            r.takeCapture(rgb, width, height);
        }

        // Another model in the slot while moving: the old copy is never
        // drawn, the new model is drawn in full until its own copy is built.
        ASSERT_TRUE(slot.load(slot.second));
        test::drawnFrame();
        EXPECT_FALSE(moving.lastFrameDrewCopy());
        EXPECT_EQ(r.trianglesInView(), kOther);
        moving.finishBuilds(r.models(), *Viewer::instance().octree());
        test::drawnFrame();
        EXPECT_TRUE(moving.lastFrameDrewCopy());
        EXPECT_LT(r.trianglesInView(), 230);
        r.setAnimating(false);
    }

    // Cleared: nothing of the OBJ slots is drawn or kept.
    r.clearModels();
    r.setAnimating(true);
    test::drawnFrame();
    EXPECT_EQ(moving.builtCopy(MovingDrawing::Plain), nullptr);
    EXPECT_EQ(moving.builtCopy(MovingDrawing::OctreeSlot), nullptr);
    r.setAnimating(false);
    moving.setEnabled(false);
}
