// Help > "Keys and mouse": a dialog listing every key, mouse action and mode
// of the viewer. The menu shortcuts are read from the menu bar itself, so
// the list follows the menus as they change.
#pragma once

#include <string>

class wxMenuBar;
class wxWindow;

// The list, in UTF-8, one entry a line in two aligned columns (key, what it
// does), in groups: keys on the view, the mouse in each mode, the joystick,
// then each menu's shortcuts in menu order.
std::string keysAndMouseText(const wxMenuBar& menus);

// Shows the list in a modal dialog titled "Keys and mouse" over `parent`,
// with an OK button (Return or Escape close it). With VIEWER_TRACE_MESSAGES
// set the text also goes to standard error, as message boxes do.
void showKeysAndMouse(wxWindow* parent, const wxMenuBar& menus);
