#include "collada/XmlElement.h"

namespace {

// Blanks between attributes; the element name still ends at a space only.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next run of characters other than `separator` at or after `pos`;
// `pos` moves past it. Empty when only separators remain.
std::string_view nextRun(std::string_view text, std::size_t& pos, char separator)
{
    while (pos < text.size() && text[pos] == separator) ++pos;
    std::size_t start = pos;
    while (pos < text.size() && text[pos] != separator) ++pos;
    return text.substr(start, pos - start);
}

void skipBlanks(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && isBlank(text[pos])) ++pos;
}

// Moves `pos` past the characters for which `stop` is false and returns them.
template <typename Stop>
std::string_view runUntil(std::string_view text, std::size_t& pos, Stop stop)
{
    const std::size_t start = pos;
    while (pos < text.size() && !stop(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

// The next attribute `name=value` at or after `pos`; `pos` moves past it.
// The name is a run of characters other than blanks and '='; between it and
// the value stands a run of '=' and blanks holding at least one '='. A value
// in double or single quotes is all up to the matching quote (or the end of
// the text when there is none); any other value ends at a blank, '=' or '"'.
// False when only blanks remain. Otherwise the name and value found, either
// empty when the text holds none there (a word without '=', say).
bool nextAttribute(std::string_view text, std::size_t& pos, std::string_view& name, std::string_view& value)
{
    name = {};
    value = {};
    skipBlanks(text, pos);
    if (pos >= text.size()) return false;
    name = runUntil(text, pos, [](char c) { return isBlank(c) || c == '='; });

    std::size_t afterName = pos;
    skipBlanks(text, afterName);
    if (afterName >= text.size() || text[afterName] != '=') return true;
    pos = afterName;
    while (pos < text.size() && (text[pos] == '=' || isBlank(text[pos]))) ++pos;
    if (pos >= text.size()) return true;

    const char quote = text[pos];
    if (quote == '"' || quote == '\'') {
        ++pos;
        value = runUntil(text, pos, [quote](char c) { return c == quote; });
        if (pos < text.size()) ++pos;  // the closing quote
    } else {
        value = runUntil(text, pos, [](char c) { return isBlank(c) || c == '=' || c == '"'; });
    }
    return true;
}

std::string_view cut(std::string_view text)
{
    return text.substr(0, XmlElement::kMaxAttributeText);
}

}  // namespace

XmlElement::XmlElement()
{
    // Reserved once, so that parsing a line never allocates.
    for (Slot& slot : slots_) {
        slot.name.reserve(kMaxAttributeText);
        slot.value.reserve(kMaxAttributeText);
    }
}

XmlElement::~XmlElement() = default;

void XmlElement::parse(std::string_view tagText, char* text)
{
    name_ = {};
    open_ = true;
    selfClosing_ = false;
    attributeCount_ = 0;
    text_ = text;

    std::size_t pos = 0;
    name_ = nextRun(tagText, pos, ' ');
    if (!name_.empty() && name_[0] == '/') {
        open_ = false;
        name_.remove_prefix(1);
        return;
    }

    std::size_t end = tagText.size();
    while (end > 0 && isBlank(tagText[end - 1])) --end;
    selfClosing_ = end > 0 && tagText[end - 1] == '/';

    std::string_view name;
    std::string_view value;
    while (attributeCount_ < kAttributeSlots && nextAttribute(tagText, pos, name, value)) {
        if (name.empty() || value.empty()) continue;
        Slot& slot = slots_[attributeCount_++];
        slot.name.assign(cut(name));
        slot.value.assign(cut(value));
    }
}

const char* XmlElement::attribute(std::string_view name) const
{
    for (int i = 0; i < attributeCount_; ++i) {
        if (slots_[i].name == name) return slots_[i].value.c_str();
    }
    return nullptr;
}
