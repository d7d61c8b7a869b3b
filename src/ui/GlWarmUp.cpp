#include "ui/GlWarmUp.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

struct WarmUp {
    std::thread thread;
    Display* display = nullptr;  // set by the thread, read after the join
    bool prepared = false;  // Xlib set up for threads
    bool setGdkGl = false;

    void join()
    {
        if (thread.joinable()) thread.join();
    }
    void end()
    {
        join();
        if (display) XCloseDisplay(display);
        display = nullptr;
        // Nothing the viewer starts later inherits it.
        if (setGdkGl) unsetenv("GDK_GL");
        setGdkGl = false;
    }
    // A start-up that ends early (the toolkit refused to start) still waits.
    ~WarmUp() { end(); }
};

WarmUp warmUp;

void openDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    warmUp.display = display;
    // The frame buffer configurations of the canvas's kind: asking for them
    // loads and sets up the driver of the display's screen. (A context made
    // and dropped here gained nothing more, and cost memory: the driver's
    // rendering threads.)
    const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_DEPTH_SIZE, 24, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs) XFree(configs);
}

void loadDriver()
{
    // The toolkit sets the process's locale meanwhile; the driver's set-up
    // reads a C locale of its own, as it would before the toolkit starts.
    locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (cLocale) uselocale(cLocale);
    openDisplay();
    if (cLocale) {
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(cLocale);
    }
}

}  // namespace

void prepareGlWarmUp()
{
    if (warmUp.prepared || !std::getenv("DISPLAY")) return;
    // Under Wayland the toolkit draws through EGL, not this display (which
    // the compositor may start only when asked for).
    const char* backend = std::getenv("GDK_BACKEND");
    if (std::getenv("WAYLAND_DISPLAY") && !(backend && std::strncmp(backend, "x11", 3) == 0)) return;
    // The toolkit's connection and the thread's are used at the same time.
    if (!XInitThreads()) return;
    warmUp.prepared = true;
    if (!std::getenv("GDK_GL")) {
        setenv("GDK_GL", "disable", 1);
        warmUp.setGdkGl = true;
    }
}

void warmUpGl()
{
    if (!warmUp.prepared || warmUp.thread.joinable()) return;
    try {
        warmUp.thread = std::thread(loadDriver);
    } catch (const std::system_error&) {
        // No thread to be had: the canvas loads the driver itself.
    }
}

void waitForGlWarmUp()
{
    warmUp.join();
}

void endGlWarmUp()
{
    warmUp.end();
}
