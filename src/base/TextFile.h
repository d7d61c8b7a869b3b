// Reading a whole text file at once, as a text-mode read on the original
// platform sees it.
#pragma once

#include <cstdio>
#include <string>

// The file's bytes with every CR LF pair turned into LF. False when the file
// cannot be opened or read (a folder, for one); `text` is then unspecified.
bool readTextFile(const std::string& path, std::string& text);

// Every file read on a document's behalf is opened through these: a path
// that names anything but a regular file (a folder, a FIFO, a device) is
// treated as missing, and opening it never blocks.
// A descriptor open for reading (close-on-exec), or -1 (errno ENOENT for a
// path that is no regular file).
int openRegularFile(const std::string& path);
// The same as a stream opened "rb", or null.
std::FILE* openRegularStream(const std::string& path);

// True when the path names a regular file that opens for reading.
bool fileOpens(const std::string& path);
bool fileReadable(const std::string& path);
