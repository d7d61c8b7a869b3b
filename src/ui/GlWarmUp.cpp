#include "ui/GlWarmUp.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <wx/utils.h>

namespace {

struct WarmUp {
    std::thread thread;
    bool prepared = false;  // Xlib set up for threads

    void join()
    {
        if (thread.joinable()) thread.join();
    }
    void end()
    {
        // GDK_GL stays as it was set: changing the environment while other
        // threads (the driver's, the toolkit's) may read it is not safe, and
        // nothing the viewer starts later draws with GDK.
        join();
    }
    // A start-up that ends early (no window made) still waits.
    ~WarmUp() { join(); }
};

WarmUp warmUp;

void loadDriver(Display* display)
{
    // The toolkit sets the process's locale at times; the driver's set-up
    // reads a C locale of its own.
    locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (cLocale) uselocale(cLocale);
    // The frame buffer configurations of the canvas's kind: asking for them
    // loads the driver and sets it up for the display's screen, the work the
    // canvas's first GLX call would do.
    const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_DEPTH_SIZE, 24, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs) XFree(configs);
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
    // The thread asks on the toolkit's display connection while the toolkit uses it.
    if (!XInitThreads()) return;
    warmUp.prepared = true;
    if (!std::getenv("GDK_GL")) setenv("GDK_GL", "disable", 1);
}

void warmUpGl()
{
    if (!warmUp.prepared || warmUp.thread.joinable()) return;
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type != wxDisplayX11 || !info.dpy) return;
    try {
        warmUp.thread = std::thread(loadDriver, static_cast<Display*>(info.dpy));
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
