// An offscreen GL surface for drawing tests: an OSMesa RGBA buffer with a
// 24-bit depth buffer, made current on creation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Platform.h"

namespace test {

class OsMesaSurface : public platform::GlSurface {
public:
    OsMesaSurface(int width = 256, int height = 256);
    ~OsMesaSurface() override;

    bool choosePixelFormat() override { return context_ != nullptr; }
    bool setPixelFormat() override { return context_ != nullptr; }
    bool createContext() override { return context_ != nullptr; }
    bool makeCurrent() override;
    void swapBuffers() override { ++swaps_; }

    int width() const { return width_; }
    int height() const { return height_; }
    int swaps() const { return swaps_; }
    // RGB of the pixel at (x, y), y counted from the bottom row as GL does.
    std::array<int, 3> pixel(int x, int y) const;
    // The whole colour buffer, RGBA, bottom row first.
    const std::vector<std::uint8_t>& buffer() const { return buffer_; }
    // Writes the colour buffer as a binary PPM, top row first.
    bool writePpm(const char* path) const;
    // Sets a perspective projection like the canvas does (fov 45, near 0.2,
    // far 22000) for the buffer's aspect, and the viewport.
    void setViewerProjection();

private:
    void* context_ = nullptr;
    platform::GlContextSerial serial_ = 0;
    int width_;
    int height_;
    int swaps_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// True when the two colours differ by at most `tolerance` on each channel.
bool near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance = 8);

}  // namespace test
