// The lines the layout composed in the first pass over a document, kept so
// that later passes hand them out again without laying the text out anew.
// The journal holds stretches of the text that begin with a composed line.
// A short line that came before is kept as one byte, its number in a
// dictionary of the first kMaxWords short lines met (a line is known by its
// bytes and by the span of text it came from); any other line by its bytes
// when the layout composed it, or by its length alone when it stands in the
// text as it is; alike lines that follow each other by their count. A
// stretch begins and ends where a line was handed out whole, so that the
// layout goes on from its end as it did in the first pass.
// Its memory is bounded by the text's size and 64 KB; what is not kept is laid out
// again by each pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LineJournal {
public:
    // Lines longer than this are never kept (nor are lines handed out in
    // pieces): laying them out again costs little beside reading them.
    static constexpr std::size_t kMaxLine = 255;
    // A stretch ends after this many bytes of lines standing in the text
    // without a composed one (and those lines are left out of it).
    static constexpr std::size_t kMaxGap = 256;
    // The dictionary: how many lines, each at most this long, without NUL
    // bytes and not ending in CR LF.
    static constexpr std::size_t kMaxWords = 254;
    static constexpr std::size_t kMaxWord = 64;
    static constexpr int kNoWord = -1;
    static constexpr std::size_t kNoRun = ~std::size_t{0};
    static constexpr std::size_t kHandOver = 16;

    // Forgets every stretch; the next recording is for a text of `textSize`
    // bytes.
    void clear(std::size_t textSize = 0);

    // The first pass's note of a line handed out: it began at `start` and
    // the layout went on at `end` after it; `whole` when it was handed out
    // whole and began where another line was handed out whole (not the
    // first line read); `composed` when its `length` bytes at `bytes` were
    // composed, otherwise they stand in the text and end at `end` (the
    // layout may have passed over blanks and line breaks before them).
    // `runStart` is npos, or where a run of lines alike with this one began
    // that the caller hands out again itself (see XmlReader): from
    // kHandOver lines on, such a run is left out of the journal.
    void note(std::size_t start, std::size_t end, bool whole, bool composed, const char* bytes, std::size_t length,
              std::size_t runStart = kNoRun);
    // The end of the first pass: the open stretch is closed.
    void finish();

    // One line handed out again.
    struct Line {
        std::size_t start = 0;   // where it began in the text
        std::size_t end = 0;     // where the layout went on after it
        int word = kNoWord;      // its number in the dictionary, or kNoWord:
        std::size_t length = 0;  // then its bytes are the last ones before `end` in the text,
        std::string_view bytes;  // or these when it was composed (null data otherwise)
        bool again = false;      // alike with the line handed out before it
    };
    // Back to the first stretch, for another pass.
    void rewind();
    // True when a stretch begins at `start` (positions asked in text order
    // from the last rewind); its lines then come from next() into `line`.
    bool enter(std::size_t start, Line& line);
    // The next line of the stretch entered, into the `line` that had the
    // one before; false after its last one, and then `resume` is where the
    // layout goes on.
    bool next(Line& line, std::size_t& resume)
    {
        if (left_ > 0) {
            --left_;
            const std::size_t span = line.end - line.start;
            line.start = line.end;
            line.end += span;
            line.again = true;
            return true;
        }
        return nextKept(line, resume);
    }
    // The bytes of dictionary line `word`.
    std::string_view word(int word) const
    {
        return std::string_view(words_.data() + wordAt_[word].offset, wordAt_[word].length);
    }
    std::size_t words() const { return wordCount_; }

    std::size_t stretches() const { return stretches_.size(); }
    std::size_t bytes() const { return bytes_.size(); }

private:
    struct Stretch {
        std::size_t start;
        std::size_t end;
        std::size_t begin;  // its first byte in bytes_
        std::size_t size;   // its bytes in bytes_
    };
    struct Word {
        std::uint16_t offset;
        std::uint8_t length;
        std::size_t span;
    };
    static constexpr unsigned char kRepeat = 0;  // then the count of lines more
    static constexpr unsigned char kEscape = 255;
    static constexpr std::size_t kTableSize = 512;

    bool nextKept(Line& line, std::size_t& resume);
    void putNumber(std::size_t value);
    std::size_t getNumber();
    // The dictionary number of the line, added when there is room; kNoWord
    // when it is none.
    int wordOf(const char* bytes, std::size_t length, std::size_t span);
    // Writes the lines alike with the last one kept.
    void flushRepeats();
    void openStretch(std::size_t start);
    void closeStretch();

    std::vector<Stretch> stretches_;  // in text order
    std::string bytes_;
    std::size_t limit_ = 0;
    std::array<char, kMaxWords * kMaxWord> words_{};
    std::array<Word, kMaxWords> wordAt_{};
    std::size_t wordCount_ = 0;
    std::size_t wordBytes_ = 0;
    std::array<std::uint8_t, kTableSize> table_{};  // word + 1, or 0 for none

    // Recording.
    bool open_ = false;
    bool stopped_ = false;  // the limit was reached
    Stretch current_{0, 0, 0, 0};
    std::size_t gap_ = 0;  // bytes of lines standing in the text since the last composed one
    // The stretch as it stood after its last composed line: a stretch that
    // ends for its gap ends there, so that a run of alike lines in the
    // gap (see XmlReader) is handed out as a run.
    std::size_t composedSize_ = 0;
    std::size_t composedEnd_ = 0;
    // The line kept last, and how many alike lines followed it.
    bool last_ = false;
    int lastWord_ = kNoWord;
    bool lastComposed_ = false;
    std::size_t lastLength_ = 0;
    std::size_t lastSpan_ = 0;
    const char* lastBytes_ = nullptr;  // in bytes_ (composed, by offset) or in the text
    std::size_t lastOffset_ = 0;
    std::size_t lastStart_ = 0;  // where it began in the text
    std::size_t lastAt_ = 0;     // where it begins in bytes_
    std::size_t repeats_ = 0;
    bool handedOver_ = false;  // within a run the caller hands out itself

    // Replay.
    std::size_t stretchCursor_ = 0;
    std::size_t readAt_ = 0;
    std::size_t readEnd_ = 0;
    std::size_t resume_ = 0;
    std::size_t left_ = 0;  // more lines alike with the last one
};
