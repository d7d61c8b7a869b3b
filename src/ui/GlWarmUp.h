// Loading the GL driver (with llvmpipe, a large compiler library and its own
// set-up) is the longest single step of the start-up. warmUpGl() does it on
// a thread of its own, for the toolkit's display, while the menus and the
// window are built; the canvas's own GLX calls then find the driver loaded
// and set up. Nothing is drawn.
//
// GDK, too, would load the driver while it opens the display, only to pick
// GL-capable visuals of its own, which the canvas never uses (it picks its
// visual through GLX itself): unless the user set GDK_GL,
// prepareGlWarmUp() sets it to "disable". It stays so: the environment is
// not changed again once other threads may read it.
#pragma once

// Sets Xlib up for threads (the thread and the toolkit use the display at
// the same time) and GDK_GL. Call first: before any other thread
// starts (it sets the environment) and before the toolkit opens its display.
// Does nothing without an X display, nor where the toolkit will take
// Wayland; then warmUpGl() does nothing either.
void prepareGlWarmUp();

// Starts the thread. Call once the toolkit has started (its display is
// open): the toolkit sets the environment while it starts, which no other
// thread may read meanwhile.
void warmUpGl();

// Waits for the thread (if any). Call before the canvas's first GLX call,
// which would otherwise set the driver up beside the thread (it would wait
// for the driver's load anyway).
void waitForGlWarmUp();

// Waits for the thread (if any). Call once the first frame is drawn.
void endGlWarmUp();
