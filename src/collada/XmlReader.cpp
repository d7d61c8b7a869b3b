#include "collada/XmlReader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Lines at least this long keep their pieces for later passes.
constexpr std::size_t kKnownLineSize = 1024;

bool isDelimiter(char c)
{
    return c == '<' || c == '>';
}

// The first '<', '>', line break or NUL byte in line[pos, end), or end.
std::size_t specialAt(const char* line, std::size_t pos, std::size_t end)
{
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    for (; pos + 16 <= end; pos += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + pos));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, lt), _mm_cmpeq_epi8(c, gt)),
                                         _mm_or_si128(_mm_cmpeq_epi8(c, nl), _mm_cmpeq_epi8(c, nul)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; pos < end; ++pos) {
        const char c = line[pos];
        if (c == '<' || c == '>' || c == '\n' || c == '\0') return pos;
    }
    return end;
}

// True when line[0, n) holds no '<', '>' or NUL byte and does not end in
// CR LF: a text-only line whose one piece is the whole line.
bool plainText(const char* line, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i nul = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, lt), _mm_cmpeq_epi8(c, gt)), _mm_cmpeq_epi8(c, nul));
        if (_mm_movemask_epi8(hit)) return false;
    }
#endif
    for (; i < n; ++i)
        if (line[i] == '<' || line[i] == '>' || line[i] == '\0') return false;
    return !(n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n');
}

// Most lines are a few bytes: loops compare and copy them sooner than calls.
bool sameBytes(const char* a, const char* b, std::size_t n)
{
    if (n > 16) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

void copyBytes(char* out, const char* in, std::size_t n)
{
    if (n > 16) {
        std::memcpy(out, in, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
}

}  // namespace

// The buffer is left uninitialised: every byte is written before it is read,
// and pages never written cost nothing.
XmlReader::XmlReader() : line_(new char[kLineBuffer]) {}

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
    recording_ = open_;
    journal_.clear(layout_.text().size());
    words_.clear();
    return open_;
}

void XmlReader::rewind()
{
    layout_.rewind();
    held_ = false;
    knownCursor_ = 0;
    runLeft_ = 0;
    runCursor_ = 0;
    replaying_ = false;
    journal_.rewind();
    if (recording_ && lineCounter_ >= 0) {
        // The first pass is over: its runs and its journal stand for every
        // later one.
        endRun();
        journal_.finish();
        recording_ = false;
    }
    progress_.nextPass();
}

void XmlReader::close()
{
    // The pending text views the document's text, which goes now.
    materializeText();
    layout_.clear();
    std::vector<KnownPieces>().swap(knownPieces_);
    knownCursor_ = 0;
    forgetRuns();
    held_ = false;
    std::string().swap(gathered_);
    open_ = false;
}

void XmlReader::setLayoutPass(bool enabled)
{
    // Lines laid out otherwise are not the lines the runs hold.
    if (enabled != layout_.enabled()) forgetRuns();
    layout_.setEnabled(enabled);
}

void XmlReader::forgetRuns()
{
    std::vector<LineRun>().swap(runs_);
    recording_ = false;
    candidate_ = {0, 0, 0};
    runCursor_ = 0;
    runLeft_ = 0;
    journal_.clear();
    replaying_ = false;
    if (current_ != &element_) {
        // The current element stays as it was; its texts are in the line
        // buffer or the journal's dictionary, whose memory stays until the
        // next open.
        element_ = *current_;
        current_ = &element_;
    }
    words_.clear();
}

void XmlReader::endRun()
{
    if (candidate_.count >= kMinRun) runs_.push_back(candidate_);
    candidate_.count = 0;
}

std::size_t XmlReader::noteLine(std::size_t start, bool atStart, const char* bytes, std::size_t length)
{
    const std::size_t end = layout_.position();
    // Only lines handed out whole, from a line start to a line start, can
    // be skipped over; the first line read is "nil", unlike its like.
    const bool fits = atStart && layout_.atLineStart() && lineCounter_ > 0 && end - start <= kRunLine &&
                      length <= kRunLine;
    if (fits && candidate_.count > 0 && start == candidate_.start + candidate_.count * candidate_.length &&
        end - start == candidate_.length && length == candidateSize_ && sameBytes(bytes, candidateBytes_, length)) {
        ++candidate_.count;
        return candidate_.start;
    }
    endRun();
    if (!fits) return LineJournal::kNoRun;
    candidate_ = {start, end - start, 1};
    copyBytes(candidateBytes_, bytes, length);
    candidateSize_ = length;
    return LineJournal::kNoRun;
}

void XmlReader::materializeText() const
{
    if (!textPending_) return;
    char* slot = line_.get() + textSlot_;
    std::memcpy(slot, pendingText_.data(), pendingText_.size());
    slot[pendingText_.size()] = '\0';
    current_->setText(slot);
    textPending_ = false;
}

char* XmlReader::text()
{
    materializeText();
    textTouched_ = true;
    char* text = current_->text();
    if (text) return text;
    emptyText_[0] = '\0';
    return emptyText_;
}

std::string_view XmlReader::textView() const
{
    if (textPending_) return pendingText_;
    const char* text = current_->text();
    return text ? std::string_view(text) : std::string_view();
}

bool XmlReader::findPieces(const char* line, std::size_t length, LinePieces& pieces)
{
    pieces = LinePieces();
    std::size_t pos = 0;
    for (int r = 0; r < 3; ++r) {
        Run& run = pieces.runs[r];
        while (pos < length && isDelimiter(line[pos])) ++pos;
        if (pos == length) break;
        run.begin = pos;
        run.found = true;
        for (pos = specialAt(line, pos, length); pos < length && !isDelimiter(line[pos]);
             pos = specialAt(line, pos + 1, length)) {
            if (line[pos] == '\0') return false;
            if (r == 2) pieces.thirdHasBreak = true;
        }
        run.size = pos - run.begin;
    }
    return pos >= length || !std::memchr(line + pos, '\0', length - pos);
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
    const bool plain = !(n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') && findPieces(line.data(), n, pieces);
    if (known && (knownPieces_.empty() || knownPieces_.back().offset < offset)) {
        knownPieces_.push_back({offset, n, plain, pieces});
        knownCursor_ = knownPieces_.size() - 1;
    }
    return plain;
}

bool XmlReader::nextElement()
{
    if (!open_) return false;
    if (held_) {
        held_ = false;
        return true;
    }
    if (runLeft_ > 0) {
        if (!textTouched_) {
            // The same element again. Its first byte is read, so that a file
            // cut short here is still noticed (see changed()).
            static_cast<void>(*static_cast<const volatile char*>(layout_.text().data() + runNext_));
            runNext_ += runLength_;
            if (--runLeft_ == 0) layout_.skipTo(runNext_);
            ++lineCounter_;
            ++linesReplayed_;
            progress_.update(runNext_);
            return true;
        }
        layout_.skipTo(runNext_);  // read the rest of the run afresh
        runLeft_ = 0;
    }
    if (replaying_ && replayLine()) return true;
    const std::size_t start = layout_.position();
    if (!recording_ && layout_.lineDone() && journal_.enter(start, replayed_)) {
        replaying_ = true;
        if (replayLine()) return true;
    }
    textTouched_ = false;
    const bool atStart = layout_.atLineStart();
    bool runStarts = false;
    if (!recording_ && atStart && !runs_.empty()) {
        while (runCursor_ < runs_.size() && runs_[runCursor_].start < start) ++runCursor_;
        runStarts = runCursor_ < runs_.size() && runs_[runCursor_].start == start;
    }
    if (!readLine(start, atStart)) return false;
    if (runStarts) {
        runLeft_ = runs_[runCursor_].count - 1;
        runLength_ = runs_[runCursor_].length;
        runNext_ = start + runLength_;
    }
    return true;
}

std::string_view XmlReader::arrayText()
{
    const std::string_view own = textView();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (!std::all_of(own.begin(), own.end(), blank) || !isOpen() || isSelfClosing() || tagName() == "value")
        return own;
    gathered_.clear();
    while (nextElement()) {
        if (tagName() != "value") {
            held_ = true;
            break;
        }
        // Each line keeps its line break; a line longer than the line
        // buffer comes in pieces without one, and a number cut between two
        // pieces is read whole.
        gathered_ += textView();
    }
    for (char& c : gathered_)
        if (blank(c)) c = ' ';
    return gathered_;
}

void XmlReader::makeWord(std::string_view bytes, Word& word) const
{
    // As interpretLine reads such a line in place (it holds no NUL byte and
    // does not end in CR LF), but into an element of its own whose texts
    // stay in the dictionary.
    word.hasText = false;
    if (plainText(bytes.data(), bytes.size())) {
        word.element.makeValue(nullptr);
        word.text = bytes;
        word.hasText = true;
        return;
    }
    LinePieces pieces;
    findPieces(bytes.data(), bytes.size(), pieces);
    const Run& p1 = pieces.runs[0];
    const Run& p2 = pieces.runs[1];
    const Run& p3 = pieces.runs[2];
    if (!p2.found) {
        word.element.makeValue(nullptr);
        word.hasText = p1.found;
        if (p1.found) word.text = bytes.substr(p1.begin, p1.size);
        return;
    }
    word.element.parse(bytes.substr(p2.begin, p2.size), nullptr);
    if (p3.found && bytes[p3.begin] != '/' && !pieces.thirdHasBreak) {
        word.text = bytes.substr(p3.begin, p3.size);
        word.hasText = true;
    }
}

bool XmlReader::replayLine()
{
    LineJournal::Line& line = replayed_;
    std::size_t resume = 0;
    if (!journal_.next(line, resume)) {
        replaying_ = false;
        layout_.skipTo(resume);
        return false;
    }
    ++lineCounter_;
    ++linesReplayed_;
    progress_.update(line.end);
    // The line's first byte is read, so that a file cut short here is still
    // noticed (see changed()).
    static_cast<void>(*static_cast<const volatile char*>(layout_.text().data() + line.start));
    if (line.again && !textTouched_) return true;  // the same element again
    textTouched_ = false;
    if (line.word != LineJournal::kNoWord) {
        const std::size_t w = static_cast<std::size_t>(line.word);
        if (w >= words_.size()) words_.resize(w + 1);
        if (!words_[w]) {
            words_[w] = std::make_unique<Word>();
            makeWord(line.bytes, *words_[w]);
        }
        Word& word = *words_[w];
        current_ = &word.element;
        word.element.setText(nullptr);
        textSlot_ = 0;
        pendingText_ = word.text;
        textPending_ = word.hasText;
        return true;
    }
    if (line.bytes.data()) interpretLine(line.bytes, line.start, line.bytes.size());
    else interpretLine(layout_.text().substr(line.end - line.length, line.length), line.start, line.length);
    return true;
}

bool XmlReader::readLine(std::size_t start, bool atStart)
{
    char* buffer = line_.get();
    std::size_t length = 0;
    std::string_view source;
    std::size_t offset = 0;
    const bool fromDone = layout_.lineDone() && lineCounter_ >= 0;
    if (!layout_.nextLine(buffer, kLineBuffer - 1, length, source, offset)) return false;
    progress_.update(layout_.position());
    ++lineCounter_;
    if (recording_) {
        const char* bytes = source.data() ? source.data() : buffer;
        const std::size_t runStart = noteLine(start, atStart, bytes, length);
        journal_.note(start, layout_.position(), fromDone && layout_.lineDone(), !source.data(), bytes, length,
                      runStart);
    }
    interpretLine(source, offset, length);
    return true;
}

void XmlReader::interpretLine(std::string_view source, std::size_t offset, std::size_t length)
{
    textPending_ = false;
    current_ = &element_;
    char* buffer = line_.get();
    if (source.data() && source.size() < kKnownLineSize && plainText(source.data(), source.size())) {
        // The most common line of all, and of hostile files the most
        // numerous: text alone, read in place.
        textSlot_ = 0;
        pendingText_ = source;
        element_.makeValue(nullptr);
        textPending_ = true;
        return;
    }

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
            element_.makeValue(nullptr);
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
        return;
    }

    char* line = buffer;
    if (source.data()) std::memcpy(line, source.data(), length);
    line[length] = '\0';
    // A NUL byte ends the line's text, as for a line read with fgets. Most
    // lines that come here are short: a byte loop finds their end sooner.
    if (length < 64) {
        std::size_t end = 0;
        while (end < length && line[end] != '\0') ++end;
        length = end;
    } else {
        length = std::strlen(line);
    }
    // Text mode as on the documents' home platform: CR LF ends a line as LF.
    if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
        line[length - 2] = '\n';
        line[--length] = '\0';
    }

    findPieces(line, length, pieces);  // true: strlen ended the line at its first NUL
    // Each piece ends at a delimiter or at the end of the line: terminating
    // them in place makes them texts of their own.
    for (const Run& run : pieces.runs) {
        if (run.found) line[run.begin + run.size] = '\0';
    }
    const Run& p1 = pieces.runs[0];
    const Run& p2 = pieces.runs[1];
    const Run& p3 = pieces.runs[2];

    if (!p2.found) {
        element_.makeValue(p1.found ? line + p1.begin : nullptr);
    } else if (lineCounter_ == 0) {
        element_.parse("nil", nullptr);
    } else {
        char* text = nullptr;
        if (p3.found && line[p3.begin] != '/' && !pieces.thirdHasBreak) text = line + p3.begin;
        element_.parse(std::string_view(line + p2.begin, p2.size), text);
    }
}
