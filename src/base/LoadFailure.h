// The boxes that end a load for reasons outside the file's format: the file
// changed under the reader, or memory ran out. Each names the file.
#pragma once

#include <new>
#include <string>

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
