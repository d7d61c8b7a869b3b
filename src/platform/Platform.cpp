#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <malloc.h>
#include <unistd.h>

namespace platform {

namespace {

std::function<Tick()>& tickSource()
{
    static std::function<Tick()> source;
    return source;
}

std::function<void(const Message&)>& messageHandler()
{
    static std::function<void(const Message&)> handler;
    return handler;
}

// The innermost capture of the calling thread, if any.
thread_local MessageCapture* currentCapture = nullptr;

std::function<void(int)>& exitHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

Tick monotonicTick()
{
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<Tick>(static_cast<std::uint64_t>(ms));
}

}  // namespace

Tick tick()
{
    return tickSource() ? tickSource()() : monotonicTick();
}

void setTickSource(std::function<Tick()> source)
{
    tickSource() = std::move(source);
}

void showMessage(const std::string& text, const std::string& caption,
                 MessageIcon icon, MessageOwner owner)
{
    Message message{text, caption, icon, owner};
    if (currentCapture) {
        currentCapture->messages_.push_back(std::move(message));
        return;
    }
    // The logs are on disk before the box that may point to them.
    std::fflush(nullptr);
    if (messageHandler()) {
        messageHandler()(message);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
}

void setMessageHandler(std::function<void(const Message&)> handler)
{
    messageHandler() = std::move(handler);
}

MessageCapture::MessageCapture() : previous_(currentCapture)
{
    currentCapture = this;
}

MessageCapture::~MessageCapture()
{
    currentCapture = previous_;
}

std::vector<Message> MessageCapture::take()
{
    std::vector<Message> messages;
    messages.swap(messages_);
    return messages;
}

namespace {

std::function<void(std::uint64_t, std::uint64_t)>& progressHandler()
{
    static std::function<void(std::uint64_t, std::uint64_t)> handler;
    return handler;
}

}  // namespace

void reportProgress(std::uint64_t done, std::uint64_t total)
{
    if (progressHandler()) progressHandler()(done, total);
}

void PassProgress::start(std::uint64_t size, unsigned passes)
{
    size_ = size;
    total_ = size * (passes == 0 ? 1 : passes);
    pass_ = 0;
    mark_ = 0;
    passReported_ = false;
}

void PassProgress::nextPass()
{
    // A rewind before the first pass has read anything starts no new pass.
    if (total_ == 0 || !passReported_) return;
    ++pass_;
    mark_ = 0;
    passReported_ = false;
}

void PassProgress::report(std::uint64_t position)
{
    constexpr std::uint64_t kStep = std::uint64_t{1} << 20;
    passReported_ = true;
    mark_ = position + kStep;
    reportProgress(std::min(pass_ * size_ + position, total_), total_);
}

void setProgressHandler(std::function<void(std::uint64_t, std::uint64_t)> handler)
{
    progressHandler() = std::move(handler);
}

void keepLargeBlocks()
{
    // 32 MB is the largest threshold the allocator would reach by itself
    // once blocks that size had been freed; the trim threshold keeps a
    // frame's worth of freed memory at the top of the heap.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

std::string executablePath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

void exitProcess(int status)
{
    if (exitHandler()) {
        exitHandler()(status);
        return;
    }
    // The window toolkit is still alive: leave without running its static
    // destructors, but hand every open C stream (the logs) to the system.
    std::fflush(nullptr);
    _exit(status);
}

void setExitHandler(std::function<void(int)> handler)
{
    exitHandler() = std::move(handler);
}

namespace {

std::atomic<GlContextSerial> lastGlContextSerial{0};
thread_local GlContextSerial currentGlContextSerial = 0;
std::atomic<GlFunction (*)(const char*)> glFunctionLookup{nullptr};

}  // namespace

GlContextSerial newGlContextSerial()
{
    return ++lastGlContextSerial;
}

void setCurrentGlContext(GlContextSerial serial)
{
    currentGlContextSerial = serial;
}

GlContextSerial currentGlContext()
{
    return currentGlContextSerial;
}

GlFunction glFunction(const char* name)
{
    GlFunction (*lookup)(const char*) = glFunctionLookup.load();
    return lookup ? lookup(name) : nullptr;
}

void setGlFunctionLookup(GlFunction (*lookup)(const char* name))
{
    glFunctionLookup.store(lookup);
}

GlSurface::~GlSurface() = default;

}  // namespace platform
