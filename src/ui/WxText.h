// Texts handed to the toolkit. A file name or an id read from a file may
// hold any bytes, and wxString::FromUTF8 makes an empty string of a text
// that is not UTF-8: every text shown goes through wxText instead.
#pragma once

#include <string>

#include <wx/string.h>

#include "base/Utf8.h"

// The text as the window shows it: UTF-8 as it is, U+FFFD for every part
// that is not (see validUtf8), cut at a NUL byte as a C string is.
inline wxString wxText(const std::string& text)
{
    return wxString::FromUTF8(validUtf8(text).c_str());
}

// What the toolkit holds, back in UTF-8: the text the traces of the
// end-to-end tests print, so that they see what the window shows.
inline std::string shownText(const wxString& text)
{
    return std::string(text.utf8_str());
}
