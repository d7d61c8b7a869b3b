// The boxes that end a load for reasons outside the file's format: the file
// changed under the reader, or memory ran out. Each names the file. Beside
// them the same reasons as words, with the file that cannot be opened.
#pragma once

#include <new>
#include <string>

// Why such a load ended, in a user's words, as a status line or a box gives
// it after the file's name.
inline constexpr const char* kFileChangedReason = "the file changed while it was read";
inline constexpr const char* kOutOfMemoryReason = "not enough memory to read it";
inline constexpr const char* kCannotOpenReason = "the file cannot be opened";

// "FILE changed while it was read", caption "Error".
void reportFileChanged(const std::string& path);
// "Not enough memory to read FILE", caption "Error".
void reportOutOfMemory(const std::string& path);

// Runs the load; when it runs out of memory (std::bad_alloc), shows the box
// for the file and returns false.
template <typename Load>
bool loadWithinMemory(const std::string& path, Load&& load)
{
    try {
        load();
        return true;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(path);
        return false;
    }
}
