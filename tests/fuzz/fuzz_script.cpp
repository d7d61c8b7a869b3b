// Script reader, then playback steps over a fake clock with the script
// clock running.
#include <cstdint>

#include "FuzzSupport.h"
#include "TestSupport.h"
#include "core/Viewer.h"
#include "scripting/ScriptRunner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUp();
    const std::string path = fuzz::writeInput(data, size, "input.scr");
    test::FakeClock clock;
    Viewer& viewer = Viewer::instance();
    ScriptRunner& runner = *viewer.scriptRunner();
    runner.load(path.c_str());
    if (viewer.isScriptClockRunning() != 1) viewer.toggleScriptClock();
    for (int step = 0; step < 64; ++step) {
        clock.advance(step < 32 ? 16 : 5000);
        runner.playStep();
    }
    return 0;
}
