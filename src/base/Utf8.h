// UTF-8 checks for texts that come from files and file names, which may hold
// any bytes, on their way to the window, whose toolkit shows nothing at all
// of a text that is not UTF-8.
#pragma once

#include <string>
#include <string_view>

// True when the text is well-formed UTF-8: no stray continuation byte, no
// sequence cut short, no overlong form, no surrogate, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The text as well-formed UTF-8: valid sequences are kept as they are, and
// every ill-formed part becomes one U+FFFD (the longest start of a sequence
// that could still have been valid counts as one part, as Unicode
// recommends; any other byte is a part of its own). NUL bytes are kept.
std::string validUtf8(std::string_view text);
