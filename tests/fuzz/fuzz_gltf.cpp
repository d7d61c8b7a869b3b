// The glTF reader: the input is a .gltf text or, when it begins with
// "glTF", a .glb; buffers and pictures it names beside itself are absent.
// What loads is played: every clip posed at its start, its middle and past
// its end.
#include <cstdint>

#include "FuzzSupport.h"
#include "base/ErrorLog.h"
#include "gltf/GltfReader.h"
#include "scene/SceneAnimation.h"
#include "scene/SceneModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUp();
    static ErrorLog log("fuzz_gltf_log.txt");
    SceneModel model(log);
    log.reset();
    if (!readGltfScene(fuzz::writeInput(data, size, "input.gltf"), model, log).isLoaded()) return 0;
    AnimationPlayer player;
    player.start(&model);
    for (int c = 0; c < player.clipCount(); ++c) {
        for (int step = 0; step < 3; ++step) {
            player.advance(0.5 * player.clipLength() + 1e-3);
            player.pose();
        }
        player.nextClip();
    }
    player.restoreScenePose();
    return 0;
}
