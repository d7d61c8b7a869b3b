#include "collada/NumberText.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <locale.h>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view skipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return text.substr(i);
}

// strtod under the "C" locale, for the rare texts from_chars does not take
// as strtod would (hexadecimal numbers, values out of range).
double strtodC(std::string_view text)
{
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    std::array<char, 64> buffer{};
    // Leaves at least one zero byte as the terminator strtod needs; longer text is cut to 63
    // characters.
    std::size_t n = text.size() < buffer.size() - 1 ? text.size() : buffer.size() - 1;
    text.copy(buffer.data(), n);
    return strtod_l(buffer.data(), nullptr, cLocale);
}

}  // namespace

namespace numtext {

double toDouble(std::string_view text)
{
    text = skipBlanks(text);
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    // from_chars takes no '+' but would accept a '-' left after it, so a second sign is refused
    // here: "+-5" gives 0.
    if (body.empty() || body[0] == '+' || body[0] == '-') return 0.0;
    // from_chars would stop after the 0. The text goes on with its sign.
    if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) return strtodC(text);

    double value = 0.0;
    auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec == std::errc::result_out_of_range) return strtodC(text);
    if (result.ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

int toInt(std::string_view text)
{
    text = skipBlanks(text);
    bool negative = false;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2147483648 keeps long digit runs from overflowing, yet lets
        // -2147483648 come out exactly.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace numtext
