/*
 * Turns the lines of a first pass into byte codes, and the codes back into lines for later passes.
 * Recording runs clear(), then note() for the lines, then finish(); note() appends to the open
 * stretch and closeStretch() files it with its range in the text and in bytes_. In replay, after
 * rewind(), enter() finds a stretch by its start and next() decodes it. Single lines have no
 * stored position: each starts where the one before ended.
 */
#include "collada/LineJournal.h"

#include <cstring>

// A stretch's bytes are codes: 1 to kMaxWords a dictionary line (its number
// plus one); kRepeat and a count: that many more lines alike with the one
// before; kEscape and a number (length << 2) | (span differs from length)
// << 1 | composed, then the span (end - start) when it differs, then the
// bytes when composed. Numbers are written 7 bits a byte, low bits first.

namespace {

// Most lines are a few bytes: a loop compares them sooner than a call.
bool sameBytes(const char* a, const char* b, std::size_t n)
{
    if (n > 16) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

void LineJournal::clear(std::size_t textSize)
{
    // Swapping with an empty temporary gives the memory back, which the containers' own clear()
    // need not do.
    std::vector<Stretch>().swap(stretches_);
    std::string().swap(bytes_);
    limit_ = textSize + 65536;
    wordCount_ = 0;
    wordBytes_ = 0;
    table_.fill(0);
    open_ = false;
    stopped_ = false;
    last_ = false;
    repeats_ = 0;
    gap_ = 0;
    rewind();
}

// The high bit of a byte says that more follow: 300 becomes 0xAC, 0x02. Zero still takes one byte.
void LineJournal::putNumber(std::size_t value)
{
    while (value >= 0x80) {
        bytes_ += static_cast<char>(0x80 | (value & 0x7F));
        value >>= 7;
    }
    bytes_ += static_cast<char>(value);
}

std::size_t LineJournal::getNumber()
{
    std::size_t value = 0;
    for (unsigned shift = 0; readAt_ < readEnd_ && shift < 64; shift += 7) {
        const unsigned char byte = static_cast<unsigned char>(bytes_[readAt_++]);
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
    }
    return value;
}

// The span takes part in both hash and comparison, because replay reads it from the dictionary
// entry: equal bytes from different spans need two entries.
int LineJournal::wordOf(const char* bytes, std::size_t length, std::size_t span)
{
    if (length > kMaxWord || (length >= 2 && bytes[length - 2] == '\r' && bytes[length - 1] == '\n'))
        return kNoWord;
    std::uint32_t hash = 2166136261u ^ static_cast<std::uint32_t>(span);
    bool nul = false;
    for (std::size_t i = 0; i < length; ++i) {
        nul |= bytes[i] == '\0';
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
    }
    if (nul) return kNoWord;
    // At most 254 of the 512 slots fill, so probing meets the line or an empty slot. A full
    // dictionary still finds its lines but takes no new ones.
    for (std::size_t probe = 0; probe < kTableSize; ++probe) {
        std::uint8_t& slot = table_[(hash + probe) % kTableSize];
        if (slot == 0) {
            if (wordCount_ == kMaxWords) return kNoWord;
            std::memcpy(words_.data() + wordBytes_, bytes, length);
            wordAt_[wordCount_] = {static_cast<std::uint16_t>(wordBytes_), static_cast<std::uint8_t>(length), span};
            wordBytes_ += length;
            slot = static_cast<std::uint8_t>(++wordCount_);
            return static_cast<int>(wordCount_ - 1);
        }
        const Word& w = wordAt_[slot - 1];
        if (w.length == length && w.span == span && sameBytes(words_.data() + w.offset, bytes, length))
            return slot - 1;
    }
    return kNoWord;
}

void LineJournal::note(std::size_t start, std::size_t end, bool whole, bool composed, const char* bytes,
                       std::size_t length, std::size_t runStart)
{
    if (stopped_) return;
    // Skips the rest of a run handed over; the first line with kNoRun ends that and is handled as
    // usual.
    if (handedOver_) {
        if (runStart != kNoRun) return;
        handedOver_ = false;
    }
    if (!whole || length > kMaxLine) {
        closeStretch();
        return;
    }
    if (!open_) {
        if (!composed) return;
        openStretch(start);
    }
    const std::size_t span = end - start;
    if (!composed) {
        // Pending repeats belong to lines before the gap, so they are written before the rollback
        // point is taken.
        if (gap_ == 0) {
            flushRepeats();
            composedSize_ = bytes_.size();
            composedEnd_ = current_.end;
        }
        gap_ += span;
        // Rolls back to the last composed line: with spans of 100, the third line brings gap_ to
        // 300 and the two before it go too. Without zeroing repeats_, closeStretch() would write a
        // count for dropped lines.
        if (gap_ > kMaxGap) {
            repeats_ = 0;
            bytes_.resize(composedSize_);
            current_.end = composedEnd_;
            closeStretch();
            return;
        }
    } else {
        gap_ = 0;
    }
    // Alike with the line before: the same bytes from the same span.
    if (last_ && length == lastLength_ && span == lastSpan_) {
        const char* before = lastComposed_ ? bytes_.data() + lastOffset_ : lastBytes_;
        if (lastWord_ != kNoWord) before = words_.data() + wordAt_[lastWord_].offset;
        if (runStart != kNoRun || sameBytes(before, bytes, length)) {
            ++repeats_;
            current_.end = end;
            // With spans of 10, a line kept at 100 and a run from 120, this holds at end 280: (280
            // - 120) / 10 = 16. Two lines precede the run, so one repeat is written and the
            // stretch ends at 120.
            if (runStart != kNoRun && runStart >= lastStart_ && (end - runStart) / span >= kHandOver) {
                // The stretch ends where the run begins: the lines of this
                // kind before it stay (the run may begin after the first).
                const std::size_t before = (runStart - lastStart_) / span;
                if (before == 0) {
                    // The kept line is itself the first of the run, so its bytes go as well.
                    bytes_.resize(lastAt_);
                    repeats_ = 0;
                } else {
                    repeats_ = before - 1;
                    flushRepeats();
                }
                current_.end = runStart;
                handedOver_ = true;
                closeStretch();
            }
            return;
        }
    }
    flushRepeats();
    // The 32 bytes leave room for the escape code, its numbers and a later repeat count. Once
    // stopped here, recording starts again only after clear().
    if (bytes_.size() + length + 32 > limit_) {
        stopped_ = true;
        closeStretch();
        return;
    }
    const int word = wordOf(bytes, length, span);
    lastStart_ = start;
    lastAt_ = bytes_.size();
    last_ = true;
    lastWord_ = word;
    lastComposed_ = composed;
    lastLength_ = length;
    lastSpan_ = span;
    lastBytes_ = bytes;
    current_.end = end;
    if (word != kNoWord) {
        bytes_ += static_cast<char>(word + 1);
        return;
    }
    bytes_ += static_cast<char>(kEscape);
    // A composed line of 70 bytes from a span of 72 gives 70 * 4 + 2 + 1 = 283, then 72, then the
    // bytes.
    putNumber(length << 2 | (span != length ? 2 : 0) | (composed ? 1 : 0));
    if (span != length) putNumber(span);
    if (composed) {
        lastOffset_ = bytes_.size();
        bytes_.append(bytes, length);
    }
}

void LineJournal::flushRepeats()
{
    if (repeats_ == 0) return;
    // One or two dictionary bytes are no longer than kRepeat with its count; from three on the
    // count is shorter.
    if (lastWord_ != kNoWord && repeats_ <= 2) {
        bytes_.append(repeats_, static_cast<char>(lastWord_ + 1));
    } else {
        bytes_ += static_cast<char>(kRepeat);
        putNumber(repeats_);
    }
    repeats_ = 0;
}

void LineJournal::openStretch(std::size_t start)
{
    open_ = true;
    gap_ = 0;
    // The first line of a stretch must be written itself: in replay a repeat would have no line
    // before it.
    last_ = false;
    current_ = {start, start, bytes_.size(), 0};
}

void LineJournal::closeStretch()
{
    if (!open_) return;
    flushRepeats();
    open_ = false;
    last_ = false;
    current_.size = bytes_.size() - current_.begin;
    if (current_.size > 0) stretches_.push_back(current_);
}

void LineJournal::finish()
{
    closeStretch();
    stopped_ = true;
}

void LineJournal::rewind()
{
    stretchCursor_ = 0;
    readAt_ = readEnd_ = 0;
    left_ = 0;
}

// The cursor only moves forward, so a stretch already passed is not found until rewind(). Setting
// line.end to `start` gives nextKept() the place where the first line begins.
bool LineJournal::enter(std::size_t start, Line& line)
{
    while (stretchCursor_ < stretches_.size() && stretches_[stretchCursor_].start < start) ++stretchCursor_;
    if (stretchCursor_ == stretches_.size() || stretches_[stretchCursor_].start != start) return false;
    const Stretch& s = stretches_[stretchCursor_++];
    readAt_ = s.begin;
    readEnd_ = s.begin + s.size;
    resume_ = s.end;
    left_ = 0;
    line.start = line.end = start;
    return true;
}

bool LineJournal::nextKept(Line& line, std::size_t& resume)
{
    if (readAt_ >= readEnd_) {
        resume = resume_;
        return false;
    }
    const unsigned char code = static_cast<unsigned char>(bytes_[readAt_++]);
    if (code == kRepeat) {
        // Never first in a stretch: the line before is in `line`.
        left_ = getNumber();
        // flushRepeats() writes no count of zero, so next() takes this line from left_ and does
        // not come back here.
        return next(line, resume);
    }
    line.start = line.end;
    line.again = false;
    if (code != kEscape) {
        const Word& w = wordAt_[code - 1];
        line.word = code - 1;
        line.again = false;
        line.end = line.start + w.span;
        line.length = w.length;
        line.bytes = std::string_view(words_.data() + w.offset, w.length);
        return true;
    }
    const std::size_t head = getNumber();
    const std::size_t length = head >> 2;
    line.word = kNoWord;
    line.length = length;
    line.end = line.start + (head & 2 ? getNumber() : length);
    line.bytes = std::string_view();
    if (head & 1) {
        line.bytes = std::string_view(bytes_.data() + readAt_, length);
        readAt_ += length;
    }
    return true;
}
