// The engine drawing into one offscreen surface for the whole process, set up
// as the canvas does at its first paint (context, projection, GL state with
// the sky images of data/sky).
#pragma once

#include <cstdint>
#include <string>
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

// The eye at the origin looking down -z, level, with no view offsets.
void placeEyeAtOrigin();
// Draws one frame of the engine and returns the surface's RGBA pixels.
std::vector<std::uint8_t> drawnFrame();

// Writes a 64 x 64 PNG: its left half red, its right half blue.
void writeHalvesImage(const std::string& file);

}  // namespace test
