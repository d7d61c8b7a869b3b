// The text of an OBJ or MTL file, with the read cursor the readers' passes
// share. A regular file is mapped read-only rather than copied, and the pages
// a pass has gone past are handed back, so a large file costs neither a copy
// nor its whole size in resident memory. Every read stops at the end of the
// text, so no input can make a reader step outside it.
//
// Token rules of the formats: tokens are whitespace-separated words;
// a word longer than 127 characters is cut to its first 127 (the rest of the
// word is dropped). A line remainder is the text up to the line end ('\n' or
// '\r'), cut to 127 characters; the rest of that line is dropped. Numbers
// are parsed without regard to the process locale.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/MappedFile.h"
#include "platform/Platform.h"

class ObjSource {
public:
    static constexpr std::size_t kMaxText = 127;

    ObjSource() = default;
    explicit ObjSource(std::string text) : owned_(std::move(text)), text_(owned_) {}
    // A cursor over a text the caller keeps alive, from `from` on: one of
    // several reading parts of one file at once.
    ObjSource(std::string_view text, std::size_t from) : text_(text), pos_(std::min(from, text.size())) {}
    ~ObjSource();
    ObjSource(const ObjSource&) = delete;
    ObjSource& operator=(const ObjSource&) = delete;

    // Maps (or, where it cannot be mapped, reads) the whole file; false (and
    // an empty text) when it is no regular file or cannot be opened or read.
    bool loadFile(const std::string& path);
    // True when the mapped file shrank while it was read: the text read
    // from the cut on was zero bytes, not the file's.
    bool changed() const { return mapping_.changed(); }
    std::string_view text() const { return text_; }
    // Why a pass refused the text, in a user's words ("face 3 on line 7
    // names vertex 9 of 4"); empty until one does. The passes that refuse
    // set it and return 0; the reader hands it on with the failure.
    void refuse(std::string reason) { refusal_ = std::move(reason); }
    const std::string& refusal() const { return refusal_; }

    void rewind()
    {
        pos_ = 0;
        released_ = 0;
        progress_.nextPass();
    }
    // From now on the reading is reported as progress, as `passes` passes
    // over the whole text.
    void reportProgress(unsigned passes) { progress_.start(text_.size(), passes); }
    // The pass has read up to `position` of the text, for a pass read in
    // parts by other cursors (only ever on the thread that reads this one).
    void reportRead(std::size_t position) { progress_.update(std::min(position, text_.size())); }
    // Hands back the mapped pages wholly inside [from, to) that a cursor over
    // this text has gone past; safe from several threads at once (it changes
    // nothing of this cursor).
    void releaseRead(std::size_t from, std::size_t to);
    // One part of the text as the counting pass read it on a thread of its
    // own: where it starts (a line start; it ends where the next one starts,
    // the last at the end) and the entries it counted, so that the data pass
    // can read the same parts straight into the places the counts give.
    struct CountedPart {
        std::size_t from = 0;
        std::uint64_t vertices = 0, normals = 0, texCoords = 0, triangles = 0;
    };
    // The counting pass's parts, in text order; empty when it read in order.
    std::vector<CountedPart>& countedParts() { return countedParts_; }
    bool atEnd() const { return pos_ >= text_.size(); }
    std::size_t position() const { return pos_; }
    // 1-based line number of a position, for messages.
    int lineAt(std::size_t position) const;

    // The next word, cut to 127 characters; false (token empty) at the end.
    bool readToken(std::string_view& token)
    {
        // Every megabyte of a mapped text, the part behind the cursor goes back.
        if (mapping_.mapped() && pos_ - released_ > (std::size_t{1} << 20)) releaseBehind();
        progress_.update(pos_);
        skipSpace();
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        const std::size_t start = pos_;
        std::size_t i = pos_;
        while (i < size && !isSpace(data[i])) ++i;
        pos_ = i;
        token = std::string_view(data + start, std::min(i - start, kMaxText));
        return i > start;
    }
    // The rest of the current line, cut to 127 characters; the line end is
    // consumed.
    std::string_view readRestOfLine();
    // Drops the rest of the current line, whatever its length.
    void skipRestOfLine()
    {
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        std::size_t i = pos_;
        while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
        pos_ = i < size ? i + 1 : i;
    }

    // scanf-like conversions on the text: leading white space (line ends
    // included) is skipped; when no number follows, nothing but that white
    // space is consumed, `value` is left as it was and false is returned.
    bool readInt(int& value);
    bool readFloat(float& value);
    // Consumes `c` when it is the next character (no white space skipped).
    bool matchChar(char c)
    {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // White space as isspace() has it in the "C" locale.
    static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

private:
    void skipSpace()
    {
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        std::size_t i = pos_;
        while (i < size && isSpace(data[i])) ++i;
        pos_ = i;
    }
    void clear();
    // Hands the mapped pages well behind the cursor back to the system;
    // they are read again from the file should a later pass need them.
    void releaseBehind();

    std::string owned_;     // the text when it was given or read
    std::string refusal_;
    std::vector<CountedPart> countedParts_;
    MappedFile mapping_;
    std::size_t released_ = 0;  // mapped bytes before this are handed back
    std::string_view text_;
    std::size_t pos_ = 0;
    platform::PassProgress progress_;
};

// Locale-free conversions of the start of a text, as sscanf's %d and %f do
// (leading white space skipped). They return the number of characters
// consumed, 0 when no number is there (`value` untouched). An int beyond the
// int range is clamped to it.
// (Defined here: the readers call it for every index of every face.)
// The int (optional sign, digits) that starts at `i` of the `size`
// characters at `data`: its end, or `i` when none starts there (`value`
// untouched).
inline std::size_t objParseIntAt(const char* data, std::size_t size, std::size_t i, int& value)
{
    const std::size_t start = i;
    bool negative = false;
    if (i < size && (data[i] == '+' || data[i] == '-')) {
        negative = data[i] == '-';
        ++i;
    }
    const std::size_t digits = i;
    long long magnitude = 0;
    while (i < size && static_cast<unsigned char>(data[i] - '0') <= 9) {
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (data[i] - '0');
        ++i;
    }
    if (i == digits) return start;
    const long long signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int>(std::clamp<long long>(signedValue, INT_MIN, INT_MAX));
    return i;
}

inline std::size_t objParseInt(std::string_view text, int& value)
{
    std::size_t i = 0;
    const std::size_t size = text.size();
    while (i < size && ObjSource::isSpace(text[i])) ++i;
    const std::size_t end = objParseIntAt(text.data(), size, i, value);
    return end == i ? 0 : end;
}
std::size_t objParseFloat(std::string_view text, float& value);

inline bool ObjSource::readInt(int& value)
{
    skipSpace();
    const std::size_t end = objParseIntAt(text_.data(), text_.size(), pos_, value);
    if (end == pos_) return false;
    pos_ = end;
    return true;
}

inline bool ObjSource::readFloat(float& value)
{
    skipSpace();
    const std::size_t used = objParseFloat(std::string_view(text_.data() + pos_, text_.size() - pos_), value);
    pos_ += used;
    return used != 0;
}
// The first whitespace-separated word of a text (empty when there is none).
std::string_view objFirstWord(std::string_view text);
