#include "collada/XmlReader.h"

#include <algorithm>
#include <cstring>

namespace {

// Lines at least this long keep their pieces for later passes.
constexpr std::size_t kKnownLineSize = 1024;

bool isDelimiter(char c)
{
    return c == '<' || c == '>';
}

// The first '<' or '>' in line[pos, end), or end.
std::size_t delimiterAt(const char* line, std::size_t pos, std::size_t end)
{
    // Tag names and attribute words are short: a byte loop finds their end
    // sooner than a library search would start.
    const std::size_t quick = std::min(end, pos + 32);
    for (; pos < quick; ++pos)
        if (isDelimiter(line[pos])) return pos;
    if (pos == end) return end;
    const void* lt = std::memchr(line + pos, '<', end - pos);
    const std::size_t ltAt = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - line) : end;
    const void* gt = std::memchr(line + pos, '>', ltAt - pos);
    return gt ? static_cast<std::size_t>(static_cast<const char*>(gt) - line) : ltAt;
}

}  // namespace

XmlReader::XmlReader() : line_(kLineBuffer, '\0') {}

XmlReader::~XmlReader()
{
    close();
}

bool XmlReader::open(const std::string& path)
{
    close();
    path_ = path.substr(0, kMaxPath);
    lineCounter_ = -1;
    open_ = layout_.load(path);
    return open_;
}

void XmlReader::rewind()
{
    layout_.rewind();
    knownCursor_ = 0;
    progress_.nextPass();
}

void XmlReader::close()
{
    // The pending text views the document's text, which goes now.
    materializeText();
    layout_.clear();
    std::vector<KnownPieces>().swap(knownPieces_);
    knownCursor_ = 0;
    open_ = false;
}

void XmlReader::materializeText() const
{
    if (!textPending_) return;
    char* slot = line_.data() + textSlot_;
    std::memcpy(slot, pendingText_.data(), pendingText_.size());
    slot[pendingText_.size()] = '\0';
    element_.setText(slot);
    textPending_ = false;
}

char* XmlReader::text()
{
    materializeText();
    char* text = element_.text();
    if (text) return text;
    emptyText_[0] = '\0';
    return emptyText_;
}

std::string_view XmlReader::textView() const
{
    if (textPending_) return pendingText_;
    const char* text = element_.text();
    return text ? std::string_view(text) : std::string_view();
}

XmlReader::LinePieces XmlReader::findPieces(const char* line, std::size_t length)
{
    LinePieces pieces;
    std::size_t pos = 0;
    for (Run& run : pieces.runs) {
        while (pos < length && isDelimiter(line[pos])) ++pos;
        if (pos == length) break;
        run.begin = pos;
        run.found = true;
        pos = delimiterAt(line, pos, length);
        run.size = pos - run.begin;
    }
    const Run& third = pieces.runs[2];
    pieces.thirdHasBreak = third.found && std::memchr(line + third.begin, '\n', third.size);
    return pieces;
}

bool XmlReader::plainPieces(std::string_view line, std::size_t offset, LinePieces& pieces)
{
    const bool known = line.size() >= kKnownLineSize;
    if (known) {
        // Every pass meets the same lines in the same order.
        while (knownCursor_ < knownPieces_.size() && knownPieces_[knownCursor_].offset < offset) ++knownCursor_;
        if (knownCursor_ < knownPieces_.size() && knownPieces_[knownCursor_].offset == offset &&
            knownPieces_[knownCursor_].size == line.size()) {
            pieces = knownPieces_[knownCursor_].pieces;
            return knownPieces_[knownCursor_].plain;
        }
    }
    const std::size_t n = line.size();
    const bool plain = !std::memchr(line.data(), '\0', n) && !(n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n');
    if (plain) pieces = findPieces(line.data(), n);
    if (known && (knownPieces_.empty() || knownPieces_.back().offset < offset)) {
        knownPieces_.push_back({offset, n, plain, pieces});
        knownCursor_ = knownPieces_.size() - 1;
    }
    return plain;
}

bool XmlReader::nextElement()
{
    if (!open_) return false;
    textPending_ = false;
    char* buffer = line_.data();
    std::size_t length = 0;
    std::string_view source;
    std::size_t offset = 0;
    if (!layout_.nextLine(buffer, kLineBuffer - 1, length, source, offset)) return false;
    progress_.update(layout_.position());
    ++lineCounter_;

    LinePieces pieces;
    if (source.data() && plainPieces(source, offset, pieces)) {
        // A line of the document read in place: only the tag text is copied
        // now, the element text when it is asked for.
        const char* line = source.data();
        const Run& p1 = pieces.runs[0];
        const Run& p2 = pieces.runs[1];
        const Run& p3 = pieces.runs[2];
        if (!p2.found) {
            textSlot_ = 0;
            pendingText_ = p1.found ? std::string_view(line + p1.begin, p1.size) : std::string_view();
            element_.parse("value", nullptr);
            textPending_ = p1.found;
        } else if (lineCounter_ == 0) {
            element_.parse("nil", nullptr);
        } else {
            std::memcpy(buffer, line + p2.begin, p2.size);
            buffer[p2.size] = '\0';
            element_.parse(std::string_view(buffer, p2.size), nullptr);
            if (p3.found && line[p3.begin] != '/' && !pieces.thirdHasBreak) {
                textSlot_ = p2.size + 1;
                pendingText_ = std::string_view(line + p3.begin, p3.size);
                textPending_ = true;
            }
        }
        return true;
    }

    char* line = buffer;
    if (source.data()) std::memcpy(line, source.data(), length);
    line[length] = '\0';
    // A NUL byte ends the line's text, as for a line read with fgets.
    length = std::strlen(line);
    // Text mode as on the documents' home platform: CR LF ends a line as LF.
    if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
        line[length - 2] = '\n';
        line[--length] = '\0';
    }

    pieces = findPieces(line, length);
    // Each piece ends at a delimiter or at the end of the line: terminating
    // them in place makes them texts of their own.
    for (const Run& run : pieces.runs) {
        if (run.found) line[run.begin + run.size] = '\0';
    }
    const Run& p1 = pieces.runs[0];
    const Run& p2 = pieces.runs[1];
    const Run& p3 = pieces.runs[2];

    if (!p2.found) {
        element_.parse("value", p1.found ? line + p1.begin : nullptr);
    } else if (lineCounter_ == 0) {
        element_.parse("nil", nullptr);
    } else {
        char* text = nullptr;
        if (p3.found && line[p3.begin] != '/' && !pieces.thirdHasBreak) text = line + p3.begin;
        element_.parse(std::string_view(line + p2.begin, p2.size), text);
    }
    return true;
}
