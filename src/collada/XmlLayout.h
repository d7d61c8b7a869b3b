// The text of an XML document, handed out one line at a time in the layout
// the line-oriented XmlReader reads: one element per line, tag lines
// indented. Lines already in that layout are handed out untouched; anything
// else is laid out again:
// - a tag that spans lines is joined onto one line (line breaks and tabs
//   inside it become spaces);
// - a line holding several elements is split, each tag on its own line, and
//   an element that holds only text keeps its start tag, its text (trimmed,
//   line breaks as spaces) and its end tag together on one line; an empty
//   element keeps its end tag on a line of its own; a start tag alone on its
//   line followed by lines of text is left so (as a matrix written in rows)
//   when its end tag stands alone on a line, indented;
// - comments, processing instructions and the document type are dropped,
//   CDATA markers too (their content is text);
// - text beside child elements becomes a text-only line of its own.
// The whole file is held once in memory, as UTF-8: a regular file is mapped
// read-only rather than copied, a UTF-8 byte-order mark is skipped, and a
// UTF-16 document (by its byte-order mark) is converted into memory of its own.
// Malformed input never stops the reading: an unclosed tag ends at the next
// '<' or at the end of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/MappedFile.h"

class XmlLayout {
public:
    XmlLayout();
    virtual ~XmlLayout();
    XmlLayout(const XmlLayout&) = delete;
    XmlLayout& operator=(const XmlLayout&) = delete;

    // Reads the whole file. False when it is no regular file or cannot be
    // opened (the text is then empty).
    bool load(const std::string& path);
    // Replaces the text (for documents already in memory); no byte-order
    // mark handling.
    void setText(std::string text);
    // Forgets the text and releases its memory.
    void clear();
    // Back to the start of the text.
    void rewind();

    // Off: every line is handed out as it stands, as the line rules alone
    // would read the file.
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }

    // Copies the next piece of the next laid-out line into `out`: at most
    // `capacity` bytes, the line break included when it fits. A line longer
    // than `capacity` comes in several pieces, as a file read with a buffer
    // of that size would give it. Returns false at the end of the text.
    bool nextPiece(char* out, std::size_t capacity, std::size_t& length);
    // As nextPiece, except that a line handed out as it stands that fits in
    // `capacity` whole is not copied: `line` then views it in the text (its
    // offset in `offset`) and `out` is left untouched; otherwise
    // `line.data()` is null and the piece is in `out`.
    bool nextLine(char* out, std::size_t capacity, std::size_t& length, std::string_view& line, std::size_t& offset);

    std::string_view text() const { return text_; }
    // True when the mapped file shrank while it was read: from the cut on,
    // the text read was zero bytes, not the file's. Kept until the next load.
    bool changed() const { return mapping_.changed(); }
    // Offset in the text of the next byte to lay out.
    std::size_t position() const { return pos_; }
    // True when the last line was handed out whole: the layout goes on from
    // position() alone (see skipTo).
    bool lineDone() const { return lineDone_; }
    // Lines composed rather than handed out as they stand, since load.
    std::int64_t linesComposed() const { return linesComposed_; }
    // True when the last line was handed out whole and the next one starts
    // at the start of a line of the text.
    bool atLineStart() const { return lineDone_ && (pos_ == 0 || text_[pos_ - 1] == '\n'); }
    // Goes on from `position`, the start of a line of the text or a place
    // where a line was handed out whole, that the layout reached from here
    // before (lines are laid out the same from there whatever came before).
    void skipTo(std::size_t position)
    {
        pos_ = position;
        lineDone_ = true;
    }

private:
    // A laid-out line: a range of the text handed out as it stands, or an
    // indented tag, a text and an end tag, each optional.
    struct Line {
        bool raw = false;
        std::size_t rawBegin = 0, rawEnd = 0;
        std::size_t tagBegin = 0, tagEnd = 0;  // '<' ... '>' (tag text only when unclosed)
        bool closeTag = false;                 // append the '>' of an unclosed tag
        std::size_t textBegin = 0, textEnd = 0;
        bool textStartsInCdata = false;
        std::size_t endBegin = 0, endEnd = 0;
    };

    // What follows a start tag up to the next tag: where the text's
    // significant characters begin and end, and what stops it.
    struct Content {
        enum Stop { EndTag, StartTag, End } stop = End;
        std::size_t at = 0;  // the '<' of the next tag, or the end of the text
        std::size_t firstSignificant = std::string::npos;
        std::size_t lastSignificantEnd = 0;
        bool firstInCdata = false;
    };

    // End (after its line break) of the line starting at `start` when it is
    // already in the layout; npos otherwise. `scanned` is how far the
    // decision read.
    std::size_t layoutLineEnd(std::size_t start, std::size_t& scanned) const;
    // End (after its line break) of the line starting at `start` when it is
    // shorter than kShortLine and holds no '<' (a text line, in the layout
    // whatever follows); npos otherwise.
    std::size_t textLineEnd(std::size_t start) const;
    static constexpr std::size_t kShortLine = 1024;
    // True when an end tag of the name starts at `at` and only blanks follow
    // it up to `contentEnd` (the end of its line, without the line break).
    bool endTagEndsLine(std::size_t at, std::size_t contentEnd, std::string_view name) const;
    // Makes the next laid-out line; false at the end of the text.
    bool composeLine();
    Content scanContent(std::size_t from) const;
    // The '>' that ends the tag whose '<' is just before `from` (quotes
    // respected), or the next '<' / the end of the text when it never closes.
    std::size_t tagEnd(std::size_t from) const;
    // Position after the comment, processing instruction, CDATA section or
    // document type starting at `at`, or the end of the text.
    std::size_t skipMarkup(std::size_t at) const;
    bool startsWith(std::size_t at, const char* prefix, std::size_t size) const;
    // Copies up to `capacity` bytes of the current composed line.
    std::size_t emitComposed(char* out, std::size_t capacity);
    std::size_t emitText(char* out, std::size_t capacity);

    // The end of a line as layoutLineEnd found it after a long scan (at
    // least kKnownLineSize bytes), kept so that later passes need not scan
    // again.
    struct KnownLine {
        std::size_t start;
        std::size_t end;
    };
    std::size_t cachedLineEnd(std::size_t start);

    std::string owned_;             // the text when converted or read
    MappedFile mapping_;            // the file's pages when mapped
    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<KnownLine> knownLines_;  // in text order
    std::size_t knownCursor_ = 0;
    bool enabled_ = true;
    std::int64_t linesComposed_ = 0;

    Line line_;
    bool lineDone_ = true;
    // Serving state of the current line.
    int phase_ = 0;
    std::size_t cursor_ = 0;
    bool inCdata_ = false;
};
