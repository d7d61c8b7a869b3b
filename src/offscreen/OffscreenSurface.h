// The drawing surface of the offscreen program: an OSMesa RGBA buffer with
// a 24-bit depth buffer and a stencil buffer, in the compatibility profile
// the fixed-function drawing needs. The buffer is the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Platform.h"

class OffscreenSurface : public platform::GlSurface {
public:
    // Sides of 1 or more; the context may still fail (ok() false), as for a
    // buffer larger than the GL library allows.
    OffscreenSurface(int width, int height);
    ~OffscreenSurface() override;
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    bool ok() const { return context_ != nullptr; }
    bool choosePixelFormat() override { return ok(); }
    bool setPixelFormat() override { return ok(); }
    bool createContext() override { return ok(); }
    bool makeCurrent() override;
    // Nothing to show: the frame stays in the buffer.
    void swapBuffers() override {}

    int width() const { return width_; }
    int height() const { return height_; }
    // The picture as RGB rows, top row first (GL's buffer is bottom first),
    // once the drawing has finished.
    std::vector<std::uint8_t> rgbTopDown() const;

private:
    void* context_ = nullptr;
    platform::GlContextSerial serial_ = 0;
    int width_;
    int height_;
    std::vector<std::uint8_t> buffer_;  // RGBA, bottom row first
};
