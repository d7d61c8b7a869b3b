// Vertex buffer objects, where the current context offers them (GL 1.5, or
// GL_ARB_vertex_buffer_object before it), for the drawing paths that draw
// large arrays every frame: the data goes to the GL library once instead of
// at every draw. Where they are not offered (or are switched off) the paths
// draw from client arrays, the same picture. The entry points are looked up
// through the platform, so the engine links no GL library of its own.
// Needs a current GL context; main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Platform.h"

// The buffer calls of the current context (GLsizei, GLuint, GLenum, GLint
// and GLsizeiptr spelt as the types they are, so that this header needs no
// GL header).
struct GlBufferCalls {
    void (*genBuffers)(int, unsigned*) = nullptr;
    void (*deleteBuffers)(int, const unsigned*) = nullptr;
    void (*bindBuffer)(unsigned, unsigned) = nullptr;
    void (*bufferData)(unsigned, std::ptrdiff_t, const void*, unsigned) = nullptr;
    void (*getBufferParameteriv)(unsigned, unsigned, int*) = nullptr;
};

// The calls when the current context offers buffer objects and they are
// allowed; null otherwise (no context noted, a library without them, or
// client arrays asked for). Looked at again when the current context
// changes.
const GlBufferCalls* glBufferCalls();
// False: every path draws from client arrays. The environment variable
// VIEWER_CLIENT_ARRAYS (any value) makes it false at start.
void allowGlBuffers(bool allowed);
bool glBuffersAllowed();

// The draw calls (glDrawElements, glDrawArrays) of the large drawing paths,
// counted for measurements.
void countGlDraw();
std::uint64_t glDrawCount();

// A drawing's buffers, made in one context. Deleted only while that context
// is current (when released or destroyed); in any other they are forgotten,
// never used.
class GlBufferSet {
public:
    GlBufferSet() = default;
    ~GlBufferSet() { release(); }
    GlBufferSet(const GlBufferSet&) = delete;
    GlBufferSet& operator=(const GlBufferSet&) = delete;

    // True when the buffers were made in the current context and buffer
    // objects are still allowed.
    bool usable() const;
    // True when making them failed in the current context (the path then
    // draws from client arrays without trying again).
    bool refused() const;
    // Releases the earlier buffers, then makes one buffer per entry of
    // `data` (bytes each, GL_ELEMENT_ARRAY_BUFFER for those marked, else
    // GL_ARRAY_BUFFER) in the current context. False, with none kept and
    // refused() true, when the context offers no buffer objects or a buffer
    // does not get all its bytes (out of memory).
    struct Data {
        const void* bytes;
        std::size_t size;
        bool elements = false;
    };
    bool make(const std::vector<Data>& data);
    // Replaces the bytes of buffer i (usable() only). False when they do not
    // all fit: the set is then released and refused.
    bool replace(std::size_t i, const void* bytes, std::size_t size, bool elements = false);
    // The GL name of buffer i, 0 when there is none.
    unsigned name(std::size_t i) const { return i < names_.size() ? names_[i] : 0; }
    // Binds buffer i (usable() only) to its target.
    void bind(std::size_t i, bool elements = false) const;
    // Binds no buffer to both targets: client arrays again.
    static void unbind();
    // Binds no buffer to GL_ARRAY_BUFFER (the element buffer stays).
    static void unbindArrays();
    void release();

private:
    bool upload(const GlBufferCalls& calls, unsigned name, const void* bytes, std::size_t size, bool elements);

    platform::GlContextSerial context_ = 0;
    bool refused_ = false;
    std::vector<unsigned> names_;
};
