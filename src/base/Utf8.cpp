#include "base/Utf8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at text[pos], or 0 when there is
// none; `partial` gets the length of its longest valid start (at least 1).
std::size_t sequenceAt(std::string_view text, std::size_t pos, std::size_t& partial)
{
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    partial = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The range the second byte must fall in; the rest are 80..BF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates D800..DFFF
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;  // a continuation byte, C0, C1 or F5..FF
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (pos + k >= text.size()) return 0;
        const unsigned char c = static_cast<unsigned char>(text[pos + k]);
        const unsigned char min = k == 1 ? low : 0x80;
        const unsigned char max = k == 1 ? high : 0xBF;
        if (c < min || c > max) return 0;
        partial = k + 1;
    }
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view text)
{
    std::size_t partial = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = sequenceAt(text, pos, partial);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string validUtf8(std::string_view text)
{
    if (isValidUtf8(text)) return std::string(text);
    std::string valid;
    valid.reserve(text.size() + text.size() / 2);
    std::size_t partial = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = sequenceAt(text, pos, partial);
        if (length > 0) {
            valid.append(text, pos, length);
            pos += length;
        } else {
            valid += kReplacement;
            pos += partial;
        }
    }
    return valid;
}
