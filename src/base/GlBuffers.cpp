/*
 * Finds the buffer object calls of the current GL context and keeps sets of buffers tied to the
 * context that made them. offeredCalls looks the calls up once per context and caches them;
 * glBufferCalls adds the on/off switch, so making, filling and drawing stop when it is off, while
 * unbinding and deleting go on. A GlBufferSet compares its context with the current one before it
 * uses or deletes a name, because a name means nothing in another context.
 */
#include "base/GlBuffers.h"

#include <GL/gl.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

#ifndef GL_ARRAY_BUFFER
#define GL_ARRAY_BUFFER 0x8892
#endif
#ifndef GL_ELEMENT_ARRAY_BUFFER
#define GL_ELEMENT_ARRAY_BUFFER 0x8893
#endif
#ifndef GL_STATIC_DRAW
#define GL_STATIC_DRAW 0x88E4
#endif
#ifndef GL_BUFFER_SIZE
#define GL_BUFFER_SIZE 0x8764
#endif

// Set from the environment before main runs; allowGlBuffers can change it later in either
// direction.
bool allowed = std::getenv("VIEWER_CLIENT_ARRAYS") == nullptr;
std::uint64_t drawCount = 0;

// True when the space-separated extension list names `name` whole.
bool hasExtension(const char* list, std::string_view name)
{
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        // Names are compared whole, so a longer extension that merely begins with `name` does not
        // match. For the last name end is npos, and substr then gives all that remains.
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// GL 1.5 or later by the version string's leading "major.minor".
bool versionAtLeast15(const char* version)
{
    if (!version) return false;
    char* end = nullptr;
    // "1.4.0" gives major 1 and minor 4, so false; "2.1" is true by its major alone. Text that
    // does not begin with a number leaves end at the start and counts as too old.
    const long major = std::strtol(version, &end, 10);
    if (end == version) return false;
    if (major != 1) return major > 1;
    const long minor = *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
    return minor >= 5;
}

template <typename Call>
bool look(Call& call, const std::string& name)
{
    call = reinterpret_cast<Call>(platform::glFunction(name.c_str()));
    return call != nullptr;
}

// The calls of the current context by its version or extensions; false
// when it offers none.
bool lookUp(GlBufferCalls& calls)
{
    // Cleared first, so that a failed search leaves no pointers from an earlier context.
    calls = GlBufferCalls();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) return false;
    // Before 1.5 the extension's names, which end in ARB.
    std::string suffix;
    if (!versionAtLeast15(version)) {
        if (!hasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_ARB_vertex_buffer_object"))
            return false;
        suffix = "ARB";
    }
    const auto named = [&suffix](const char* stem) { return std::string(stem) + suffix; };
    // With the suffix the first name is "glGenBuffersARB". All five calls must be found, since one
    // missing would leave a null pointer to be called later.
    return look(calls.genBuffers, named("glGenBuffers")) && look(calls.deleteBuffers, named("glDeleteBuffers")) &&
           look(calls.bindBuffer, named("glBindBuffer")) && look(calls.bufferData, named("glBufferData")) &&
           look(calls.getBufferParameteriv, named("glGetBufferParameteriv"));
}

GLenum targetOf(bool elements)
{
    return elements ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

// The calls of the current context when it offers them, allowed or not.
const GlBufferCalls* offeredCalls()
{
    // One result is kept, for the context last looked at; 0 means none yet. Switching between two
    // contexts therefore searches again at each switch.
    static platform::GlContextSerial checked = 0;
    static bool offered = false;
    static GlBufferCalls calls;
    const platform::GlContextSerial current = platform::currentGlContext();
    if (current == 0) return nullptr;
    if (current != checked) {
        // Looked at once the context answers (not before it is current).
        if (!glGetString(GL_VERSION)) return nullptr;
        // Stored along with the serial even when the answer is no, so that a context without
        // buffer objects is not searched at every draw.
        offered = lookUp(calls);
        checked = current;
    }
    return offered ? &calls : nullptr;
}

}  // namespace

const GlBufferCalls* glBufferCalls()
{
    return allowed ? offeredCalls() : nullptr;
}

void allowGlBuffers(bool on)
{
    allowed = on;
}

bool glBuffersAllowed()
{
    return allowed;
}

void countGlDraw()
{
    ++drawCount;
}

std::uint64_t glDrawCount()
{
    return drawCount;
}

bool GlBufferSet::usable() const
{
    return !names_.empty() && context_ == platform::currentGlContext() && glBufferCalls();
}

bool GlBufferSet::refused() const
{
    return refused_ && context_ == platform::currentGlContext();
}

bool GlBufferSet::upload(const GlBufferCalls& calls, unsigned name, const void* bytes, std::size_t size, bool elements)
{
    // GL_BUFFER_SIZE is read back as a GLint, so a larger size could not be compared below.
    if (size > static_cast<std::size_t>(INT_MAX)) return false;
    const GLenum target = targetOf(elements);
    calls.bindBuffer(target, name);
    calls.bufferData(target, static_cast<std::ptrdiff_t>(size), bytes, GL_STATIC_DRAW);
    // glBufferData returns nothing, so the size is asked for to learn whether the bytes were
    // stored. The -1 matches no size, so a query that writes nothing counts as a failure, even for
    // 0 bytes.
    GLint stored = -1;
    calls.getBufferParameteriv(target, GL_BUFFER_SIZE, &stored);
    calls.bindBuffer(target, 0);
    return stored == static_cast<GLint>(size);
}

bool GlBufferSet::make(const std::vector<Data>& data)
{
    release();
    context_ = platform::currentGlContext();
    // Refused until the end is reached, so the early return below needs no more than false.
    refused_ = true;
    const GlBufferCalls* calls = glBufferCalls();
    if (!calls || data.empty()) return false;
    names_.assign(data.size(), 0);
    calls->genBuffers(static_cast<GLsizei>(names_.size()), names_.data());
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The names were preset to 0, so one that glGenBuffers did not fill is noticed here. A
        // single failure gives up the whole set; a drawing is not left with half its arrays in
        // buffers.
        if (names_[i] == 0 || !upload(*calls, names_[i], data[i].bytes, data[i].size, data[i].elements)) {
            release();
            // release has just cleared both fields. They are set again so that refused() stays
            // true in this context and the path does not try at every frame.
            context_ = platform::currentGlContext();
            refused_ = true;
            return false;
        }
    }
    refused_ = false;
    return true;
}

bool GlBufferSet::replace(std::size_t i, const void* bytes, std::size_t size, bool elements)
{
    const GlBufferCalls* calls = glBufferCalls();
    if (!calls || i >= names_.size() || context_ != platform::currentGlContext()) return false;
    // The buffer keeps its name and gets new storage, so the new size may differ from the old one.
    if (upload(*calls, names_[i], bytes, size, elements)) return true;
    release();
    context_ = platform::currentGlContext();
    refused_ = true;
    return false;
}

void GlBufferSet::bind(std::size_t i, bool elements) const
{
    const GlBufferCalls* calls = glBufferCalls();
    if (calls && i < names_.size()) calls->bindBuffer(targetOf(elements), names_[i]);
}

void GlBufferSet::unbind()
{
    // Goes by offeredCalls and not glBufferCalls: a buffer may still be bound when the switch goes
    // off, and client array pointers would then be taken as offsets into it.
    if (const GlBufferCalls* calls = offeredCalls()) {
        calls->bindBuffer(GL_ARRAY_BUFFER, 0);
        calls->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

void GlBufferSet::unbindArrays()
{
    if (const GlBufferCalls* calls = offeredCalls()) calls->bindBuffer(GL_ARRAY_BUFFER, 0);
}

void GlBufferSet::release()
{
    // Deleted even when buffer objects were switched off since they were made.
    if (!names_.empty() && context_ != 0 && context_ == platform::currentGlContext()) {
        if (const GlBufferCalls* calls = offeredCalls())
            calls->deleteBuffers(static_cast<GLsizei>(names_.size()), names_.data());
    }
    // Cleared in either case. In another context the same numbers may belong to other buffers, so
    // there they are dropped without a delete call.
    names_.clear();
    context_ = 0;
    refused_ = false;
}
