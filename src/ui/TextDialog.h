// A modal dialog that shows a text to read: a scrolling, fixed-width field
// and an OK button.
#pragma once

#include <string>

class wxWindow;

// Shows `text` (UTF-8) in a dialog titled `title` over `parent`; Return or
// Escape close it. With VIEWER_TRACE_MESSAGES set the text also goes to
// standard error as "dialog [TITLE] TEXT", as message boxes do.
void showTextDialog(wxWindow* parent, const std::string& title, const std::string& text);
