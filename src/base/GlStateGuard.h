// Puts the GL state a drawing path changes back as it found it. Each piece
// of state is read when the guard is first told about it (enable, disable,
// keep...) and set back when the guard goes out of scope, the last named
// first: capabilities (glEnable), client arrays (glEnableClientState), the
// texture bound to GL_TEXTURE_2D, and attribute groups (glPushAttrib,
// popped then). State the path leaves set on purpose
// is simply not named. Needs a current GL context; header only, for the
// drawing code of every layer.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cassert>
#include <cstddef>

class GlStateGuard {
public:
    GlStateGuard() = default;
    GlStateGuard(const GlStateGuard&) = delete;
    GlStateGuard& operator=(const GlStateGuard&) = delete;
    ~GlStateGuard()
    {
        for (std::size_t i = count_; i-- > 0;) restore(saved_[i]);
    }

    // A capability: kept, then switched on or off. keep() only keeps it,
    // and says whether it was on.
    void enable(GLenum capability)
    {
        keep(capability);
        glEnable(capability);
    }
    void disable(GLenum capability)
    {
        keep(capability);
        glDisable(capability);
    }
    bool keep(GLenum capability)
    {
        const GLboolean on = glIsEnabled(capability);
        save({Kind::Capability, capability, on});
        return on;
    }

    // A client array (GL_VERTEX_ARRAY, ...), likewise.
    void enableArray(GLenum array)
    {
        keepArray(array);
        glEnableClientState(array);
    }
    void disableArray(GLenum array)
    {
        keepArray(array);
        glDisableClientState(array);
    }
    bool keepArray(GLenum array)
    {
        const GLboolean on = glIsEnabled(array);
        save({Kind::ClientArray, array, on});
        return on;
    }

    // The texture bound to GL_TEXTURE_2D.
    void keepTextureBinding()
    {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        save({Kind::TextureBinding, GL_TEXTURE_2D, bound});
    }

    // Attribute groups, pushed now.
    void pushAttrib(GLbitfield mask)
    {
        if (save({Kind::Attrib, 0, 0})) glPushAttrib(mask);
    }

private:
    enum class Kind { Capability, ClientArray, TextureBinding, Attrib };
    struct Saved {
        Kind kind;
        GLenum name;
        GLint value;
    };
    // More than any drawing path names; a fixed array keeps the guard off
    // the heap.
    static constexpr std::size_t kMost = 8;

    // False, with nothing kept, when the guard is full.
    bool save(const Saved& saved)
    {
        assert(count_ < kMost);
        if (count_ >= kMost) return false;
        saved_[count_++] = saved;
        return true;
    }

    static void restore(const Saved& s)
    {
        switch (s.kind) {
        case Kind::Capability:
            if (s.value) glEnable(s.name);
            else glDisable(s.name);
            break;
        case Kind::ClientArray:
            if (s.value) glEnableClientState(s.name);
            else glDisableClientState(s.name);
            break;
        case Kind::TextureBinding: glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.value)); break;
        case Kind::Attrib: glPopAttrib(); break;
        }
    }

    std::array<Saved, kMost> saved_{};
    std::size_t count_ = 0;
};
