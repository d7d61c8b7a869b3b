// The switch of the window's trace for end-to-end tests: with
// VIEWER_TRACE_MESSAGES set in the environment, message boxes, dialogs,
// status texts and the eye of every frame also go to standard error, where
// the tests read what they cannot read off the screen.
#pragma once

bool tracingMessages();
