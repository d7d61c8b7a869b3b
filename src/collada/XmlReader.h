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

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "collada/LineJournal.h"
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
    void setLayoutPass(bool enabled);
    bool layoutPass() const { return layout_.enabled(); }

    // Reads the next line and makes it the current element; false at the end
    // of the file (and until rewind) or when no file is open. A run of short
    // lines that are all alike, met in the first pass, is handed out again
    // by later passes without reading its lines: the element of its first
    // line stands for the others (made afresh when its text was handed out
    // to be changed). Lines the layout composed in the first pass are kept
    // (see LineJournal) and handed out again by later passes without laying
    // the text out anew.
    bool nextElement();
    // The number text of the current element: its own text, or, when that
    // is blank and the element is an open tag that is not self-closing, the
    // text lines that follow it up to the next tag, joined with spaces (tabs
    // and line breaks in them read as spaces), as an exporter writes an
    // array that starts on the line after its tag. That next tag is then
    // held: the following nextElement hands it out again. Valid until the
    // next call.
    std::string_view arrayText();
    // Lines the passes after the first handed out again from runs or the
    // journal, without the layout reading them.
    std::int64_t linesReplayed() const { return linesReplayed_; }
    // Lines the layout composed (not handed out as they stand), in every
    // pass since open.
    std::int64_t linesComposed() const { return layout_.linesComposed(); }
    const LineJournal& journal() const { return journal_; }

    std::string_view tagName() const { return current_->name(); }
    // True unless the current element is a closing tag.
    bool isOpen() const { return current_->isOpen(); }
    // True when the current element is an open tag ending in '/', as <p/>.
    bool isSelfClosing() const { return current_->selfClosing(); }
    // The element text, empty when there is none. The caller may change it in
    // place; it stays valid until the next nextElement.
    char* text();
    // The element text read-only, up to its first NUL byte: the same
    // characters as text() but without copying them out of the document.
    // Valid until the next nextElement or close.
    std::string_view textView() const;
    // Value of the first attribute with exactly this name, or null.
    const char* attribute(std::string_view name) const { return current_->attribute(name); }
    const XmlElement& element() const
    {
        materializeText();
        textTouched_ = true;  // its text() may be changed
        return *current_;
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
    // Reads the next line of the layout into the current element; it
    // begins at `start` of the text (a line start when `atStart`).
    bool readLine(std::size_t start, bool atStart);
    // Makes the current element of a line: `source` views it (in the text
    // at `offset`, or in the journal) or, when its data is null, its
    // `length` bytes are in the line buffer.
    void interpretLine(std::string_view source, std::size_t offset, std::size_t length);
    // Hands out the next line of the journal's stretch being replayed;
    // false after its last line (the layout then goes on after it).
    bool replayLine();
    // A dictionary line of the journal made an element once for every
    // pass: the element, and its text in the journal's dictionary.
    struct Word {
        XmlElement element;
        std::string_view text;
        bool hasText = false;
    };
    void makeWord(std::string_view bytes, Word& word) const;
    // The first pass's note of the line just handed out, `bytes` as the
    // layout gave them, which began at `start` (a line start when
    // `atStart`): it lengthens the run of alike lines (and returns where the
    // run began) or begins another (and returns LineJournal::kNoRun).
    std::size_t noteLine(std::size_t start, bool atStart, const char* bytes, std::size_t length);
    void endRun();
    void forgetRuns();

    // Consecutive lines of `length` bytes each from `start`, all handed out
    // alike.
    struct LineRun {
        std::size_t start;
        std::size_t length;
        std::size_t count;
    };
    static constexpr std::size_t kRunLine = 256;  // longer lines are never in a run
    static constexpr std::size_t kMinRun = 16;    // shorter runs are not kept
    std::vector<LineRun> runs_;  // in text order
    bool recording_ = false;     // during the first pass
    LineRun candidate_{0, 0, 0};
    char candidateBytes_[kRunLine];
    std::size_t candidateSize_ = 0;
    std::size_t runCursor_ = 0;
    // The run being handed out: lines left, the start of the next one.
    std::size_t runLeft_ = 0;
    std::size_t runNext_ = 0;
    std::size_t runLength_ = 0;
    mutable bool textTouched_ = false;  // the element's text was handed out to be changed
    LineJournal journal_;
    bool replaying_ = false;  // handing out a stretch of the journal
    LineJournal::Line replayed_;
    std::vector<std::unique_ptr<Word>> words_;  // by dictionary number, made when first met
    std::int64_t linesReplayed_ = 0;
    bool held_ = false;     // nextElement hands out the current element again
    std::string gathered_;  // the text lines arrayText joined

    std::string path_;
    XmlLayout layout_;
    platform::PassProgress progress_;
    bool open_ = false;
    long lineCounter_ = -1;
    mutable XmlElement element_;
    // The current element: element_, or the element of a dictionary line.
    XmlElement* current_ = &element_;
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
