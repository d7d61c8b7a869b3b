#include "base/NumberText.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    std::size_t n = text.size() < buffer.size() - 1 ? text.size() : buffer.size() - 1;
    text.copy(buffer.data(), n);
    return strtod_l(buffer.data(), nullptr, cLocale);
}

// Set bits of a 16-bit mask, without relying on a population-count
// instruction the target may lack.
std::size_t bitCount16(unsigned x)
{
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}

bool isDigit(char c)
{
    return static_cast<unsigned char>(c - '0') <= 9;
}

// Plain decimal texts (digits, an optional fraction and exponent) whose
// significant digits fit a double exactly and whose power of ten is exact
// too: then one multiplication or division gives the correctly rounded value,
// the one from_chars gives. False for anything else, which from_chars reads.
bool exactDecimal(std::string_view body, double& value)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = body.data();
    const char* const end = p + body.size();
    std::uint64_t mantissa = 0;
    int significant = 0;
    int exponent = 0;
    bool digits = false;
    for (; p != end && isDigit(*p); ++p) {
        digits = true;
        if (mantissa == 0 && *p == '0') continue;
        if (++significant > 15) return false;
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p); ++p) {
            digits = true;
            --exponent;
            if (mantissa == 0 && *p == '0') continue;
            if (++significant > 15) return false;
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        }
    }
    if (!digits) return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool negative = false;
        if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
        if (q != end && isDigit(*q)) {
            int written = 0;
            for (; q != end && isDigit(*q); ++q) {
                if (written > 1000) return false;
                written = written * 10 + (*q - '0');
            }
            exponent += negative ? -written : written;
        }
    }
    if (mantissa == 0) {
        value = 0.0;
        return true;
    }
    if (exponent < -22 || exponent > 22) return false;
    // At most 15 digits: below 2^53, so exact in a double.
    const double m = static_cast<double>(mantissa);
    value = exponent >= 0 ? m * kPowers[exponent] : m / kPowers[-exponent];
    return true;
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
    if (body.empty() || body[0] == '+' || body[0] == '-') return 0.0;
    if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) return strtodC(text);

    double value = 0.0;
    if (exactDecimal(body, value)) return negative ? -value : value;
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
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::size_t countPieces(std::string_view text, std::size_t limit)
{
    // A piece starts at every character other than a space that follows a
    // space or the start of the text.
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t count = 0;
    bool afterSpace = true;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    for (; i + 16 <= n && count < limit; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, space)));
        const unsigned before = (spaces << 1 | (afterSpace ? 1u : 0u)) & 0xFFFFu;
        count += bitCount16(~spaces & before & 0xFFFFu);
        afterSpace = (spaces & 0x8000u) != 0;
    }
#endif
    for (; i < n && count < limit; ++i) {
        const bool isSpace = p[i] == ' ';
        if (!isSpace && afterSpace) ++count;
        afterSpace = isSpace;
    }
    return count < limit ? count : limit;
}

}  // namespace numtext
