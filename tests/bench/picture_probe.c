/* Times a program's launch to a complete picture on an X display:
 *   picture_probe OUTFILE X Y WIDTH HEIGHT QUIET_MS -- PROGRAM [ARG...]
 * runs PROGRAM (its process id stays the probe's, so the caller's $! is the
 * program) and, in a forked watcher, reads the screen's rectangle X, Y,
 * WIDTH x HEIGHT every 10 ms as a checksum of every 4th pixel of every 4th
 * row. The picture is complete at the last change before it stayed the same
 * for QUIET_MS; any program that draws its window shows up there, whatever
 * its title. OUTFILE appears, whole, with one line:
 *   first change after N ms; complete after M ms
 * (or "no picture within 60 s"). Gives up 60 s after the start, or after
 * the seconds PICTURE_PROBE_LIMIT_S says (for models that load slowly). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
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

static int ignoreErrors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

/* FNV-1a over the sampled pixels; 0 when the screen cannot be read. */
static uint64_t checksum(Display* display, Window root, int x, int y, int width, int height)
{
    XImage* image = XGetImage(display, root, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image) return 0;
    uint64_t hash = 1469598103934665603ULL;
    for (int row = 0; row < height; row += 4) {
        for (int column = 0; column < width; column += 4) {
            hash ^= (uint64_t)XGetPixel(image, column, row);
            hash *= 1099511628211ULL;
        }
    }
    XDestroyImage(image);
    return hash ? hash : 1;
}

static int watch(const char* outPath, int x, int y, int width, int height, double quietMs, double start)
{
    const char* limitText = getenv("PICTURE_PROBE_LIMIT_S");
    int limitS = limitText ? atoi(limitText) : 60;
    if (limitS < 1 || limitS > 3600) limitS = 60;
    const double limitMs = limitS * 1000.0;
    Display* display = NULL;
    while (!display && nowMs() - start < limitMs) {
        display = XOpenDisplay(NULL);
        if (!display) usleep(10000);
    }
    if (!display) return 1;
    XSetErrorHandler(ignoreErrors);
    Window root = DefaultRootWindow(display);
    const uint64_t blank = checksum(display, root, x, y, width, height);
    uint64_t last = blank;
    double firstChange = 0, lastChange = 0;
    while (nowMs() - start < limitMs) {
        usleep(10000);
        const uint64_t now = checksum(display, root, x, y, width, height);
        const double t = nowMs();
        if (now && now != last) {
            if (!firstChange) firstChange = t;
            lastChange = t;
            last = now;
        } else if (lastChange && t - lastChange >= quietMs) {
            break;
        }
    }
    char partPath[4096];
    snprintf(partPath, sizeof partPath, "%s.part", outPath);
    FILE* out = fopen(partPath, "w");
    if (!out) return 1;
    if (!lastChange)
        fprintf(out, "no picture within %d s\n", limitS);
    else
        fprintf(out, "first change after %.0f ms; complete after %.0f ms\n", firstChange - start,
                lastChange - start);
    fclose(out);
    rename(partPath, outPath);
    XCloseDisplay(display);
    return lastChange ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc < 9 || strcmp(argv[7], "--") != 0) {
        fprintf(stderr, "usage: picture_probe OUTFILE X Y WIDTH HEIGHT QUIET_MS -- PROGRAM [ARG...]\n");
        return 2;
    }
    const double start = nowMs();
    if (fork() == 0)
        _exit(watch(argv[1], atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atof(argv[6]), start));
    execvp(argv[8], argv + 8);
    perror(argv[8]);
    return 127;
}
