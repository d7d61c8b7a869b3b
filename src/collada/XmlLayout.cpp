#include "collada/XmlLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <utility>

#include "base/TextFile.h"

namespace {

constexpr std::size_t npos = std::string::npos;

// Lines at least this long keep their layout decision for later passes.
constexpr std::size_t kKnownLineSize = 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// XML white space becomes a plain space: the line rules separate words at
// spaces only, and a line break would end the laid-out line.
char flattened(char c)
{
    return isXmlSpace(c) ? ' ' : c;
}

// The tag name of a tag text (after '<', or after "</"): up to white space,
// '/' or '>'.
std::string_view tagName(std::string_view text, std::size_t from, std::size_t end)
{
    std::size_t i = from;
    while (i < end && !isXmlSpace(text[i]) && text[i] != '/' && text[i] != '>') ++i;
    return std::string_view(text.data() + from, i - from);
}

void appendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Converts the rest of a UTF-16 file to UTF-8 chunk by chunk, so that only
// the converted text is held. Unpaired surrogates become U+FFFD; an odd last
// byte is dropped.
// `carry` is a byte already read past the byte-order mark, or -1.
void readUtf16(std::FILE* file, bool bigEndian, int carry, std::string& out)
{
    unsigned char chunk[65536];
    unsigned long pendingHigh = 0;
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        std::size_t i = 0;
        while (true) {
            unsigned a, b;
            if (carry >= 0) {
                if (i >= got) break;
                a = static_cast<unsigned>(carry);
                b = chunk[i++];
                carry = -1;
            } else {
                if (i >= got) break;
                if (i + 1 >= got) {
                    carry = chunk[i++];
                    break;
                }
                a = chunk[i];
                b = chunk[i + 1];
                i += 2;
            }
            const unsigned long unit = bigEndian ? (a << 8 | b) : (b << 8 | a);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (pendingHigh) appendUtf8(out, 0xFFFD);
                pendingHigh = unit;
                continue;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (pendingHigh) appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                else appendUtf8(out, 0xFFFD);
                pendingHigh = 0;
                continue;
            }
            if (pendingHigh) appendUtf8(out, 0xFFFD);
            pendingHigh = 0;
            appendUtf8(out, unit);
        }
    }
    if (pendingHigh) appendUtf8(out, 0xFFFD);
}

}  // namespace

XmlLayout::XmlLayout() = default;

XmlLayout::~XmlLayout()
{
    clear();
}

bool XmlLayout::load(const std::string& path)
{
    clear();
    std::FILE* file = openRegularStream(path);
    if (!file) return false;

    struct stat info;
    const bool statted = fstat(fileno(file), &info) == 0;
    const std::size_t fileSize = statted && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    unsigned char head[3] = {0, 0, 0};
    const std::size_t headSize = std::fread(head, 1, sizeof head, file);
    const bool utf16 =
        headSize >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    const bool utf8Mark = headSize == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
    if (utf16) {
        const bool bigEndian = head[0] == 0xFE;
        owned_.reserve(fileSize / 2);
        readUtf16(file, bigEndian, headSize == 3 ? head[2] : -1, owned_);
        text_ = owned_;
    } else if (fileSize > 0 && mapping_.map(fileno(file), fileSize, true)) {
        // Every pass reads the whole text: mapping it with its page tables
        // filled costs far less than copying it into fresh memory.
        text_ = std::string_view(mapping_.data(), fileSize);
        if (utf8Mark) text_.remove_prefix(3);
    } else {
        owned_.reserve(fileSize);
        if (!utf8Mark) owned_.append(reinterpret_cast<const char*>(head), headSize);
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) owned_.append(chunk, got);
        text_ = owned_;
    }
    std::fclose(file);
    rewind();
    return true;
}

void XmlLayout::setText(std::string text)
{
    clear();
    owned_ = std::move(text);
    text_ = owned_;
    rewind();
}

void XmlLayout::clear()
{
    mapping_.unmap();
    std::string().swap(owned_);
    text_ = std::string_view();
    std::vector<KnownLine>().swap(knownLines_);
    rewind();
}

void XmlLayout::rewind()
{
    pos_ = 0;
    lineDone_ = true;
    knownCursor_ = 0;
}

void XmlLayout::setEnabled(bool enabled)
{
    if (enabled != enabled_) knownLines_.clear();
    enabled_ = enabled;
}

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

bool XmlLayout::startsWith(std::size_t at, const char* prefix, std::size_t size) const
{
    return text_.size() - at >= size && std::memcmp(text_.data() + at, prefix, size) == 0;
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

std::size_t XmlLayout::tagEnd(std::size_t from) const
{
    const std::size_t n = text_.size();
    char quote = 0;
    for (std::size_t i = from; i < n; ++i) {
        const char c = text_[i];
        if (c == '<') return i;  // never inside a tag: it was not closed
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return n;
}

std::size_t XmlLayout::skipMarkup(std::size_t at) const
{
    const std::size_t n = text_.size();
    auto after = [&](const char* end, std::size_t from) {
        const std::size_t found = text_.find(end, from);
        return found == npos ? n : found + std::strlen(end);
    };
    if (startsWith(at, "<!--", 4)) return after("-->", at + 4);
    if (startsWith(at, "<![CDATA[", 9)) return after("]]>", at + 9);
    if (startsWith(at, "<?", 2)) return after("?>", at + 2);
    // A document type, with its internal subset in brackets.
    int depth = 0;
    for (std::size_t i = at + 2; i < n; ++i) {
        const char c = text_[i];
        if (c == '[') ++depth;
        else if (c == ']' && depth > 0) --depth;
        else if (c == '>' && depth == 0) return i + 1;
    }
    return n;
}

XmlLayout::Content XmlLayout::scanContent(std::size_t from) const
{
    const char* d = text_.data();
    const std::size_t n = text_.size();
    Content content;
    // Notes the significant (non-space) characters of [begin, end).
    auto note = [&](std::size_t begin, std::size_t end, bool cdata) {
        std::size_t first = begin;
        while (first < end && isXmlSpace(d[first])) ++first;
        if (first == end) return;
        if (content.firstSignificant == npos) {
            content.firstSignificant = first;
            content.firstInCdata = cdata;
        }
        std::size_t last = end;
        while (last > first && isXmlSpace(d[last - 1])) --last;
        content.lastSignificantEnd = last;
    };
    std::size_t i = from;
    while (true) {
        const void* lt = std::memchr(d + i, '<', n - i);
        const std::size_t at = lt ? static_cast<const char*>(lt) - d : n;
        note(i, at, false);
        if (at == n) {
            content.stop = Content::End;
            content.at = n;
            return content;
        }
        if (startsWith(at, "<![CDATA[", 9)) {
            const std::size_t end = skipMarkup(at);
            const std::size_t bodyEnd = startsWith(end - 3, "]]>", 3) && end - 3 >= at + 9 ? end - 3 : end;
            note(at + 9, bodyEnd, true);
            i = end;
        } else if (startsWith(at, "<!", 2) || startsWith(at, "<?", 2)) {
            i = skipMarkup(at);
        } else {
            content.stop = startsWith(at, "</", 2) ? Content::EndTag : Content::StartTag;
            content.at = at;
            return content;
        }
    }
}

bool XmlLayout::composeLine()
{
    const char* d = text_.data();
    const std::size_t n = text_.size();
    while (pos_ < n) {
        if (pos_ == 0 || d[pos_ - 1] == '\n') {
            std::size_t end;
            if (enabled_) {
                end = cachedLineEnd(pos_);
            } else {
                const void* nl = std::memchr(d + pos_, '\n', n - pos_);
                end = nl ? static_cast<const char*>(nl) - d + 1 : n;
            }
            if (end != npos) {
                line_ = Line();
                line_.raw = true;
                line_.rawBegin = pos_;
                line_.rawEnd = end;
                pos_ = end;
                return true;
            }
        }
        // The rest of a line that was laid out: blanks up to its break go.
        while (pos_ < n && (isBlank(d[pos_]) || d[pos_] == '\r')) ++pos_;
        if (pos_ >= n) break;
        if (d[pos_] == '\n') {
            ++pos_;
            continue;
        }

        line_ = Line();
        if (d[pos_] != '<' || startsWith(pos_, "<![CDATA[", 9)) {
            // Text beside elements: a text-only line of its own.
            const Content content = scanContent(pos_);
            pos_ = content.at;
            if (content.firstSignificant == npos) continue;
            line_.textBegin = content.firstSignificant;
            line_.textEnd = content.lastSignificantEnd;
            line_.textStartsInCdata = content.firstInCdata;
            return true;
        }
        if (pos_ == 0 && startsWith(pos_, "<?", 2)) {
            // The XML declaration keeps the first line, which the line rules
            // never interpret.
            line_.tagEnd = skipMarkup(pos_);
            pos_ = line_.tagEnd;
            return true;
        }
        if (startsWith(pos_, "<!", 2) || startsWith(pos_, "<?", 2)) {
            pos_ = skipMarkup(pos_);
            continue;
        }

        const std::size_t close = tagEnd(pos_ + 1);
        const bool closed = close < n && d[close] == '>';
        line_.tagBegin = pos_;
        line_.tagEnd = closed ? close + 1 : close;
        line_.closeTag = !closed;
        pos_ = line_.tagEnd;
        const bool endTag = line_.tagBegin + 1 < n && d[line_.tagBegin + 1] == '/';
        const bool selfClosing = closed && d[close - 1] == '/';
        if (endTag || !closed || selfClosing) return true;

        // A start tag: with its text and end tag when it holds only text.
        // An empty element keeps its end tag on a line of its own, as the
        // line rules see an end tag only there.
        const Content content = scanContent(pos_);
        if (content.stop != Content::EndTag || content.firstSignificant == npos) return true;
        const std::size_t endClose = tagEnd(content.at + 2);
        if (endClose >= n || d[endClose] != '>') return true;
        std::size_t nameEnd = endClose;
        while (nameEnd > content.at + 2 && isXmlSpace(d[nameEnd - 1])) --nameEnd;
        if (std::string_view(d + content.at + 2, nameEnd - content.at - 2) !=
            tagName(text_, line_.tagBegin + 1, close))
            return true;
        line_.textBegin = content.firstSignificant;
        line_.textEnd = content.lastSignificantEnd;
        line_.textStartsInCdata = content.firstInCdata;
        line_.endBegin = content.at;
        line_.endEnd = endClose + 1;
        pos_ = line_.endEnd;
        return true;
    }
    return false;
}

std::size_t XmlLayout::emitText(char* out, std::size_t capacity)
{
    const char* d = text_.data();
    std::size_t written = 0;
    while (cursor_ < line_.textEnd && written < capacity) {
        // The run up to the next character that may start or end markup is
        // copied whole, then its white space flattened.
        const std::size_t limit = std::min(line_.textEnd, cursor_ + (capacity - written));
        const char stop = inCdata_ ? ']' : '<';
        const void* hit = std::memchr(d + cursor_, stop, limit - cursor_);
        const std::size_t runEnd = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - d) : limit;
        if (runEnd > cursor_) {
            char* run = out + written;
            const std::size_t length = runEnd - cursor_;
            std::memcpy(run, d + cursor_, length);
            for (std::size_t i = 0; i < length; ++i) run[i] = flattened(run[i]);
            written += length;
            cursor_ = runEnd;
            continue;
        }
        if (inCdata_) {
            if (startsWith(cursor_, "]]>", 3)) {
                inCdata_ = false;
                cursor_ += 3;
                continue;
            }
        } else {
            if (startsWith(cursor_, "<![CDATA[", 9)) {
                inCdata_ = true;
                cursor_ += 9;
                continue;
            }
            if (startsWith(cursor_, "<!", 2) || startsWith(cursor_, "<?", 2)) {
                cursor_ = skipMarkup(cursor_);
                continue;
            }
        }
        out[written++] = d[cursor_++];  // the stop character, plain here
    }
    return written;
}

std::size_t XmlLayout::emitComposed(char* out, std::size_t capacity)
{
    const char* d = text_.data();
    std::size_t written = 0;
    while (written < capacity && phase_ < 6) {
        switch (phase_) {
        case 0:  // indentation of a tag line
            if (line_.tagEnd > line_.tagBegin) out[written++] = ' ';
            cursor_ = line_.tagBegin;
            phase_ = 1;
            break;
        case 1:  // the tag
            while (cursor_ < line_.tagEnd && written < capacity) out[written++] = flattened(d[cursor_++]);
            if (cursor_ == line_.tagEnd) phase_ = 2;
            break;
        case 2:
            if (line_.closeTag) out[written++] = '>';
            cursor_ = line_.textBegin;
            inCdata_ = line_.textStartsInCdata;
            phase_ = 3;
            break;
        case 3:  // the text
            written += emitText(out + written, capacity - written);
            if (cursor_ >= line_.textEnd) {
                cursor_ = line_.endBegin;
                phase_ = 4;
            }
            break;
        case 4:  // the end tag
            while (cursor_ < line_.endEnd && written < capacity) out[written++] = flattened(d[cursor_++]);
            if (cursor_ >= line_.endEnd) phase_ = 5;
            break;
        case 5:
            out[written++] = '\n';
            phase_ = 6;
            break;
        }
    }
    if (phase_ == 6) lineDone_ = true;
    return written;
}

bool XmlLayout::nextPiece(char* out, std::size_t capacity, std::size_t& length)
{
    std::string_view line;
    std::size_t offset = 0;
    if (!nextLine(out, capacity, length, line, offset)) return false;
    if (line.data()) std::memcpy(out, line.data(), line.size());
    return true;
}

bool XmlLayout::nextLine(char* out, std::size_t capacity, std::size_t& length, std::string_view& line,
                         std::size_t& offset)
{
    length = 0;
    line = std::string_view();
    if (capacity == 0) return false;
    if (lineDone_) {
        if (!composeLine()) return false;
        lineDone_ = false;
        phase_ = 0;
        cursor_ = line_.rawBegin;
        if (line_.raw && line_.rawEnd - line_.rawBegin <= capacity) {
            line = text_.substr(line_.rawBegin, line_.rawEnd - line_.rawBegin);
            offset = line_.rawBegin;
            length = line.size();
            cursor_ = line_.rawEnd;
            lineDone_ = true;
            return true;
        }
    }
    if (line_.raw) {
        const std::size_t size = std::min(capacity, line_.rawEnd - cursor_);
        std::memcpy(out, text_.data() + cursor_, size);
        cursor_ += size;
        if (cursor_ == line_.rawEnd) lineDone_ = true;
        length = size;
        return true;
    }
    length = emitComposed(out, capacity);
    return true;
}
