// The pieces of the last number list the loader cut up: views into the
// document's text, read as numbers on demand, or, for the long lists of a
// mesh, the numbers themselves, read once while the list is cut up. Shared
// by the loader and its primitive reader. A long list (parallel::
// parallelTextBytes() and more) is cut up and read on every core, with the
// result one thread gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/NumberText.h"
#include "base/ZeroedArray.h"

namespace collada {

class NumberTable {
public:
    static constexpr int kSlots = 1000000;
    static constexpr std::size_t kMaxText = 29;

    // The slots of every table: kSlots until set; a larger model limit
    // makes room for larger lists. A value below 1 is taken as 1.
    static void setSlots(int slots);
    static int slots();

    NumberTable() { pieces_.reserve(kSlots); }

    // Cuts the text at runs of spaces into the table and returns the count;
    // pieces beyond the slots()th are ignored.
    int split(std::string_view text);
    // The same cut, keeping only each piece's asDouble (splitDoubles) or
    // asInt (splitInts) value: piece() is then empty, and only that reading
    // gives the numbers (the other gives 0).
    int splitDoubles(std::string_view text);
    int splitInts(std::string_view text);
    // The count split returns for the text, leaving the table as it is.
    int count(std::string_view text) const;
    // Piece i of the last split, cut to 29 characters; empty beyond the count.
    std::string_view piece(std::int64_t i) const
    {
        if (i < 0 || static_cast<std::uint64_t>(i) >= pieces_.size()) return {};
        return pieces_[static_cast<std::size_t>(i)];
    }
    // atof / atoi of piece i; 0 for a missing piece.
    double asDouble(std::int64_t i) const
    {
        if (i < 0) return 0.0;
        const std::size_t at = static_cast<std::size_t>(i);
        if (kept_ == Kept::Doubles) return at < doubles_.size() ? doubles_[at] : 0.0;
        if (at >= pieces_.size()) return 0.0;
        return numtext::toDouble(pieces_[at]);
    }
    int asInt(std::int64_t i) const
    {
        if (i < 0) return 0;
        const std::size_t at = static_cast<std::size_t>(i);
        if (kept_ == Kept::Ints) return at < ints_.size() ? ints_[at] : 0;
        if (at >= pieces_.size()) return 0;
        return numtext::toInt(pieces_[at]);
    }
    // Forgets the pieces (they view a text that is going away).
    void clear();
    // Forgets them and gives their memory back.
    void release();

private:
    enum class Kept { Pieces, Doubles, Ints };
    template <typename Store>
    int cut(std::string_view text, Kept kept, Store& store);

    Kept kept_ = Kept::Pieces;
    std::vector<std::string_view> pieces_;
    ZeroedVector<double> doubles_;
    ZeroedVector<int> ints_;
};

}  // namespace collada
