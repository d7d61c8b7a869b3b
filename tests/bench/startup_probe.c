/* Times a program's start-up on an X display to the millisecond:
 *   startup_probe OUTFILE TITLE X Y -- PROGRAM [ARG...]
 * runs PROGRAM (its process id stays the probe's, so the caller's $! is the
 * program) and, in a forked watcher, waits for a viewable top-level window
 * titled TITLE (told by MapNotify events, no polling), then reads the pixel
 * X,Y of that window every 2 ms until it is bluish sky (blue above red by
 * more than 8). OUTFILE appears, whole, with one line:
 *   window shown after N ms; first drawn frame after M ms
 * and a second one with the CLOCK_MONOTONIC time of the start, in ms, to
 * line up with the program's own time stamps. Gives up after 30 s. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int titled(Display* display, Window window, const char* title)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return 0;
    char* name = NULL;
    int same = XFetchName(display, window, &name) && name && strcmp(name, title) == 0;
    if (name) XFree(name);
    return same;
}

/* Blue, red of the pixel; -1 when the window cannot be read. */
static int readPixel(Display* display, Window window, int x, int y, int* red, int* blue)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    unsigned long pixel = XGetPixel(image, 0, 0);
    unsigned long redMask = image->red_mask, blueMask = image->blue_mask;
    XDestroyImage(image);
    if (!redMask || !blueMask) return -1;
    int redShift = 0, blueShift = 0;
    while (!((redMask >> redShift) & 1)) ++redShift;
    while (!((blueMask >> blueShift) & 1)) ++blueShift;
    *red = (int)((pixel & redMask) >> redShift);
    *blue = (int)((pixel & blueMask) >> blueShift);
    return 0;
}

static int ignoreErrors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;  /* a window may vanish between two requests */
}

static int watch(const char* outPath, const char* title, int x, int y, double start)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    XSetErrorHandler(ignoreErrors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    Window window = 0;
    double shown = 0, drawn = 0;
    /* A window mapped before the selection took effect is found by a scan. */
    Window parent, *children = NULL;
    unsigned count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !window; ++i)
            if (titled(display, children[i], title)) window = children[i];
        if (children) XFree(children);
    }
    if (window) shown = nowMs();
    while (!window && nowMs() - start < 30000) {
        XEvent event;
        if (!XPending(display)) {
            usleep(1000);
            continue;
        }
        XNextEvent(display, &event);
        if (event.type == MapNotify && titled(display, event.xmap.window, title)) {
            shown = nowMs();
            window = event.xmap.window;
        }
    }
    while (window && nowMs() - start < 30000) {
        int red = 0, blue = 0;
        if (readPixel(display, window, x, y, &red, &blue) == 0 && blue > red + 8) {
            drawn = nowMs();
            break;
        }
        usleep(2000);
    }
    /* Written whole under another name, then renamed: a reader never sees
     * half a file. */
    char partPath[4096];
    snprintf(partPath, sizeof partPath, "%s.part", outPath);
    FILE* out = fopen(partPath, "w");
    if (!out) return 1;
    if (!window)
        fprintf(out, "no window within 30 s\n");
    else if (!drawn)
        fprintf(out, "window shown after %.0f ms; no frame within 30 s\n", shown - start);
    else
        fprintf(out, "window shown after %.0f ms; first drawn frame after %.0f ms\n", shown - start,
                drawn - start);
    fprintf(out, "started at monotonic %.3f ms\n", start);
    fclose(out);
    rename(partPath, outPath);
    XCloseDisplay(display);
    return drawn ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc < 7 || strcmp(argv[5], "--") != 0) {
        fprintf(stderr, "usage: startup_probe OUTFILE TITLE X Y -- PROGRAM [ARG...]\n");
        return 2;
    }
    const double start = nowMs();
    if (fork() == 0) _exit(watch(argv[1], argv[2], atoi(argv[3]), atoi(argv[4]), start));
    execv(argv[6], argv + 6);
    perror(argv[6]);
    return 127;
}
