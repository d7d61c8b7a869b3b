#include "ui/TextDialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstdio>

#include "ui/MessageTrace.h"
#include "ui/WxText.h"

void showTextDialog(wxWindow* parent, const std::string& title, const std::string& text)
{
    const wxString shown = wxText(text);
    if (tracingMessages())
        std::fprintf(stderr, "dialog [%s] %s\n", title.c_str(), shownText(shown).c_str());

    wxDialog dialog(parent, wxID_ANY, wxText(title), wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    // A text longer than a small screen scrolls inside a field of its own; a
    // fixed-width font keeps columns aligned.
    auto* field = new wxTextCtrl(&dialog, wxID_ANY, shown, wxDefaultPosition,
                                 wxSize(560, 420), wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    field->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
    // The text opens at its top, not where setting it left the cursor.
    field->SetInsertionPoint(0);
    field->ShowPosition(0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(field, 1, wxEXPAND | wxALL, 8);
    sizer->Add(dialog.CreateSeparatedButtonSizer(wxOK), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    dialog.SetSizerAndFit(sizer);
    // Return closes the dialog: the OK button has the focus, not the text.
    if (wxWindow* ok = dialog.FindWindow(wxID_OK)) ok->SetFocus();
    dialog.ShowModal();
}
