/*
 * Checks in one forward pass whether a text is complete, well-nested XML with the expected root
 * element, and answers with a single problem, its place and a reason. run() first rules out empty,
 * binary and non-XML input, then jumps from '<' to '<' and gives each to skipMarkup, endTag or
 * startTag. Those three work against open_, the stack of unfinished elements, and either set the
 * offset to go on from or fill in the problem that ends the scan. The syntax of attributes,
 * entities and the text inside the root are not examined.
 */
#include "collada/XmlCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Binary data shows in its first bytes; text has no control bytes there.
constexpr std::size_t kHeadBytes = 4096;
// Names longer than this are cut in a reason.
constexpr std::size_t kShownName = 40;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes from 0x80 up do not count as control bytes, so UTF-8 text is not taken for binary data.
bool isControl(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Any byte from 0x80 up is accepted without decoding, so names in UTF-8 letters pass. The
// parameter is unsigned because a plain char may be negative there, and the last comparison would
// then fail.
bool isNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

// A '<' ends a name too, so an unclosed tag does not swallow the next one into its name, and the
// caller meets that '<' itself.
bool endsName(char c)
{
    return isBlank(c) || c == '/' || c == '>' || c == '<';
}

// A name as a reason shows it: printable ASCII, anything else as '?', cut
// to kShownName characters.
std::string shown(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size() && i < kShownName; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    // A name of 41 bytes shows its first 40 and three dots. Bytes are counted, not characters, so
    // a two-byte UTF-8 letter shows as two question marks.
    if (name.size() > kShownName) out += "...";
    return out;
}

// Holds views of the text and the root name, so both must outlive the scan. open_ keeps offsets
// instead of names: a name is read from the text again when an end tag or a reason needs it.
class Scan {
public:
    Scan(std::string_view text, std::string_view root) : text_(text), root_(root) {}

    XmlProblem run();

private:
    // The tag name that starts at `from`: up to white space, '/', '>' or '<'.
    std::string_view nameAt(std::size_t from) const
    {
        std::size_t end = from;
        while (end < text_.size() && !endsName(text_[end])) ++end;
        return text_.substr(from, end - from);
    }
    std::string_view openName(std::size_t open) const { return nameAt(open + 1); }
    bool startsWith(std::size_t at, std::string_view prefix) const
    {
        // The offset must not exceed the text's length, or the unsigned subtraction wraps.
        return text_.size() - at >= prefix.size() && text_.compare(at, prefix.size(), prefix) == 0;
    }
    // True when the text ends inside `literal` begun at `at`.
    bool endsWithin(std::size_t at, std::string_view literal) const
    {
        // For a text ending in "<!-", rest is 3 and matches the start of the comment opening. A
        // literal that is there in full gives false and is left to startsWith.
        const std::size_t rest = text_.size() - at;
        return rest < literal.size() && text_.compare(at, rest, literal.substr(0, rest)) == 0;
    }
    // Offset after the first `end` from `from`, or npos.
    std::size_t after(std::string_view end, std::size_t from) const
    {
        const std::size_t found = text_.find(end, from);
        return found == std::string_view::npos ? found : found + end.size();
    }
    long lineOf(std::size_t offset) const
    {
        // Counts from the start of the text on each call, which costs little overall because it
        // runs only once a problem has been found.
        return 1 + static_cast<long>(std::count(text_.begin(), text_.begin() + offset, '\n'));
    }
    std::string lineText(std::size_t offset) const { return "line " + std::to_string(lineOf(offset)); }

    // A problem of the kind at the offset, with its line and column.
    XmlProblem located(XmlProblem::Kind kind, std::size_t offset) const;
    // The same, its reason "WHAT (line L, column C): DETAIL".
    XmlProblem problem(XmlProblem::Kind kind, std::size_t offset, const std::string& what,
                       const std::string& detail) const;
    XmlProblem malformed(std::size_t offset, const std::string& detail) const
    {
        return problem(XmlProblem::Kind::Malformed, offset, "not well-formed XML", detail);
    }
    XmlProblem cutShort(const std::string& detail) const
    {
        // The place given is the end of the text; where the unfinished piece began goes into the
        // detail.
        return problem(XmlProblem::Kind::CutShort, text_.size(), "cut short", detail);
    }
    XmlProblem unclosed() const;
    // The '<' at `at` starts markup other than an element (comment, CDATA,
    // processing instruction, declaration): past it into `next`, or the
    // problem it makes.
    bool skipMarkup(std::size_t at, std::size_t& next, XmlProblem& found) const;
    // The end tag or start tag at `at`, matched against the open elements:
    // past it into `next`, or the problem it makes.
    bool endTag(std::size_t at, std::size_t& next, XmlProblem& found);
    bool startTag(std::size_t at, std::size_t& next, XmlProblem& found);

    std::string_view text_;
    std::string_view root_;
    std::vector<std::size_t> open_;  // the '<' of each open element, outermost first
    bool rootSeen_ = false;
    bool rootClosed_ = false;
};

XmlProblem Scan::located(XmlProblem::Kind kind, std::size_t offset) const
{
    XmlProblem p;
    p.kind = kind;
    p.offset = offset;
    p.line = lineOf(offset);
    // Searching from offset - 1 leaves out a line break at the offset itself, which belongs to the
    // line it ends. Offset 0 has nothing before it to search.
    const std::size_t lastBreak = offset == 0 ? std::string_view::npos : text_.rfind('\n', offset - 1);
    const std::size_t from = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    long column = 1;
    // UTF-8 continuation bytes are not counted, so the column is in characters: after one two-byte
    // letter at the start of a line the column is 2, not 3.
    for (std::size_t i = from; i < offset; ++i)
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    p.column = column;
    return p;
}

XmlProblem Scan::problem(XmlProblem::Kind kind, std::size_t offset, const std::string& what,
                         const std::string& detail) const
{
    XmlProblem p = located(kind, offset);
    p.reason = what + " (line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + "): " + detail;
    return p;
}

XmlProblem Scan::unclosed() const
{
    // Needs at least one open element. With three open, the innermost is named with its line and
    // the other 2 are only counted.
    const std::size_t innermost = open_.back();
    const std::string name = "<" + shown(openName(innermost)) + "> (" + lineText(innermost) + ")";
    if (open_.size() == 1) return cutShort("the end tag of " + name + " is missing");
    const std::size_t around = open_.size() - 1;
    return cutShort("the end tags of " + name + " and of the " + std::to_string(around) +
                    (around == 1 ? " element" : " elements") + " around it are missing");
}

bool Scan::skipMarkup(std::size_t at, std::size_t& next, XmlProblem& found) const
{
    struct Markup {
        std::string_view begin, end, name;
    };
    static const Markup kinds[] = {
        {"<!--", "-->", "a comment"},
        {"<![CDATA[", "]]>", "a CDATA section"},
        {"<?", "?>", "a processing instruction"},
    };
    for (const Markup& m : kinds) {
        // Asked before startsWith, because a text that stops within an opening would otherwise be
        // read as a declaration. A text ending in "<!" matches the first kind and is reported as a
        // comment.
        if (endsWithin(at, m.begin)) {
            found = cutShort("it ends inside " + std::string(m.name) + " (" + lineText(at) + ")");
            return false;
        }
        if (!startsWith(at, m.begin)) continue;
        if (m.begin == "<![CDATA[" && open_.empty()) {
            found = malformed(at, "a CDATA section outside the root element");
            return false;
        }
        // The search begins behind the opening, so the dashes that open a comment cannot also
        // serve to close it.
        next = after(m.end, at + m.begin.size());
        if (next == std::string_view::npos) {
            found = cutShort("it ends inside " + std::string(m.name) + " (" + lineText(at) + ")");
            return false;
        }
        return true;
    }
    // A declaration such as the document type, its internal subset in
    // brackets.
    int depth = 0;
    // A '>' inside the brackets, such as the end of an ENTITY declaration in a DOCTYPE, is met at
    // depth 1 and passed over; the one after the closing bracket is at depth 0 and ends the
    // declaration.
    for (std::size_t i = at + 2; i < text_.size(); ++i) {
        const char c = text_[i];
        if (c == '[') ++depth;
        else if (c == ']' && depth > 0) --depth;
        else if (c == '>' && depth == 0) {
            next = i + 1;
            return true;
        }
    }
    found = cutShort("it ends inside a declaration (" + lineText(at) + ")");
    return false;
}

bool Scan::endTag(std::size_t at, std::size_t& next, XmlProblem& found)
{
    const std::string_view name = nameAt(at + 2);
    std::size_t i = at + 2 + name.size();
    // A text that stops right after '</' has an empty name as well, but it is let through here to
    // be reported as cut short below.
    if (name.empty() && i < text_.size()) {
        found = malformed(at, "'</' is not followed by a tag name");
        return false;
    }
    while (i < text_.size() && isBlank(text_[i])) ++i;
    if (i == text_.size()) {
        found = cutShort("it ends inside the end tag </" + shown(name) + " (" + lineText(at) + ")");
        return false;
    }
    // White space between the name and '>' has been skipped and is allowed; anything else there is
    // not.
    if (text_[i] != '>') {
        found = malformed(i, text_[i] == '<' ? "the end tag </" + shown(name) + " is not closed before the next '<'"
                                             : "the end tag </" + shown(name) + "> holds more than its name");
        return false;
    }
    if (open_.empty()) {
        found = malformed(at, rootClosed_ ? "the end tag </" + shown(name) + "> comes after the root element ended"
                                          : "the end tag </" + shown(name) + "> ends no element");
        return false;
    }
    // Elements must end innermost first: with a open and b open inside it, an end tag for a fails
    // because b is on top of the stack.
    const std::string_view expected = openName(open_.back());
    if (name != expected) {
        found = malformed(at, "the end tag </" + shown(name) + "> where <" + shown(expected) + "> (" +
                                  lineText(open_.back()) + ") should end");
        return false;
    }
    open_.pop_back();
    // Once this is set, a further start tag, end tag or text is a problem.
    if (open_.empty()) rootClosed_ = true;
    next = i + 1;
    return true;
}

bool Scan::startTag(std::size_t at, std::size_t& next, XmlProblem& found)
{
    // A '<' as the very last byte is handled first, since the next check reads the byte after it.
    if (at + 1 == text_.size()) {
        found = cutShort("it ends inside a tag (" + lineText(at) + ")");
        return false;
    }
    if (!isNameStart(static_cast<unsigned char>(text_[at + 1]))) {
        found = malformed(at, "'<' is not followed by a tag name");
        return false;
    }
    const std::string_view name = openName(at);
    // The tag's '>', quoted values respected; no '<' may stand inside it.
    char quote = 0;
    std::size_t i = at + 1 + name.size();
    for (; i < text_.size(); ++i) {
        const char c = text_[i];
        // Tested ahead of the quotes, so a '<' within an attribute value is refused too, while a
        // '>' within one does not end the tag.
        if (c == '<') {
            found = malformed(i, "the tag <" + shown(name) + " (" + lineText(at) + ") is not closed before the next '<'");
            return false;
        }
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (i == text_.size()) {
        found = cutShort("it ends inside the tag <" + shown(name) + " (" + lineText(at) + ")");
        return false;
    }
    if (open_.empty()) {
        if (rootClosed_) {
            found = malformed(at, "a second root element <" + shown(name) + "> after the first ended");
            return false;
        }
        // A namespace prefix is dropped before comparing, so c:COLLADA counts as COLLADA. The
        // comparison is case-sensitive.
        const std::size_t colon = name.rfind(':');
        const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        if (local != root_) {
            found = problem(XmlProblem::Kind::WrongRoot, at, "not a " + std::string(root_) + " document",
                            "its root element is <" + shown(name) + ">, not <" + std::string(root_) + ">");
            return false;
        }
        rootSeen_ = true;
    }
    // i stands at the '>' and the name has at least one byte, so i - 1 is still inside the tag. A
    // quoted value ending in a slash does not count, as its closing quote comes last.
    if (text_[i - 1] == '/') {
        if (open_.empty()) rootClosed_ = true;  // <COLLADA/>
    } else {
        open_.push_back(at);
    }
    next = i + 1;
    return true;
}

XmlProblem Scan::run()
{
    const std::size_t n = text_.size();
    if (n == 0) {
        XmlProblem p;
        p.kind = XmlProblem::Kind::Empty;
        p.reason = "the file is empty";
        return p;
    }
    // Runs ahead of the tag scan, so binary input is named as such and not as broken markup.
    const std::size_t head = std::min(n, kHeadBytes);
    for (std::size_t i = 0; i < head; ++i) {
        const unsigned char c = static_cast<unsigned char>(text_[i]);
        if (isControl(c)) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", c);
            // Binary data has no lines: the byte's number says where.
            XmlProblem p = located(XmlProblem::Kind::NotText, i);
            // The reason counts bytes from 1 while the offset counts from 0: a control byte at
            // offset 0 is called byte 1.
            p.reason = "not a text file (byte " + std::to_string(i + 1) + "): it holds the control byte " + byte;
            return p;
        }
    }
    std::size_t first = 0;
    while (first < n && isBlank(text_[first])) ++first;
    if (first == n) {
        XmlProblem p;
        p.kind = XmlProblem::Kind::Empty;
        p.reason = "the file holds nothing but white space";
        return p;
    }
    if (text_[first] != '<')
        return problem(XmlProblem::Kind::NotXml, first, "not an XML document", "it begins with text, not with a tag");

    const char* d = text_.data();
    std::size_t i = first;
    XmlProblem found;
    while (true) {
        // i can equal n after a final tag; the search then covers no bytes, at becomes n and the
        // loop ends.
        const void* lt = std::memchr(d + i, '<', n - i);
        const std::size_t at = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - d) : n;
        if (open_.empty()) {
            // Outside the root only white space.
            for (std::size_t j = i; j < at; ++j) {
                if (isBlank(d[j])) continue;
                return malformed(j, rootClosed_ ? "text after the end of the root element"
                                                : "text before the root element");
            }
        }
        if (at == n) break;
        std::size_t next = at;
        bool fine;
        // The byte after '<' is read only if there is one. A final '<' falls through to startTag,
        // which reports it as cut short.
        if (at + 1 < n && (d[at + 1] == '!' || d[at + 1] == '?')) fine = skipMarkup(at, next, found);
        else if (at + 1 < n && d[at + 1] == '/') fine = endTag(at, next, found);
        else fine = startTag(at, next, found);
        if (!fine) return found;
        // Each of the three sets next past the markup it accepted, so the scan moves forward on
        // every round.
        i = next;
    }
    if (!open_.empty()) return unclosed();
    // Reached with no element met when the text holds nothing but comments, processing
    // instructions or declarations.
    if (!rootSeen_) {
        XmlProblem p;
        p.kind = XmlProblem::Kind::WrongRoot;
        p.offset = n;
        p.reason = "not a " + std::string(root_) + " document: it holds no element";
        return p;
    }
    return XmlProblem{};
}

}  // namespace

// The Scan lives only for this call, so nothing carries over from one document to the next.
XmlProblem checkXmlDocument(std::string_view text, std::string_view root)
{
    return Scan(text, root).run();
}
