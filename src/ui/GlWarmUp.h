// Loading the GL driver (with llvmpipe, a large compiler library and its own
// set-up) is the longest single step of the start-up. warmUpGl() does it on
// a thread of its own, on a display connection of its own, while the window
// is built; the canvas's own GL calls then find the driver loaded. Nothing
// is drawn and nothing of it is kept but the loaded driver.
//
// GDK, too, would load the driver while it opens the display, only to pick
// GL-capable visuals of its own, which the canvas never uses (it picks its
// visual through GLX itself): unless the user set GDK_GL,
// prepareGlWarmUp() sets it to "disable" for the toolkit's start, and
// endGlWarmUp() takes it away.
#pragma once

// Sets Xlib up for threads and GDK_GL. Call first: before any other thread
// starts (it sets the environment) and before the toolkit opens its display.
// Does nothing without an X display, nor where the toolkit will take
// Wayland; then warmUpGl() does nothing either.
void prepareGlWarmUp();

// Starts the thread. Call once the toolkit has started: the toolkit sets the
// environment while it starts, which no other thread may read meanwhile.
void warmUpGl();

// Waits for the thread (if any). Call before the canvas's first GL call:
// the driver's set-up for the toolkit's display then never runs beside the
// thread's (the canvas would wait for the driver's load anyway).
void waitForGlWarmUp();

// Waits for the thread (if any), closes its display connection and restores
// the environment. Call after the canvas has made its GL context, so that
// the driver stays.
void endGlWarmUp();
