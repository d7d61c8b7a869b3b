#include "ui/HelpText.h"

#include <cstdio>
#include <cstdlib>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {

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
    {"after Frame model", "steps of 1/200 of its radius (R resets)"},
    {"Home", "refresh the view frustum"},
    {nullptr, "Mouse in fly mode (the default; the status bar names the mode)"},
    {"drag, any button", "turn and pitch the eye"},
    {"wheel", "move the eye forward and back"},
    {nullptr, "Mouse in examine mode (E switches)"},
    {"left drag", "orbit about the framed centre"},
    {"right or middle drag", "pan"},
    {"wheel", "move toward or away from the centre"},
    {nullptr, "Either mode"},
    {"drop files", "open .dae, .obj, .scr, .pdms by extension"},
    {nullptr, "Joystick"},
    {"throttle", "thrust"},
    {"stick", "roll and pitch"},
    {"hat", "look direction"},
};

constexpr std::size_t kKeyColumn = 25;

void addRow(std::string& text, const std::string& key, const std::string& action)
{
    std::string line = "  " + key;
    line.append(line.size() < kKeyColumn ? kKeyColumn - line.size() : 1, ' ');
    text += line + action + "\n";
}

void addHeading(std::string& text, const std::string& heading)
{
    if (!text.empty()) text += "\n";
    text += heading + "\n";
}

// The shortcut rows of one menu: "&Open model\tCtrl-O" gives the key
// "Ctrl-O" and the action "Open model"; items without a shortcut are left out.
std::string shortcutRows(const wxMenu& menu)
{
    std::string rows;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        const wxString label = item->GetItemLabel();
        const int tab = label.Find('\t');
        if (tab == wxNOT_FOUND || static_cast<std::size_t>(tab) + 1 >= label.size()) continue;
        wxString action = wxMenuItem::GetLabelText(label.Left(static_cast<std::size_t>(tab)));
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
        const std::string rows = shortcutRows(*menus.GetMenu(i));
        if (rows.empty()) continue;
        addHeading(text, std::string(wxMenuItem::GetLabelText(menus.GetMenuLabel(i)).utf8_str()) + " menu");
        text += rows;
    }
    return text;
}

void showKeysAndMouse(wxWindow* parent, const wxMenuBar& menus)
{
    const std::string text = keysAndMouseText(menus);
    if (std::getenv("VIEWER_TRACE_MESSAGES")) std::fprintf(stderr, "dialog [Keys and mouse] %s\n", text.c_str());

    wxDialog dialog(parent, wxID_ANY, "Keys and mouse", wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    // A list longer than a small screen scrolls inside a text field of its
    // own; a fixed-width font keeps the two columns aligned.
    auto* list = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(text.c_str()), wxDefaultPosition,
                                wxSize(560, 420), wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    list->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
    // The list opens at its top, not where setting the text left the cursor.
    list->SetInsertionPoint(0);
    list->ShowPosition(0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND | wxALL, 8);
    sizer->Add(dialog.CreateSeparatedButtonSizer(wxOK), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    dialog.SetSizerAndFit(sizer);
    // Return closes the dialog: the OK button has the focus, not the text.
    if (wxWindow* ok = dialog.FindWindow(wxID_OK)) ok->SetFocus();
    dialog.ShowModal();
}
