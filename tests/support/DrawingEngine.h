// The engine drawing into one offscreen surface for the whole process, set up
// as the canvas does at its first paint (context, projection, GL state with
// the sky images of data/sky).
#pragma once

#include <vector>

#include "OsMesaSurface.h"
#include "platform/Platform.h"

class Renderer;

namespace test {

struct DrawingEngine {
    DrawingEngine();
    Renderer& renderer;
    OsMesaSurface surface;
    // The message boxes the set-up showed (a missing sky image, say).
    std::vector<platform::Message> setupMessages;
};

// Created on first use; lives as long as the engine.
DrawingEngine& drawingEngine();

}  // namespace test
