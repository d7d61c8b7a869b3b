// References between the elements of a document ("url", "source", "target"
// and the like) name a whole id after a '#'. They are matched exactly, each
// kind in its own table: never as a part of a longer id.
#pragma once

#include <string_view>

namespace collada {

// The text after the first '#' of a reference, or the whole text without one.
inline std::string_view referenceId(std::string_view reference)
{
    const std::size_t hash = reference.find('#');
    return hash == std::string_view::npos ? reference : reference.substr(hash + 1);
}

}  // namespace collada
