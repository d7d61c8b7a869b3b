// Shared by the fuzz targets: the engine reads files by path, so each input
// is written to a file of a private scratch folder first. The process works
// in that folder, so the logs the engine writes land there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Once per process: a scratch folder as working directory, message boxes
// silenced, the engine started without a window.
void setUp();

// Writes the bytes to `name` in the scratch folder and returns its path.
std::string writeInput(const std::uint8_t* data, std::size_t size, const std::string& name);

}  // namespace fuzz
