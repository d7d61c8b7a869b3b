// The platform seam: the few services the engine takes from the operating
// system and the window toolkit. Each has a real implementation and a hook
// that the application or a test installs. Engine code never includes wx.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Milliseconds from a monotonic clock, cut to an unsigned 32-bit count that
// wraps modulo 2^32. Differences of two ticks are taken as unsigned values.
using Tick = std::uint32_t;
Tick tick();
// Replaces the clock (tests install a fake); an empty function restores it.
void setTickSource(std::function<Tick()> source);

enum class MessageIcon { Information, Warning, Error };
// Focus: owned by the window that has the keyboard focus (or none);
// None: no owner; MainWindow: owned by the main frame.
enum class MessageOwner { Focus, None, MainWindow };

struct Message {
    std::string text;
    std::string caption;
    MessageIcon icon;
    MessageOwner owner;
};

// Shows a modal message box with one OK button. Without a handler installed
// the message is printed on the standard error, so the engine never blocks
// when it runs without a display.
void showMessage(const std::string& text, const std::string& caption,
                 MessageIcon icon = MessageIcon::Error,
                 MessageOwner owner = MessageOwner::Focus);
void setMessageHandler(std::function<void(const Message&)> handler);

// While it lives, the messages shown on the thread that made it are kept
// here instead of being shown: a worker thread's messages are handed to the
// thread that owns the windows, which shows them with showMessage.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    // The messages kept so far, in the order they were shown; clears them.
    std::vector<Message> take();

private:
    friend void showMessage(const std::string&, const std::string&, MessageIcon, MessageOwner);
    std::vector<Message> messages_;
    MessageCapture* previous_;
};

// Progress of a long read: `done` of `total` bytes. The application shows it
// once a load has taken half a second; with no handler it goes nowhere.
void reportProgress(std::uint64_t done, std::uint64_t total);
void setProgressHandler(std::function<void(std::uint64_t, std::uint64_t)> handler);

// Reports a read that goes over the same `size` bytes in `passes` passes as
// one run: position p of pass k is k * size + p of passes * size, reported at
// most once a megabyte (and never beyond the total).
class PassProgress {
public:
    void start(std::uint64_t size, unsigned passes);
    // The cursor went back to the start for another pass (none when the
    // current pass has read nothing yet: a rewind before the first pass).
    void nextPass();
    void update(std::uint64_t position)
    {
        if (position >= mark_) report(position);
    }

private:
    void report(std::uint64_t position);

    std::uint64_t size_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t pass_ = 0;
    std::uint64_t mark_ = ~std::uint64_t{0};
    bool passReported_ = false;
};

// Keeps the C library's allocator from handing blocks of up to 32 MB back to
// the system at every free. The GL library allocates and frees its vertex
// buffers for every large draw; left to the allocator's defaults, these come
// fresh from the system each time and each page is faulted in again, which
// costs several times the drawing itself. Called once at start-up.
void keepLargeBlocks();

// The full path of the running program's executable (symbolic links
// resolved), or empty when the system does not say.
std::string executablePath();

// Ends the process at once with the status, after flushing the C streams (the
// log files). A test may install a handler that records the call instead.
void exitProcess(int status);
void setExitHandler(std::function<void(int)> handler);

// GL contexts as the engine tells them apart: each context a surface makes
// gets a serial number of its own (never 0, never handed out twice), and the
// surface notes it as current on its thread when it makes it current (0: no
// context). GL objects made in one context are deleted only while it is
// current and are never used in another.
using GlContextSerial = std::uint64_t;
GlContextSerial newGlContextSerial();
void setCurrentGlContext(GlContextSerial serial);
GlContextSerial currentGlContext();

// The entry point of a GL function by name, from the library of the current
// context (glXGetProcAddress, OSMesaGetProcAddress), installed by whoever
// makes the contexts; null when none is installed or the library has none.
using GlFunction = void (*)();
GlFunction glFunction(const char* name);
void setGlFunctionLookup(GlFunction (*lookup)(const char* name));

// The drawing surface of the GL canvas: the toolkit's window with its one GL
// context in the application, an OSMesa buffer in tests.
class GlSurface {
public:
    virtual ~GlSurface();
    // A double-buffered RGBA format with a depth buffer is available.
    virtual bool choosePixelFormat() = 0;
    // The chosen format is set on the window.
    virtual bool setPixelFormat() = 0;
    // Creates the rendering context (the application shares the canvas's).
    virtual bool createContext() = 0;
    virtual bool makeCurrent() = 0;
    virtual void swapBuffers() = 0;
};

}  // namespace platform
