// A line-oriented reader for XML documents written one element per line with
// indented tag lines; documents in any other well-formed layout are first
// laid out that way, line by line as they are read (see XmlLayout), and lines
// already in the layout pass untouched. Every line read becomes exactly one
// current element:
// a tag (name, open or closing, self-closing or not, up to ten attributes,
// the text after the tag on the same line), "value" for a line without tags
// (its text is the whole line), or "nil" for the first line read since open.
// It never checks well-formedness and never fails on odd input.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "collada/XmlCheck.h"
#include "collada/XmlElement.h"
#include "collada/XmlLayout.h"
#include "platform/Platform.h"

class XmlReader {
public:
    // Lines longer than kLineBuffer - 1 characters are read in pieces of that
    // size, each piece an element of its own.
    static constexpr std::size_t kLineBuffer = 3000000;
    static constexpr std::size_t kMaxPath = 255;

    XmlReader();
    virtual ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Reads the file into memory, mapped where it can be (closing any file
    // open before): a UTF-8 byte-order mark is skipped, UTF-16 is converted
    // to UTF-8. False when it cannot be opened; every scan then finds nothing.
    bool open(const std::string& path);
    // Back to the start of the file; the line counter is left as it is.
    void rewind();
    // From now on the reading is reported as progress, as `passes` passes
    // over the whole document.
    void reportProgress(unsigned passes) { progress_.start(layout_.text().size(), passes); }
    void close();
    // True when the file shrank while it was read (see XmlLayout::changed).
    bool changed() const { return layout_.changed(); }
    // Whether the open file is a whole XML document with this root element
    // (see XmlCheck.h), read in one scan of its text as open gave it. The
    // reading itself refuses nothing: this is for a caller that would.
    XmlProblem checkDocument(std::string_view root) const { return checkXmlDocument(layout_.text(), root); }

    // The layout pass (on by default). Off, every line of the file is read as
    // it stands; for measurements and comparisons.
    void setLayoutPass(bool enabled) { layout_.setEnabled(enabled); }
    bool layoutPass() const { return layout_.enabled(); }

    // Reads the next line and makes it the current element; false at the end
    // of the file (and until rewind) or when no file is open.
    bool nextElement();

    std::string_view tagName() const { return element_.name(); }
    // True unless the current element is a closing tag.
    bool isOpen() const { return element_.isOpen(); }
    // True when the current element is an open tag ending in '/', as <p/>.
    bool isSelfClosing() const { return element_.selfClosing(); }
    // The element text, empty when there is none. The caller may change it in
    // place; it stays valid until the next nextElement.
    char* text();
    // The element text read-only, up to its first NUL byte: the same
    // characters as text() but without copying them out of the document.
    // Valid until the next nextElement or close.
    std::string_view textView() const;
    // Value of the first attribute with exactly this name, or null.
    const char* attribute(std::string_view name) const { return element_.attribute(name); }
    const XmlElement& element() const
    {
        materializeText();
        return element_;
    }
    const std::string& path() const { return path_; }
    // -1 after open, raised by one for each line read.
    long lineNumber() const { return lineCounter_; }

private:
    // Where the first three runs of characters other than '<' and '>' stand
    // in a line (offsets from its start), and what the element rules need
    // to know about the third run.
    struct Run {
        std::size_t begin = 0;
        std::size_t size = 0;
        bool found = false;
    };
    struct LinePieces {
        Run runs[3];
        bool thirdHasBreak = false;
    };
    // The pieces of a long line, kept for later passes by its offset and size.
    struct KnownPieces {
        std::size_t offset;
        std::size_t size;
        bool plain;
        LinePieces pieces;
    };

    // The pieces of line[0, length); false when a NUL byte stands in it.
    static bool findPieces(const char* line, std::size_t length, LinePieces& pieces);
    // Pieces of a document line read in place; false when the line must go
    // through the copy (a NUL byte or a CR LF end changes its text).
    bool plainPieces(std::string_view line, std::size_t offset, LinePieces& pieces);
    // Copies a text still in the document into the line buffer.
    void materializeText() const;

    std::string path_;
    XmlLayout layout_;
    platform::PassProgress progress_;
    bool open_ = false;
    long lineCounter_ = -1;
    mutable XmlElement element_;
    std::unique_ptr<char[]> line_;
    // The element text while it is still only in the document; it goes to
    // textSlot_ in the line buffer when asked for as a changeable text.
    mutable std::string_view pendingText_;
    mutable bool textPending_ = false;
    std::size_t textSlot_ = 0;
    std::vector<KnownPieces> knownPieces_;  // in text order
    std::size_t knownCursor_ = 0;
    char emptyText_[1] = {'\0'};
};
