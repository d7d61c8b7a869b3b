/*
 * Loads a mesh file's bytes and walks them as text. The number readers all take their text from
 * token(), which moves the cursor first, so a token that turns out to be no number is consumed all
 * the same.
 */
#include "scene/MeshFile.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "base/TextFile.h"

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool MeshFile::load(const std::string& path)
{
    // Drops the bytes of an earlier load, so a view taken from bytes() before this call must not
    // be used after it.
    mapping_.unmap();
    owned_.clear();
    return readWholeFile(path, mapping_, owned_, bytes_);
}

bool parseMeshFloat(std::string_view token, double& value)
{
    // Sign, digits with at most one point, then an optional exponent.
    std::size_t i = 0;
    const std::size_t n = token.size();
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        if (isDigit(token[i])) ++digits;
        else if (token[i] == '.' && !point) point = true;
        else break;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (digits == 0) return false;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < n && isDigit(token[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    if (i != n) return false;
    value = numtext::toDouble(token);
    return std::isfinite(value);
}

bool MeshText::token(std::string_view& token)
{
    const std::size_t size = text_.size();
    for (;;) {
        while (pos_ < size && isBlank(text_[pos_])) ++pos_;
        // Blanks and further comments may follow a comment, so the skipping starts over after each
        // one.
        if (hashComments_ && pos_ < size && text_[pos_] == '#') {
            skipLine();
            continue;
        }
        break;
    }
    const std::size_t start = pos_;
    while (pos_ < size && !isBlank(text_[pos_]) && !(hashComments_ && text_[pos_] == '#')) ++pos_;
    token = text_.substr(start, pos_ - start);
    return !token.empty();
}

void MeshText::skipLine()
{
    const std::size_t size = text_.size();
    while (pos_ < size && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
    // Takes "\r\n" as one line end, and a lone "\r" or "\n" as well.
    if (pos_ < size && text_[pos_] == '\r') ++pos_;
    if (pos_ < size && text_[pos_] == '\n') ++pos_;
}

bool MeshText::readFloat(double& value)
{
    std::string_view t;
    return token(t) && parseMeshFloat(t, value);
}

bool MeshText::readInteger(std::int64_t& value)
{
    std::string_view t;
    if (!token(t)) return false;
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') negative = t[i++] == '-';
    // At most 18 digits, leading zeros included, keep v below 10^18, so the sum cannot overflow 64
    // bits.
    if (i == t.size() || t.size() - i > 18) return false;
    std::int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (!isDigit(t[i])) return false;
        v = v * 10 + (t[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

bool MeshText::readCount(std::int64_t& value)
{
    return readInteger(value) && value >= 0;
}

int MeshText::line() const
{
    // Counts from the start of the text at each call, so the cost grows with the position.
    const std::size_t end = std::min(pos_, text_.size());
    return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}
