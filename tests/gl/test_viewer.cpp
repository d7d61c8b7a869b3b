/*
 * Takes the one Viewer of the process through its start, its frame steps, its script clock and the
 * renderer's zoom and brightness commands. A fake clock supplies the ticks, so frame times and the
 * status text come out exact. State carries over between tests because the Viewer is a singleton:
 * the first test expects it to have no renderer yet, so it has to run before one exists.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "core/Viewer.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"

namespace {

// Only the rate varies; the other fields are literal text that the viewer's status has to match to
// the last space.
std::string statusFor(double fps)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "%.2f fps,  0 tri in view,  0 nodes in view,  speed = 77    "
                  "pathPitch = 0.0    iAngle = 10.0   alt = 30   vs = 0",
                  fps);
    return text;
}

}  // namespace

// One process, one Viewer: the steps below run in order.
TEST(Viewer, StartsFramesAndComposesStatistics)
{
    Viewer& viewer = Viewer::instance();
    EXPECT_EQ(&viewer, &Viewer::instance());
    EXPECT_STREQ(viewer.versionText(), "1.0.4");
    EXPECT_STREQ(viewer.releaseText(), "Jan 29th, 2007");
    EXPECT_EQ(viewer.renderer(), nullptr);

    test::FakeClock clock(0);
    test::OsMesaSurface surface(64, 64);
    viewer.setDeviceContext(&surface);
    ASSERT_EQ(viewer.start(), 1);
    ASSERT_NE(viewer.renderer(), nullptr);
    Viewer::instance().log().flush();
    EXPECT_EQ(test::readFile("viewer_log.txt").rfind("\n Initializing application", 0), 0u);

    // The first step only creates the context; nothing is drawn.
    EXPECT_EQ(viewer.frameStep(), 0);
    EXPECT_EQ(surface.swaps(), 0);
    EXPECT_EQ(viewer.renderer()->frameNumber(), 0);
    surface.setViewerProjection();
    viewer.renderer()->setupGlState();

    // 30 drawing steps of 10 ms after a first one measured from tick 0.
    clock.set(1000);
    EXPECT_EQ(viewer.frameStep(), 1);
    // Drawing steps 2 to 29, one short of the 30 that complete a status text, so the serial is
    // still 0 after the loop.
    for (int i = 1; i < 29; ++i) {
        clock.advance(10);
        viewer.frameStep();
    }
    EXPECT_EQ(viewer.statusSerial(), 0u);
    clock.advance(10);
    viewer.frameStep();
    EXPECT_EQ(viewer.statusSerial(), 1u);
    // The rate is the mean of the per-frame rates: one frame of 1000 ms counts as 1 fps and 29 of
    // 10 ms as 100 each, so 2901 / 30 = 96.70. Frames divided by total time would give about 23.26
    // instead.
    EXPECT_EQ(viewer.statusText(), statusFor((1.0 + 29 * 100.0) / 30.0));
    EXPECT_EQ(surface.swaps(), 30);
    EXPECT_EQ(viewer.renderer()->frameNumber(), 30);

    // Frames of 0 ms give an infinite rate, clamped to 100000.
    for (int i = 0; i < 30; ++i) viewer.frameStep();
    EXPECT_EQ(viewer.statusText(), statusFor(100000.0));
}

TEST(Viewer, ScriptClockRunsOnlyWhenStarted)
{
    test::FakeClock clock(5000);
    Viewer& viewer = Viewer::instance();
    test::engine();
    // Starts from a non-zero mode, so that the 0 expected below shows a real change.
    viewer.navigator()->setMovementMode(1);
    viewer.toggleScriptClock();
    viewer.startScript();
    EXPECT_EQ(viewer.isScriptClockRunning(), 0);
    EXPECT_EQ(viewer.navigator()->movementMode(), 0);
    viewer.toggleScriptClock();
    EXPECT_EQ(viewer.isScriptClockRunning(), 1);
    viewer.toggleScriptClock();
    EXPECT_EQ(viewer.isScriptClockRunning(), 0);
}

TEST(Viewer, ZoomCommands)
{
    Renderer& renderer = test::engine();
    renderer.zoomIn();
    renderer.zoomIn();
    // Two steps from 1 reach 100, a factor of ten each.
    EXPECT_DOUBLE_EQ(renderer.zoom(), 100.0);
    renderer.resetZoom();
    EXPECT_EQ(renderer.zoom(), 1.0);
    renderer.zoomOut();
    EXPECT_DOUBLE_EQ(renderer.zoom(), 0.1);
    renderer.resetZoom();
    renderer.brighten();
    renderer.darken();
    // One step up and one down cancel out except for rounding, hence the tolerance.
    EXPECT_NEAR(renderer.normalScale(), 1.0, 1e-12);
}
