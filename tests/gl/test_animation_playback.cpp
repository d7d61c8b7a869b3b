// The Viewer plays a document's animation by its clock: from time 0 at the
// first frame after the load (the load itself shows the document's own
// pose), only while playing, a pause not counted, framing in the document's
// own pose, and a new document from its start again.
#include <gtest/gtest.h>

#include <string>

#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "core/Viewer.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

// Node "a" stands at x = 3 in the document; its animation moves it from
// x = 0 at t = 0 to x = 10 at t = 2.
const std::string kDocument =
    "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n"
    "  <library_effects>\n    <effect id=\"red-fx\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
    "          <phong>\n            <diffuse>\n              <color>1 0 0 1</color>\n            </diffuse>\n"
    "          </phong>\n        </technique>\n      </profile_COMMON>\n    </effect>\n  </library_effects>\n"
    "  <library_materials>\n    <material id=\"red-id\" name=\"Red\">\n      <instance_effect url=\"#red-fx\"/>\n"
    "    </material>\n  </library_materials>\n"
    "  <library_geometries>\n    <geometry id=\"g\">\n      <mesh>\n        <source id=\"g-pos\">\n"
    "          <float_array id=\"g-pos-array\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>\n"
    "        </source>\n        <vertices id=\"g-vtx\">\n          <input semantic=\"POSITION\" source=\"#g-pos\"/>\n"
    "        </vertices>\n        <triangles material=\"Red\" count=\"1\">\n"
    "          <input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>\n          <p>0 1 2</p>\n"
    "        </triangles>\n      </mesh>\n    </geometry>\n  </library_geometries>\n"
    "  <library_animations>\n    <animation id=\"move\">\n"
    "      <source id=\"t\">\n        <float_array id=\"ta\" count=\"2\">0 2</float_array>\n      </source>\n"
    "      <source id=\"v\">\n        <float_array id=\"va\" count=\"2\">0 10</float_array>\n      </source>\n"
    "      <sampler id=\"s\">\n        <input semantic=\"INPUT\" source=\"#t\"/>\n"
    "        <input semantic=\"OUTPUT\" source=\"#v\"/>\n      </sampler>\n"
    "      <channel source=\"#s\" target=\"a/loc.X\"/>\n    </animation>\n  </library_animations>\n"
    "  <library_visual_scenes>\n    <visual_scene id=\"s\">\n"
    "      <node id=\"a\">\n        <translate sid=\"loc\">3 0 0</translate>\n"
    "        <instance_geometry url=\"#g\"/>\n      </node>\n"
    "    </visual_scene>\n  </library_visual_scenes>\n</COLLADA>\n";

// The document's x of node a where the scene's walk places it.
double placedX(const SceneModel& model)
{
    double x = -1e9;
    model.forEachPlacedEntry([&](const PlacedEntry& entry) {
        // Under the base transform: x is scaled by 0.01 and stays x.
        if (entry.node->name() == "a") x = (*entry.world)[12] / model.baseTransform()[0];
    });
    return x;
}

TEST(AnimationPlayback, TheViewersClockDrivesTheAnimation)
{
    test::FakeClock clock(1000);
    Viewer& viewer = Viewer::instance();
    test::OsMesaSurface surface(64, 64);
    viewer.setDeviceContext(&surface);
    Renderer& renderer = test::engine();
    ASSERT_EQ(viewer.frameStep(), 0);  // the context
    surface.setViewerProjection();
    renderer.setupGlState();
    EXPECT_FALSE(viewer.animating());

    renderer.setTextureDirectory(".");
    test::writeFile("playback.dae", kDocument);
    ASSERT_TRUE(renderer.loadColladaDocument("playback.dae"));
    const SceneModel& model = *renderer.sceneModel();
    AnimationPlayer& player = renderer.models().animation();
    // Loaded: the document's own pose, playing from time 0.
    EXPECT_NEAR(placedX(model), 3.0, 1e-9);
    EXPECT_TRUE(viewer.animating());
    EXPECT_EQ(player.statusText(), "animation 0.00 / 2.00 s");

    clock.advance(400);  // the load's own time is no playing time
    viewer.frameStep();
    EXPECT_NEAR(placedX(model), 0.0, 1e-9);
    clock.advance(500);
    viewer.frameStep();
    EXPECT_NEAR(placedX(model), 2.5, 1e-9);
    EXPECT_EQ(player.statusText(), "animation 0.50 / 2.00 s");

    // Paused: the time stands and nothing moves by itself.
    player.setPlaying(false);
    EXPECT_FALSE(viewer.animating());
    clock.advance(1000);
    viewer.frameStep();
    EXPECT_NEAR(placedX(model), 2.5, 1e-9);
    // Played again: the pause is not counted.
    player.setPlaying(true);
    clock.advance(5000);
    viewer.frameStep();
    clock.advance(250);
    viewer.frameStep();
    EXPECT_NEAR(placedX(model), 3.75, 1e-9);

    // Framing looks at the document's own pose; the next frame poses it again.
    ASSERT_TRUE(renderer.frameLoadedModels(1.0));
    EXPECT_NEAR(placedX(model), 3.0, 1e-9);
    viewer.frameStep();
    EXPECT_NEAR(placedX(model), 3.75, 1e-9);

    // Past the clip's end it loops from its start.
    clock.advance(1500);
    viewer.frameStep();
    EXPECT_NEAR(placedX(model), 1.25, 1e-9);

    // Another document plays from its own start.
    ASSERT_TRUE(renderer.loadColladaDocument("playback.dae"));
    clock.advance(700);
    viewer.frameStep();
    EXPECT_NEAR(placedX(*renderer.sceneModel()), 0.0, 1e-9);
    EXPECT_EQ(renderer.models().animation().statusText(), "animation 0.00 / 2.00 s");
}

}  // namespace
