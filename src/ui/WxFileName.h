// File names between the toolkit and the viewer, by their bytes. wxGTK reads
// the names of files dropped on a window (GLib's file names) through
// wxConvFileName, which keeps the bytes that are no text of the file name
// encoding as characters of a private range: converted back through it, a
// name is the file's own bytes again, where UTF-8 would turn those
// characters into other bytes. Its file dialog hands its name over as UTF-8
// only (any other name comes empty): chosenFileBytes asks the dialog's GTK
// chooser itself.
#pragma once

#include <string>

#include <wx/string.h>

class wxFileDialog;

// The bytes of the file chosen in the dialog, after it closed with OK and
// before it is destroyed; empty when none was chosen.
std::string chosenFileBytes(const wxFileDialog& dialog);

// The bytes of a file name the toolkit handed over (empty for an empty name).
inline std::string fileNameBytes(const wxString& name)
{
    const wxScopedCharBuffer bytes = name.fn_str();
    if (bytes.length() > 0 || name.empty()) return std::string(bytes.data(), bytes.length());
    // Not in the file name encoding at all: as the toolkit shows it.
    return std::string(name.utf8_str());
}

// The toolkit's name for a file name's bytes (to hand to its file dialog),
// what fileNameBytes turns back into those bytes; cut at a NUL byte.
inline wxString wxFileNameText(const std::string& bytes)
{
    const wxString name(bytes.c_str(), wxConvFile);
    if (!name.empty() || bytes.empty() || bytes[0] == '\0') return name;
    return wxString::FromUTF8(bytes.c_str());
}
