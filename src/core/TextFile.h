// Reading a whole text file at once, as a text-mode read on the original
// platform sees it.
#pragma once

#include <string>

// The file's bytes with every CR LF pair turned into LF. False when the file
// cannot be opened or read (a folder, for one); `text` is then unspecified.
bool readTextFile(const std::string& path, std::string& text);

// True when the file opens for reading (a folder does too).
bool fileOpens(const std::string& path);
// True when the path names a regular file that opens for reading.
bool fileReadable(const std::string& path);
