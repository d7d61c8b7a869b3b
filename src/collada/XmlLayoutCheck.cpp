// The decision whether a line of the text already stands in the layout, so
// that it is handed out untouched, and the record of the decisions that took
// a long scan, kept for later passes.
#include "collada/XmlLayout.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "collada/XmlLayoutInternal.h"

using xmllayout::isBlank;
using xmllayout::isXmlSpace;
using xmllayout::npos;
using xmllayout::tagName;

namespace {

// Lines at least this long keep their layout decision for later passes.
constexpr std::size_t kKnownLineSize = 1024;

}  // namespace

std::size_t XmlLayout::cachedLineEnd(std::size_t start)
{
    // Every pass meets the same line starts in the same order, so a cursor
    // finds the known ones.
    while (knownCursor_ < knownLines_.size() && knownLines_[knownCursor_].start < start) ++knownCursor_;
    if (knownCursor_ < knownLines_.size() && knownLines_[knownCursor_].start == start)
        return knownLines_[knownCursor_].end;
    std::size_t scanned = start;
    const std::size_t end = layoutLineEnd(start, scanned);
    // Only a decision that took a long scan is worth its record: short lines
    // are decided again by each pass at the cost of reading them, so the
    // records stay in proportion to the text, not to its line count.
    if (scanned - start >= kKnownLineSize && (knownLines_.empty() || knownLines_.back().start < start)) {
        knownLines_.push_back({start, end});
        knownCursor_ = knownLines_.size() - 1;
    }
    return end;
}

std::size_t XmlLayout::layoutLineEnd(std::size_t start, std::size_t& scanned) const
{
    const char* d = text_.data();
    const std::size_t n = text_.size();
    const void* nl = std::memchr(d + start, '\n', n - start);
    const std::size_t lineEnd = nl ? static_cast<const char*>(nl) - d + 1 : n;
    scanned = lineEnd;
    std::size_t contentEnd = nl ? lineEnd - 1 : n;
    if (nl && contentEnd > start && d[contentEnd - 1] == '\r') --contentEnd;

    const void* lt = std::memchr(d + start, '<', contentEnd - start);
    if (!lt) return lineEnd;  // a text-only line
    const std::size_t open = static_cast<const char*>(lt) - d;
    // Tag lines are indented; only the very first line of the text may
    // start with its tag (the line rules never interpret it).
    if (open == start && start != 0) return npos;
    for (std::size_t i = start; i < open; ++i)
        if (!isBlank(d[i])) return npos;

    std::size_t close = open + 1;
    while (close < contentEnd && d[close] != '>' && d[close] != '<') ++close;
    if (close >= contentEnd || d[close] != '>' || close == open + 1) return npos;
    const std::string_view tag(d + open + 1, close - open - 1);
    if (tag[0] == '!' && (tag.size() < 5 || tag.substr(0, 3) != "!--" || tag.substr(tag.size() - 2) != "--"))
        return npos;  // only a whole comment: no CDATA, no document type
    if (tag[0] == '?' && (tag.size() < 2 || tag.back() != '?')) return npos;

    std::size_t i = close + 1;
    while (i < contentEnd && isBlank(d[i])) ++i;
    if (i == contentEnd) {
        // A tag alone. When text follows on the next lines, the element is in
        // the layout only when its end tag stands alone on a line, indented
        // (as a matrix written in rows); otherwise it is laid out whole.
        if (tag[0] == '/' || tag[0] == '!' || tag[0] == '?' || tag.back() == '/') return lineEnd;
        const void* next = std::memchr(d + lineEnd, '<', n - lineEnd);
        const std::size_t nextOpen = next ? static_cast<const char*>(next) - d : n;
        scanned = nextOpen;
        std::size_t t = lineEnd;
        while (t < nextOpen && isXmlSpace(d[t])) ++t;
        if (t == nextOpen) return lineEnd;  // no text: children or the end tag follow
        std::size_t indent = nextOpen;
        while (indent > lineEnd && isBlank(d[indent - 1])) --indent;
        if (indent == nextOpen || d[indent - 1] != '\n') return npos;
        const void* endBreak = std::memchr(d + nextOpen, '\n', n - nextOpen);
        std::size_t endLine = endBreak ? static_cast<const char*>(endBreak) - d : n;
        scanned = endLine;
        if (endBreak && endLine > nextOpen && d[endLine - 1] == '\r') --endLine;
        return endTagEndsLine(nextOpen, endLine, tagName(text_, open + 1, close)) ? lineEnd : npos;
    }

    // A start tag, its text and its end tag.
    if (tag[0] == '/' || tag[0] == '!' || tag[0] == '?' || tag.back() == '/') return npos;
    const void* lt2 = std::memchr(d + close + 1, '<', contentEnd - close - 1);
    if (!lt2) return npos;
    const std::size_t endOpen = static_cast<const char*>(lt2) - d;
    return endTagEndsLine(endOpen, contentEnd, tagName(text_, open + 1, close)) ? lineEnd : npos;
}

bool XmlLayout::endTagEndsLine(std::size_t at, std::size_t contentEnd, std::string_view name) const
{
    const char* d = text_.data();
    if (at + 1 >= contentEnd || d[at + 1] != '/') return false;
    std::size_t close = at + 2;
    while (close < contentEnd && d[close] != '>' && d[close] != '<') ++close;
    if (close >= contentEnd || d[close] != '>') return false;
    std::size_t nameEnd = close;
    while (nameEnd > at + 2 && isBlank(d[nameEnd - 1])) --nameEnd;
    if (std::string_view(d + at + 2, nameEnd - at - 2) != name) return false;
    for (std::size_t i = close + 1; i < contentEnd; ++i)
        if (!isBlank(d[i])) return false;
    return true;
}
