// The model size the viewer takes: the OBJ readers' triangle limit (500000
// unless raised, beyond which a file is refused with its box) and, with it,
// the room a document's number lists get (1,000,000 numbers a list at the
// usual limit; a raised limit gives every list room for twelve numbers a
// triangle). The STL, PLY and OFF readers take any count that fits the
// model's indices.
#pragma once

#include <string>

constexpr unsigned kDefaultTriangleLimit = 500000;

// A limit as `--max-triangles` and the settings give it: decimal digits
// only, 1 to the highest limit (715827882); false for any other text.
bool parseTriangleLimit(const std::string& text, unsigned& limit);

// Sets the limit for every later load.
void applyTriangleLimit(unsigned limit);
unsigned triangleLimit();
