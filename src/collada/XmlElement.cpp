#include "collada/XmlElement.h"

namespace {

// The next run of characters other than `separator` at or after `pos`;
// `pos` moves past it. Empty when only separators remain.
std::string_view nextRun(std::string_view text, std::size_t& pos, char separator)
{
    while (pos < text.size() && text[pos] == separator) ++pos;
    std::size_t start = pos;
    while (pos < text.size() && text[pos] != separator) ++pos;
    return text.substr(start, pos - start);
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
    attributeCount_ = 0;
    text_ = text;

    std::size_t pos = 0;
    name_ = nextRun(tagText, pos, ' ');
    if (!name_.empty() && name_[0] == '/') {
        open_ = false;
        name_.remove_prefix(1);
        return;
    }

    for (int word = 0; word < kParsedAttributes; ++word) {
        std::string_view attributeWord = nextRun(tagText, pos, ' ');
        if (attributeWord.empty()) break;
        std::size_t wordPos = 0;
        std::string_view name = nextRun(attributeWord, wordPos, '=');
        std::string_view raw = nextRun(attributeWord, wordPos, '=');
        std::size_t rawPos = 0;
        std::string_view value = nextRun(raw, rawPos, '"');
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
