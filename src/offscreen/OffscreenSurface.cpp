/*
 * Creates an OSMesa context that draws into a pixel buffer owned by this object, and copies that
 * buffer out as a picture. The constructor destroys a context that cannot cover the full size, so
 * later calls need only test for null. The platform's record of the current context is matched by
 * serial number.
 */
#include "offscreen/OffscreenSurface.h"

#include <GL/osmesa.h>
#include <GL/gl.h>

OffscreenSurface::OffscreenSurface(int width, int height)
    : width_(width), height_(height), buffer_(static_cast<std::size_t>(width) * height * 4)
{
    const int attributes[] = {OSMESA_FORMAT,  OSMESA_RGBA, OSMESA_DEPTH_BITS,     24, OSMESA_STENCIL_BITS, 8,
                              OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
    context_ = OSMesaCreateContextAttribs(attributes, nullptr);
    serial_ = platform::newGlContextSerial();
    platform::setGlFunctionLookup(OSMesaGetProcAddress);
    // A buffer beyond the library's largest viewport cannot be drawn whole.
    if (context_ && !makeCurrent()) {
        OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
        context_ = nullptr;
    }
}

OffscreenSurface::~OffscreenSurface()
{
    // Another surface may have become current since, and its record must stay.
    if (platform::currentGlContext() == serial_) platform::setCurrentGlContext(0);
    if (context_) OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

bool OffscreenSurface::makeCurrent()
{
    if (!context_) return false;
    // OSMesa keeps this address and draws straight into it, so the buffer must not be resized
    // while the context lives.
    if (OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), buffer_.data(), GL_UNSIGNED_BYTE, width_,
                          height_) != GL_TRUE)
        return false;
    platform::setCurrentGlContext(serial_);
    // GL answers this query only with a context current, so the size check has to follow the call
    // above.
    GLint largest[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    return largest[0] >= width_ && largest[1] >= height_;
}

std::vector<std::uint8_t> OffscreenSurface::rgbTopDown() const
{
    // Pending drawing must reach the buffer before its bytes are read.
    glFinish();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width_) * height_ * 3);
    for (int row = 0; row < height_; ++row) {
        // With a height of 3, picture row 0 comes from buffer row 2. The alpha byte is dropped.
        const std::uint8_t* from = &buffer_[static_cast<std::size_t>(height_ - 1 - row) * width_ * 4];
        std::uint8_t* to = &rgb[static_cast<std::size_t>(row) * width_ * 3];
        for (int x = 0; x < width_; ++x) {
            to[x * 3] = from[x * 4];
            to[x * 3 + 1] = from[x * 4 + 1];
            to[x * 3 + 2] = from[x * 4 + 2];
        }
    }
    return rgb;
}
