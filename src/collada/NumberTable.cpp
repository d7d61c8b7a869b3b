/*
 * Cuts a space-separated list into pieces and stores them as views, doubles or ints, on one thread
 * or in parts that run side by side. The three split calls share cut(), which empties all the
 * stores and fills one, while kept_ tells the readers which. cutPoints() sets the borders between
 * parts, a counting round fixes where each part writes, and walkPieces() does the scanning. The
 * slot limit is shared by all tables and read once at the start of each call.
 */
#include "collada/NumberTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

#include "base/ParallelWork.h"

namespace collada {

namespace {

std::atomic<int> tableSlots{NumberTable::kSlots};

// Calls emit(piece) for the first `most` pieces of [p, end), each cut to
// kMaxText characters.
template <typename Emit>
void walkPieces(const char* p, const char* const end, std::size_t most, Emit emit)
{
    // The piece handed on is shortened, but p moves past its whole text, so a 40-character number
    // gives one piece of 29 characters and not two.
    for (std::size_t n = 0; n < most; ++n) {
        while (p != end && *p == ' ') ++p;
        if (p == end) break;
        const char* const start = p;
        // Numbers are short: a byte loop finds their end before a library
        // search would have started; longer pieces go to memchr.
        const char* const quick = end - p > 32 ? p + 32 : end;
        while (p != quick && *p != ' ') ++p;
        if (p == quick && p != end && *p != ' ') {
            const void* space = std::memchr(p, ' ', static_cast<std::size_t>(end - p));
            p = space ? static_cast<const char*>(space) : end;
        }
        emit(std::string_view(start, std::min(static_cast<std::size_t>(p - start), NumberTable::kMaxText)));
    }
}

// Where the text is cut into `parts`: part k is [cuts[k], cuts[k + 1]). An
// inner cut is at a space (or the end), so no piece is cut through.
std::vector<std::size_t> cutPoints(std::string_view text, unsigned parts)
{
    std::vector<std::size_t> cuts(parts + 1, text.size());
    cuts[0] = 0;
    for (unsigned k = 1; k < parts; ++k) {
        // For "12 345 67" in two parts the first guess is 9 / 2 = 4, inside 345, and moves to the
        // space at 6: "12 345" and " 67". Starting no earlier than the previous cut keeps the
        // borders in order when one long piece spans several guesses; some parts are then empty.
        std::size_t at = std::max(cuts[k - 1], text.size() / parts * k);
        if (at < text.size() && text[at] != ' ') {
            const void* space = std::memchr(text.data() + at, ' ', text.size() - at);
            at = space ? static_cast<std::size_t>(static_cast<const char*>(space) - text.data()) : text.size();
        }
        cuts[k] = at;
    }
    return cuts;
}

double doubleOf(std::string_view piece) { return numtext::toDouble(piece); }
int intOf(std::string_view piece) { return numtext::toInt(piece); }
std::string_view pieceOf(std::string_view piece) { return piece; }

}  // namespace

// Tables already filled keep what they hold; the limit applies from their next cut or count.
void NumberTable::setSlots(int slots) { tableSlots = std::max(slots, 1); }

int NumberTable::slots() { return tableSlots; }

template <typename Store>
int NumberTable::cut(std::string_view text, Kept kept, Store& store)
{
    kept_ = kept;
    pieces_.clear();
    doubles_.clear();
    ints_.clear();
    const std::size_t most = static_cast<std::size_t>(slots());
    const unsigned parts = parallel::piecesFor(text.size());
    const std::vector<std::size_t> cuts = cutPoints(text, parts);
    using Value = typename Store::value_type;
    auto convert = [](std::string_view piece) -> Value {
        if constexpr (std::is_same_v<Value, double>) return doubleOf(piece);
        else if constexpr (std::is_same_v<Value, int>) return intOf(piece);
        else return pieceOf(piece);
    };
    if (parts == 1) {
        walkPieces(text.data(), text.data() + text.size(), most,
                   [&](std::string_view piece) { store.push_back(convert(piece)); });
        return static_cast<int>(store.size());
    }
    // Each part's pieces go to their place in text order: counted first,
    // then written.
    std::vector<std::size_t> counts(parts, 0);
    // This count and walkPieces() must agree on what a piece is, since the ranges written below
    // are sized by it.
    parallel::runPieces(parts, [&](unsigned k) {
        counts[k] = numtext::countPieces(text.substr(cuts[k], cuts[k + 1] - cuts[k]), most);
    });
    std::vector<std::size_t> first(parts + 1, 0);
    // Counts of 5 and 4 with a limit of 7 give starts 0, 5, 7, so the second part writes only two
    // pieces. The ranges do not overlap, which lets the parts write without a lock.
    for (unsigned k = 0; k < parts; ++k) first[k + 1] = std::min(first[k] + counts[k], most);
    store.resize(first[parts]);
    parallel::runPieces(parts, [&](unsigned k) {
        Value* out = store.data() + first[k];
        walkPieces(text.data() + cuts[k], text.data() + cuts[k + 1], first[k + 1] - first[k],
                   [&](std::string_view piece) { *out++ = convert(piece); });
    });
    return static_cast<int>(store.size());
}

int NumberTable::split(std::string_view text) { return cut(text, Kept::Pieces, pieces_); }

int NumberTable::splitDoubles(std::string_view text) { return cut(text, Kept::Doubles, doubles_); }

int NumberTable::splitInts(std::string_view text) { return cut(text, Kept::Ints, ints_); }

int NumberTable::count(std::string_view text) const
{
    const std::size_t most = static_cast<std::size_t>(slots());
    const unsigned parts = parallel::piecesFor(text.size());
    if (parts == 1) return static_cast<int>(numtext::countPieces(text, most));
    const std::vector<std::size_t> cuts = cutPoints(text, parts);
    std::vector<std::size_t> counts(parts, 0);
    parallel::runPieces(parts, [&](unsigned k) {
        counts[k] = numtext::countPieces(text.substr(cuts[k], cuts[k + 1] - cuts[k]), most);
    });
    // Limited at each step, the sum equals first[parts] in cut(), so counting first and splitting
    // later agree while the slot limit stays the same.
    std::size_t total = 0;
    for (std::size_t n : counts) total = std::min(total + n, most);
    return static_cast<int>(total);
}

void NumberTable::clear()
{
    pieces_.clear();
    // The numbers of a long list are not worth keeping room for.
    if (doubles_.capacity() > static_cast<std::size_t>(kSlots)) ZeroedVector<double>().swap(doubles_);
    if (ints_.capacity() > static_cast<std::size_t>(kSlots)) ZeroedVector<int>().swap(ints_);
    doubles_.clear();
    ints_.clear();
    kept_ = Kept::Pieces;
}

void NumberTable::release()
{
    // Swapping with an empty vector gives up the capacity, which clearing alone keeps. The
    // constructor's reservation goes too, so a later split grows pieces_ anew.
    std::vector<std::string_view>().swap(pieces_);
    ZeroedVector<double>().swap(doubles_);
    ZeroedVector<int>().swap(ints_);
    kept_ = Kept::Pieces;
}

}  // namespace collada
