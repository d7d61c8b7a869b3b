// The bytes of a mesh file (STL, PLY, OFF) in memory, and a cursor over
// them for the text forms: tokens cut at blanks, lines, and numbers read
// without the process locale. Nothing reads past the end of the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/MappedFile.h"

class MeshFile {
public:
    // Maps (or reads) the whole file. False when it cannot be opened or read.
    bool load(const std::string& path);
    std::string_view bytes() const { return bytes_; }
    // True when the file shrank while it was mapped: what was read is not
    // the file.
    bool changed() const { return mapping_.changed(); }

private:
    MappedFile mapping_;
    std::string owned_;
    std::string_view bytes_;
};

// A text cursor. `#` comments (up to the line's end) are blanks when
// `hashComments` is set.
class MeshText {
public:
    explicit MeshText(std::string_view text, std::size_t start = 0, bool hashComments = false)
        : text_(text), pos_(start), hashComments_(hashComments)
    {
    }

    // The next token; false (token empty) at the end of the text.
    bool token(std::string_view& token);
    // Skips to the start of the next line.
    void skipLine();
    // The next token as a finite number; false when there is none or it is
    // no number.
    bool readFloat(double& value);
    // The next token as a decimal integer of 0 .. 2^62; false otherwise.
    bool readCount(std::int64_t& value);
    // The next token as a decimal integer (sign allowed); false otherwise.
    bool readInteger(std::int64_t& value);
    std::size_t position() const { return pos_; }
    // The line (from 1) of the position.
    int line() const;

private:
    std::string_view text_;
    std::size_t pos_;
    bool hashComments_;
};

// The token's value as a finite number in `value`; false when it is not a
// number (a decimal floating-point text; "nan", "inf" and hex refused).
bool parseMeshFloat(std::string_view token, double& value);
