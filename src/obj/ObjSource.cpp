/*
 * Keeps one cursor over a text that is a view of either a mapped file or an owned string, and cuts
 * lines, words and floats out of it. Loading empties the old state before it sets a new view. As
 * the cursor advances, whole pages behind it go back to the mapping, with a mark that stops a
 * range from being handed back twice in one pass. The free parsing functions move no cursor: the
 * float parser reports the characters used and the caller steps on by them.
 */
#include "obj/ObjSource.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "base/TextFile.h"

namespace {

// White space as isspace() has it in the "C" locale.
inline bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

std::size_t skipSpaceIn(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    return i;
}

// The common short form of a coordinate, "-12.375": an optional minus,
// digits, and optionally a point and more digits, at most 7 digits in all
// and not followed by an exponent. Such a number is m / 10^k with m < 2^24
// and k <= 7, both exact in float, so one float division rounds it exactly
// as from_chars does. Returns the end of the number, or null (value
// untouched) for anything else, which from_chars then reads.
const char* parseShortDecimal(const char* p, const char* last, float& value)
{
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const bool negative = p < last && *p == '-';
    if (negative) ++p;
    // A long run of digits may wrap this unsigned value without harm, since the digit count is
    // checked before the mantissa is used.
    std::uint32_t mantissa = 0;
    const char* start = p;
    // The cast turns characters below '0' into large values, so one comparison tests both ends of
    // the digit range.
    while (p < last && static_cast<unsigned char>(*p - '0') <= 9) {
        mantissa = mantissa * 10 + static_cast<std::uint32_t>(*p - '0');
        ++p;
    }
    const int digits = static_cast<int>(p - start);
    if (digits == 0) return nullptr;
    int fraction = 0;
    if (p < last && *p == '.') {
        ++p;
        // Stops at eight digits in all, just enough for the check below to see that there are more
        // than seven.
        while (p < last && static_cast<unsigned char>(*p - '0') <= 9 && digits + fraction < 8) {
            mantissa = mantissa * 10 + static_cast<std::uint32_t>(*p - '0');
            ++fraction;
            ++p;
        }
        if (fraction == 0) return nullptr;
    }
    if (digits + fraction > 7) return nullptr;
    if (p < last && (*p == 'e' || *p == 'E' || *p == '.' || static_cast<unsigned char>(*p - '0') <= 9)) return nullptr;
    // "-12.375" arrives as mantissa 12375 with fraction 3, so 12375 / 1000 gives 12.375. The sign
    // goes on last, which also turns "-0" into negative zero.
    const float magnitude = static_cast<float>(mantissa) / kPowers[fraction];
    value = negative ? -magnitude : magnitude;
    return p;
}

}  // namespace

ObjSource::~ObjSource() { clear(); }

void ObjSource::clear()
{
    mapping_.unmap();
    owned_.clear();
    refusal_.clear();
    countedParts_.clear();
    // The view points into the mapping or the string emptied above, so it must be dropped with
    // them.
    text_ = std::string_view();
    pos_ = 0;
    released_ = 0;
}

bool ObjSource::loadFile(const std::string& path)
{
    clear();
    return readWholeFile(path, mapping_, owned_, text_);
}

void ObjSource::releaseBehind()
{
    constexpr std::size_t kPage = 4096;
    // Rounds down, so the page under the cursor stays: at position 10000 the end is 8192.
    const std::size_t end = pos_ / kPage * kPage;
    if (end > released_) {
        mapping_.release(released_, end - released_);
        released_ = end;
    }
}

void ObjSource::releaseRead(std::size_t from, std::size_t to)
{
    constexpr std::size_t kPage = 4096;
    if (!mapping_.mapped()) return;
    // The start is rounded up and the end down, because a page cut by either bound may still be in
    // use by the cursor of the neighbouring part. From 5000 to 13000, only 8192 to 12288 is
    // released.
    const std::size_t begin = (from + kPage - 1) / kPage * kPage;
    const std::size_t end = std::min(to, text_.size()) / kPage * kPage;
    if (end > begin) mapping_.release(begin, end - begin);
}

int ObjSource::lineAt(std::size_t position) const
{
    position = std::min(position, text_.size());
    // Only '\n' is counted, and one standing at the position itself is not, so it belongs to the
    // line it ends.
    return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + position, '\n'));
}

std::string_view ObjSource::readRestOfLine()
{
    const std::size_t start = pos_;
    const std::size_t size = text_.size();
    while (pos_ < size && !isLineEnd(text_[pos_])) ++pos_;
    std::string_view rest(text_.data() + start, std::min(pos_ - start, kMaxText));
    // Takes one line-end character. After "\r\n" the cursor stands on the '\n', which readToken
    // skips as white space.
    if (pos_ < size) ++pos_;
    return rest;
}

std::size_t objParseFloat(std::string_view text, float& value)
{
    std::size_t i = skipSpaceIn(text);
    // from_chars accepts no leading plus, so it is skipped here. A second sign is refused, or
    // "+-5" would be read as -5.
    if (i < text.size() && text[i] == '+') {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0;
    }
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (const char* end = parseShortDecimal(first, last, value)) return static_cast<std::size_t>(end - text.data());
    float result = 0.0f;
    const std::from_chars_result r = std::from_chars(first, last, result);
    if (r.ptr == first) return 0;
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond float: take the double and let the cast give inf or 0.
        double wide = 0.0;
        const std::from_chars_result rd = std::from_chars(first, last, wide);
        if (rd.ec == std::errc()) {
            result = static_cast<float>(wide);
        } else {
            const std::string_view number(first, static_cast<std::size_t>(r.ptr - first));
            const std::size_t e = number.find_first_of("eE");
            const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
            const bool negative = !number.empty() && number[0] == '-';
            result = tiny ? (negative ? -0.0f : 0.0f) : (negative ? -HUGE_VALF : HUGE_VALF);
        }
    }
    value = result;
    // Counted from the start of `text`, so skipped white space and a plus sign are included.
    return static_cast<std::size_t>(r.ptr - text.data());
}

// The result is a view into the caller's text and lives no longer than it. Unlike readToken, this
// does not cut long words.
std::string_view objFirstWord(std::string_view text)
{
    std::size_t start = skipSpaceIn(text);
    std::size_t end = start;
    while (end < text.size() && !isSpace(text[end])) ++end;
    return text.substr(start, end - start);
}
