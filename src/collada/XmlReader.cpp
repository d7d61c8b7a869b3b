#include "collada/XmlReader.h"

#include <cstring>

namespace {

bool isDelimiter(char c)
{
    return c == '<' || c == '>';
}

// The next maximal run of characters other than '<' and '>' in line[pos, end).
struct Piece {
    char* begin = nullptr;
    std::size_t size = 0;
    bool found = false;
};

Piece nextPiece(char* line, std::size_t end, std::size_t& pos)
{
    while (pos < end && isDelimiter(line[pos])) ++pos;
    Piece piece;
    if (pos == end) return piece;
    piece.begin = line + pos;
    while (pos < end && !isDelimiter(line[pos])) ++pos;
    piece.size = static_cast<std::size_t>(line + pos - piece.begin);
    piece.found = true;
    return piece;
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
    progress_.nextPass();
}

void XmlReader::close()
{
    layout_.clear();
    open_ = false;
}

char* XmlReader::text()
{
    char* text = element_.text();
    if (text) return text;
    emptyText_[0] = '\0';
    return emptyText_;
}

bool XmlReader::nextElement()
{
    if (!open_) return false;
    char* line = line_.data();
    std::size_t length = 0;
    if (!layout_.nextPiece(line, kLineBuffer - 1, length)) return false;
    progress_.update(layout_.position());
    line[length] = '\0';
    ++lineCounter_;

    // A NUL byte ends the line's text, as for a line read with fgets.
    length = std::strlen(line);
    // Text mode as on the documents' home platform: CR LF ends a line as LF.
    if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
        line[length - 2] = '\n';
        line[--length] = '\0';
    }

    std::size_t pos = 0;
    Piece p1 = nextPiece(line, length, pos);
    Piece p2 = nextPiece(line, length, pos);
    Piece p3 = nextPiece(line, length, pos);
    // Each piece ends at a delimiter or at the end of the line: terminating
    // them in place makes them texts of their own.
    for (const Piece& piece : {p1, p2, p3}) {
        if (piece.found) piece.begin[piece.size] = '\0';
    }

    if (!p2.found) {
        element_.parse("value", p1.found ? p1.begin : nullptr);
    } else if (lineCounter_ == 0) {
        element_.parse("nil", nullptr);
    } else {
        char* text = nullptr;
        if (p3.found && p3.begin[0] != '/' && !std::memchr(p3.begin, '\n', p3.size)) text = p3.begin;
        element_.parse(std::string_view(p2.begin, p2.size), text);
    }
    return true;
}
