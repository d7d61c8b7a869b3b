/*
 * Builds the help on keys and mouse as plain text in two columns. The fixed table comes first; the
 * rest is read from the menu bar at the time of the call, so a shortcut changed in a menu appears
 * here without an edit. Both parts go through addRow() and addHeading(), which keep the layout the
 * same.
 */
#include "ui/HelpText.h"

#include <cstdio>
#include <cstdlib>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "ui/TextDialog.h"

namespace {

// Order matters in the table: a row is listed under the nearest heading above it.
struct Row {
    const char* key;     // nullptr: a group heading in `action`
    const char* action;
};

// What no menu says: the view's own keys, the mouse and the joystick.
const Row kFixedRows[] = {
    {nullptr, "On the view (fly and examine mode alike)"},
    {"Up / Down", "move forward / back"},
    {"Left / Right", "strafe left / right"},
    {"Page Up / Page Down", "climb / sink"},
    {"Shift with those", "ten times the step"},
    {"after Frame model", "steps of 1/40 of its distance (R resets)"},
    {"Home", "refresh the view frustum"},
    {nullptr, "Mouse in fly mode (the default; the status bar names the mode)"},
    {"drag, any button", "turn and pitch the eye"},
    {"wheel", "move the eye forward and back"},
    {nullptr, "Mouse in examine mode (E switches)"},
    {"left drag", "orbit about the model's centre"},
    {"right or middle drag", "pan"},
    {"wheel", "move toward or away from the centre"},
    {nullptr, "Either mode"},
    {"drop files", "open .dae, .obj, .stl, .ply, .off, .gltf, .glb, .scr, .pdms, assimp's formats by extension"},
    {nullptr, "Joystick"},
    {"throttle", "thrust"},
    {"stick", "roll and pitch"},
    {"hat", "look direction"},
};

constexpr std::size_t kKeyColumn = 25;

void addRow(std::string& text, const std::string& key, const std::string& action)
{
    std::string line = "  " + key;
    // "Page Up / Page Down" with its indent is 21 long and gets 4 spaces, so its action starts at
    // column 25. A longer key still gets one space. Lengths are in bytes, so a key with non-ASCII
    // letters is padded less.
    line.append(line.size() < kKeyColumn ? kKeyColumn - line.size() : 1, ' ');
    text += line + action + "\n";
}

void addHeading(std::string& text, const std::string& heading)
{
    // A blank line separates groups, but none is put before the first.
    if (!text.empty()) text += "\n";
    text += heading + "\n";
}

// The shortcut rows of one menu: "&Open model\tCtrl-O" gives the key
// "Ctrl-O" and the action "Open model"; items without a shortcut are left
// out, but for switches (check items), listed as "menu only".
std::string shortcutRows(const wxMenu& menu)
{
    std::string rows;
    // Goes through the menu's own items and does not descend into submenus.
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        const wxString label = item->GetItemLabel();
        const int tab = label.Find('\t');
        if (tab == wxNOT_FOUND && item->IsCheckable()) {
            addRow(rows, "menu only", std::string(wxMenuItem::GetLabelText(label).utf8_str()));
            continue;
        }
        // A tab at the very end of a label has no key after it, so that item is left out as well.
        if (tab == wxNOT_FOUND || static_cast<std::size_t>(tab) + 1 >= label.size()) continue;
        wxString action = wxMenuItem::GetLabelText(label.Left(static_cast<std::size_t>(tab)));
        // The dots that announce a dialog say nothing in a list of keys, so "Open..." is listed as
        // "Open".
        if (action.EndsWith("...")) action.RemoveLast(3);
        addRow(rows, std::string(label.Mid(static_cast<std::size_t>(tab) + 1).utf8_str()),
               std::string(action.utf8_str()));
    }
    return rows;
}

}  // namespace

std::string keysAndMouseText(const wxMenuBar& menus)
{
    std::string text;
    for (const Row& row : kFixedRows) {
        if (row.key)
            addRow(text, row.key, row.action);
        else
            addHeading(text, row.action);
    }
    for (std::size_t i = 0; i < menus.GetMenuCount(); ++i) {
        // The rows are built before the heading so that a menu with nothing to list gets no
        // heading.
        const std::string rows = shortcutRows(*menus.GetMenu(i));
        if (rows.empty()) continue;
        addHeading(text, std::string(wxMenuItem::GetLabelText(menus.GetMenuLabel(i)).utf8_str()) + " menu");
        text += rows;
    }
    return text;
}

void showKeysAndMouse(wxWindow* parent, const wxMenuBar& menus)
{
    showTextDialog(parent, "Keys and mouse", keysAndMouseText(menus));
}
