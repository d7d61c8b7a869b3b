// The pieces of the last number list the loader cut up: views into the
// document's text, read as numbers on demand. Shared by the loader and its
// primitive reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/NumberText.h"

namespace collada {

class NumberTable {
public:
    static constexpr int kSlots = 1000000;
    static constexpr std::size_t kMaxText = 29;

    NumberTable() { pieces_.reserve(kSlots); }

    // Cuts the text at runs of spaces into the table and returns the count;
    // pieces beyond the 1,000,000th are ignored.
    int split(std::string_view text);
    // The count split returns for the text, leaving the table as it is.
    int count(std::string_view text) const { return static_cast<int>(numtext::countPieces(text, kSlots)); }
    // Piece i of the last split, cut to 29 characters; empty beyond the count.
    std::string_view piece(std::int64_t i) const
    {
        if (i < 0 || static_cast<std::uint64_t>(i) >= pieces_.size()) return {};
        return pieces_[static_cast<std::size_t>(i)];
    }
    // atof / atoi of piece i; 0 for a missing piece.
    double asDouble(std::int64_t i) const
    {
        if (i < 0 || static_cast<std::uint64_t>(i) >= pieces_.size()) return 0.0;
        return numtext::toDouble(pieces_[static_cast<std::size_t>(i)]);
    }
    int asInt(std::int64_t i) const
    {
        if (i < 0 || static_cast<std::uint64_t>(i) >= pieces_.size()) return 0;
        return numtext::toInt(pieces_[static_cast<std::size_t>(i)]);
    }
    // Forgets the pieces (they view a text that is going away).
    void clear() { pieces_.clear(); }
    // Forgets them and gives their memory back.
    void release() { std::vector<std::string_view>().swap(pieces_); }

private:
    std::vector<std::string_view> pieces_;
};

}  // namespace collada
