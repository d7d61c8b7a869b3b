/*
 * Gives the renderer a GL context that draws into a plain memory buffer, and reads that buffer
 * back as pixels or a PPM file. The constructor creates the context and makes it current;
 * makeCurrent also records the surface's serial with the platform layer, which the destructor
 * clears again. Rows are stored bottom first, and reading a pixel or writing a file first waits
 * for GL to finish.
 */
#include "OsMesaSurface.h"

#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdio>
#include <cstdlib>

namespace test {

OsMesaSurface::OsMesaSurface(int width, int height)
    : width_(width), height_(height), buffer_(static_cast<std::size_t>(width) * height * 4)
{
    // A list of name and value pairs, ended by the single 0.
    const int attributes[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24,
                              OSMESA_STENCIL_BITS, 8, OSMESA_PROFILE, OSMESA_COMPAT_PROFILE,
                              0};
    context_ = OSMesaCreateContextAttribs(attributes, nullptr);
    serial_ = platform::newGlContextSerial();
    platform::setGlFunctionLookup(OSMesaGetProcAddress);
    // A failed creation is not reported here: context_ stays null, and the GlSurface calls that
    // return bool then return false.
    if (context_) makeCurrent();
}

OsMesaSurface::~OsMesaSurface()
{
    // Cleared only if this surface is the current one; another surface made current later keeps
    // its record.
    if (platform::currentGlContext() == serial_) platform::setCurrentGlContext(0);
    if (context_) OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

bool OsMesaSurface::makeCurrent()
{
    if (!context_) return false;
    // OSMesa keeps this pointer and draws straight into the vector, so buffer_ must keep its size
    // and storage while the context is in use.
    if (OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), buffer_.data(), GL_UNSIGNED_BYTE, width_,
                          height_) != GL_TRUE)
        return false;
    platform::setCurrentGlContext(serial_);
    return true;
}

std::array<int, 3> OsMesaSurface::pixel(int x, int y) const
{
    glFinish();
    // Four bytes per pixel: in a surface 256 wide, pixel (3, 2) starts at (2 * 256 + 3) * 4 =
    // 2060.
    std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {buffer_[at], buffer_[at + 1], buffer_[at + 2]};
}

bool OsMesaSurface::writePpm(const char* path) const
{
    glFinish();
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    std::fprintf(out, "P6\n%d %d\n255\n", width_, height_);
    // PPM wants the top row first, so the rows are walked backwards; three of the four bytes are
    // written, dropping alpha.
    for (int y = height_ - 1; y >= 0; --y)
        for (int x = 0; x < width_; ++x)
            std::fwrite(&buffer_[(static_cast<std::size_t>(y) * width_ + x) * 4], 1, 3, out);
    // Closing flushes the buffered output, so a full disk can still show up here.
    return std::fclose(out) == 0;
}

void OsMesaSurface::setViewerProjection()
{
    glViewport(0, 0, width_, height_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width_) / height_, 0.2, 22000.0);
    glMatrixMode(GL_MODELVIEW);
}

bool near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

}  // namespace test
