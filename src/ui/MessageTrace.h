// The window's switches for end-to-end tests, read once from the
// environment. With VIEWER_TRACE_MESSAGES set, message boxes, dialogs,
// status texts and the eye of every frame also go to standard error, where
// the tests read what they cannot read off the screen. The two delays make
// a load or a frame slow by a fixed time, so that a test of what happens
// during a slow one does not depend on the machine's speed; unset (the
// product's case) they are 0.
#pragma once

bool tracingMessages();
// VIEWER_TEST_PROGRESS_DELAY_MS: each progress report of a load waits this
// long.
int testProgressDelayMs();
// VIEWER_TEST_FRAME_DELAY_MS: each drawn frame waits this long.
int testFrameDelayMs();
// VIEWER_TEST_SLOW_FRAMES set: every frame drawn in full counts as slow, so
// that moving frames draw the simplified copies whatever the machine's speed.
bool testSlowFrames();
// VIEWER_TEST_COPY_TRIANGLES: models over this many triangles get a
// simplified copy of about as many (0: the usual budget; a count above the
// model's turns the copies off).
int testCopyTriangles();
// VIEWER_TEST_NOTICE_MS: a timed notice shows this long (0: its usual time).
int testNoticeMs();
