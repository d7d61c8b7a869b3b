// Helpers shared by the files that define XmlLayout: the character classes
// of the document text and the name of a tag. Included by those files only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xmllayout {

constexpr std::size_t npos = std::string::npos;

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

inline bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The tag name of a tag text (after '<', or after "</"): up to white space,
// '/' or '>'.
inline std::string_view tagName(std::string_view text, std::size_t from, std::size_t end)
{
    std::size_t i = from;
    while (i < end && !isXmlSpace(text[i]) && text[i] != '/' && text[i] != '>') ++i;
    return std::string_view(text.data() + from, i - from);
}

}  // namespace xmllayout
