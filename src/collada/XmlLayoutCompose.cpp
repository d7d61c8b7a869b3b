// Laying out the lines that are not in the layout: finding the ends of tags,
// markup and text, composing each laid-out line, and handing the lines out
// piece by piece.
#include "collada/XmlLayout.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "collada/XmlLayoutInternal.h"

using xmllayout::isBlank;
using xmllayout::isXmlSpace;
using xmllayout::npos;
using xmllayout::tagName;

namespace {

// XML white space becomes a plain space: the line rules separate words at
// spaces only, and a line break would end the laid-out line.
char flattened(char c)
{
    // Each character maps to exactly one, so the flattened copy is as long as its source; emitText
    // relies on that when it advances the text cursor and the output count by the same length.
    return isXmlSpace(c) ? ' ' : c;
}

// Copies n bytes, XML white space as plain spaces, 16 at a time where it
// can.
void copyFlattened(char* out, const char* in, std::size_t n)
{
    // Declared outside the vector loop because the byte loop goes on from where it stops: of 40
    // bytes, two blocks cover 32 and the last 8 go one at a time. Without SSE2 the byte loop does
    // all of them.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nl = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i blank =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, tab), _mm_cmpeq_epi8(c, cr)), _mm_cmpeq_epi8(c, nl));
        // A branch-free choice per byte: where the mask is set the space is taken, elsewhere the
        // character is kept.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_andnot_si128(blank, c), _mm_and_si128(blank, space)));
    }
#endif
    for (; i < n; ++i) out[i] = flattened(in[i]);
}

}  // namespace

// An npos here means only that this quick look did not settle the line; nextLine then leaves the
// decision to composeLine.
std::size_t XmlLayout::textLineEnd(std::size_t start) const
{
    const char* d = text_.data();
    const std::size_t n = text_.size();
    const std::size_t limit = std::min(n, start + kShortLine);
    std::size_t i = start;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i nl = _mm_set1_epi8('\n');
    for (; i + 16 <= limit; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const unsigned hit =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, lt), _mm_cmpeq_epi8(c, nl))));
        // Bit k of the mask stands for byte k, so the lowest set bit is the first hit. With a line
        // break at byte 3 and '<' at byte 7 the mask is 0x88, the count of trailing zeros is 3,
        // and the line ends before the tag.
        if (hit) {
            i += static_cast<std::size_t>(__builtin_ctz(hit));
            return d[i] == '\n' ? i + 1 : npos;
        }
    }
#endif
    for (; i < limit; ++i) {
        if (d[i] == '\n') return i + 1;
        if (d[i] == '<') return npos;
    }
    // Neither a break nor a '<' was seen. If the scan reached the end of the text, that is the end
    // of a last line without a break; otherwise the line is too long for this shortcut.
    return limit == n ? n : npos;
}

bool XmlLayout::startsWith(std::size_t at, const char* prefix, std::size_t size) const
{
    // `at` must not lie beyond the end of the text, or the unsigned subtraction wraps. A prefix
    // cut off by the end of the text does not match.
    return text_.size() - at >= size && std::memcmp(text_.data() + at, prefix, size) == 0;
}

std::size_t XmlLayout::tagEnd(std::size_t from) const
{
    const std::size_t n = text_.size();
    char quote = 0;
    for (std::size_t i = from; i < n; ++i) {
        const char c = text_[i];
        // Tested before the quotes, so a missing closing quote cannot swallow the tags that
        // follow: in <a b="x> <c> the '>' counts as quoted and the scan stops at the '<' of <c>.
        // Callers tell the cases apart by looking for a '>' at the returned position.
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
    // The search starts behind the opening marker, so the dashes of <!--> cannot serve as the end
    // of the same comment. Markup that never closes takes the rest of the text.
    auto after = [&](const char* end, std::size_t from) {
        const std::size_t found = text_.find(end, from);
        return found == npos ? n : found + std::strlen(end);
    };
    if (startsWith(at, "<!--", 4)) return after("-->", at + 4);
    if (startsWith(at, "<![CDATA[", 9)) return after("]]>", at + 9);
    if (startsWith(at, "<?", 2)) return after("?>", at + 2);
    // A document type, with its internal subset in brackets.
    int depth = 0;
    // A '>' inside the brackets closes a declaration of the subset, not the document type:
    // <!DOCTYPE a [<!ELEMENT a ANY>]> ends at its last '>'.
    for (std::size_t i = at + 2; i < n; ++i) {
        const char c = text_[i];
        if (c == '[') ++depth;
        else if (c == ']' && depth > 0) --depth;
        else if (c == '>' && depth == 0) return i + 1;
    }
    return n;
}

// The result is a single range from the first to the last significant character, across comments
// and CDATA markers in between. For " a<!--x-->b </p>" it runs from 'a' to just after 'b', the
// comment included; emitText drops that when it copies.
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
        // The start is set once, while the end below moves with each later run that holds more
        // than white space. The CDATA flag is kept because the start lies behind the marker, where
        // emitText could no longer see it.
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
            // A closed section leaves its "]]>" out of the body; an unclosed one reaches to the
            // end of the text and is all body.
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

// Records only ranges of the text in line_ and copies nothing. pos_ moves past all that the line
// takes before returning, so the next call starts with what follows.
bool XmlLayout::composeLine()
{
    const char* d = text_.data();
    const std::size_t n = text_.size();
    while (pos_ < n) {
        // Only a line start can begin a line handed out untouched; what remains of a line already
        // split is always composed.
        if (pos_ == 0 || d[pos_ - 1] == '\n') {
            std::size_t end;
            if (enabled_) {
                end = cachedLineEnd(pos_);
            } else {
                // With the layout off an end is always found, so from a line start nothing below
                // is reached.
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
        // This break belonged to a line already laid out, so it gives no empty line. The next
        // round stands at a line start and may hand that line out untouched again.
        if (d[pos_] == '\n') {
            ++pos_;
            continue;
        }

        line_ = Line();
        if (d[pos_] != '<' || startsWith(pos_, "<![CDATA[", 9)) {
            // Text beside elements: a text-only line of its own.
            const Content content = scanContent(pos_);
            pos_ = content.at;
            // White space, comments or an empty CDATA section alone give no line; pos_ has already
            // moved on, so the loop advances.
            if (content.firstSignificant == npos) continue;
            line_.textBegin = content.firstSignificant;
            line_.textEnd = content.lastSignificantEnd;
            line_.textStartsInCdata = content.firstInCdata;
            return true;
        }
        // Reached when something else shares the declaration's line, as in <?xml
        // version="1.0"?><a>. Were it dropped like other instructions, <a> would become the first
        // line and go uninterpreted. tagBegin stays 0, which is where the declaration starts.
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
        // tagEnd also stops at a '<' or the end of the text. For <b x="1"<c> the tag then ends
        // before <c>, and closeTag makes emitComposed add the missing '>'.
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
        // Returning with the start tag alone leaves pos_ right behind it, so its text is scanned
        // again and becomes its own line: <a>hi<b/></a> gives <a>, hi, <b/> and </a> on four
        // lines.
        if (content.stop != Content::EndTag || content.firstSignificant == npos) return true;
        const std::size_t endClose = tagEnd(content.at + 2);
        if (endClose >= n || d[endClose] != '>') return true;
        std::size_t nameEnd = endClose;
        while (nameEnd > content.at + 2 && isXmlSpace(d[nameEnd - 1])) --nameEnd;
        // Blanks before the '>' were left out of the name, so </p > still ends <p>. With another
        // name the end tag is not joined and is laid out by itself later.
        if (std::string_view(d + content.at + 2, nameEnd - content.at - 2) !=
            tagName(text_, line_.tagBegin + 1, close))
            return true;
        line_.textBegin = content.firstSignificant;
        line_.textEnd = content.lastSignificantEnd;
        line_.textStartsInCdata = content.firstInCdata;
        line_.endBegin = content.at;
        line_.endEnd = endClose + 1;
        // The whole element is consumed: <p> 1 2 </p> comes out as one line, <p>1 2</p> after its
        // indentation.
        pos_ = line_.endEnd;
        return true;
    }
    return false;
}

// cursor_ and inCdata_ keep the place between calls, so a text cut by a full buffer goes on at the
// same character, inside or outside CDATA.
std::size_t XmlLayout::emitText(char* out, std::size_t capacity)
{
    const char* d = text_.data();
    std::size_t written = 0;
    while (cursor_ < line_.textEnd && written < capacity) {
        // The run up to the next character that may start or end markup is
        // copied whole, then its white space flattened.
        const std::size_t limit = std::min(line_.textEnd, cursor_ + (capacity - written));
        // Inside CDATA a '<' is plain text and only "]]>" matters; outside it, only '<' can begin
        // something to drop. The limit above holds the run to the room left in `out`.
        const char stop = inCdata_ ? ']' : '<';
        const void* hit = std::memchr(d + cursor_, stop, limit - cursor_);
        const std::size_t runEnd = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - d) : limit;
        if (runEnd > cursor_) {
            const std::size_t length = runEnd - cursor_;
            copyFlattened(out + written, d + cursor_, length);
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
            // Comments and instructions within the text vanish without a space in their place:
            // a<!--x-->b becomes ab.
            if (startsWith(cursor_, "<!", 2) || startsWith(cursor_, "<?", 2)) {
                cursor_ = skipMarkup(cursor_);
                continue;
            }
        }
        // A ']' that does not begin "]]>" is copied here, as in a]b; without this step the cursor
        // would stay on it.
        out[written++] = d[cursor_++];  // the stop character, plain here
    }
    return written;
}

// Runs through the parts of the line in order, with phase_ and cursor_ kept so that a full buffer
// can interrupt anywhere. With a capacity of 4, " <p>1 2</p>" and its break come as " <p>", "1 2<"
// and "/p>" with the break.
std::size_t XmlLayout::emitComposed(char* out, std::size_t capacity)
{
    const char* d = text_.data();
    std::size_t written = 0;
    while (written < capacity && phase_ < 6) {
        switch (phase_) {
        case 0:  // indentation of a tag line
            // A text-only line has an empty tag range and gets no blank. Tag lines need it, since
            // layoutLineEnd accepts an unindented tag only at the very start of the text.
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
            // Also true at once for a line without text, whose range is empty; the end tag phase
            // passes the same way.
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
            // The break is written even where the source had none, and only then is the line done;
            // if the buffer was full before it, it comes in the next piece.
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
    // A null view means the piece is already in `out`. A view is given only for a line that fits
    // in `capacity`, so the copy does too.
    if (line.data()) std::memcpy(out, line.data(), line.size());
    return true;
}

bool XmlLayout::nextLine(char* out, std::size_t capacity, std::size_t& length, std::string_view& line,
                         std::size_t& offset)
{
    length = 0;
    line = std::string_view();
    if (capacity == 0) return false;
    // This path leaves line_, phase_ and cursor_ alone and lineDone_ true, so it may run only
    // between lines, never while pieces of a longer one are pending.
    if (lineDone_ && pos_ < text_.size() && (pos_ == 0 || text_[pos_ - 1] == '\n')) {
        // A short line without a tag is in the layout whatever follows: no
        // decision to make, nothing to compose.
        const std::size_t end = textLineEnd(pos_);
        if (end != npos && end - pos_ <= capacity) {
            line = text_.substr(pos_, end - pos_);
            offset = pos_;
            length = line.size();
            pos_ = end;
            return true;
        }
    }
    if (lineDone_) {
        if (!composeLine()) return false;
        // Counted when the line is made, so a line served in several pieces counts once.
        if (!line_.raw) ++linesComposed_;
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
        // An untouched line too long for the buffer is copied as it is, white space included: 100
        // bytes with a capacity of 64 give pieces of 64 and 36.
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
