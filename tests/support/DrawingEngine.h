// The engine drawing into one offscreen surface for the whole process, set up
// as the canvas does at its first paint (context, projection, GL state with
// the sky images of data/sky).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "OsMesaSurface.h"
#include "platform/Platform.h"

class Renderer;
class SceneModel;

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

// The model on black, the eye `distance` in front of the world origin
// looking down -z; unlit, or lit by GL_LIGHT0 shining from the eye; drawn
// directly (SceneModel::draw) or as a frame draws it (drawRecorded). The
// surface's RGBA pixels.
std::vector<std::uint8_t> drawnFromEye(SceneModel& model, double distance, bool lit, bool direct);
// The colour of the pixel showing world point (x, y, 0) in such a picture.
std::array<int, 3> colourAtPoint(const std::vector<std::uint8_t>& pixels, double distance, double x, double y);

// Writes a 64 x 64 PNG: its left half red, its right half blue.
void writeHalvesImage(const std::string& file);

}  // namespace test
