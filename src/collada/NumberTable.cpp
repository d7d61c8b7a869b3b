#include "collada/NumberTable.h"

#include <algorithm>
#include <cstring>

namespace collada {

int NumberTable::split(std::string_view text)
{
    pieces_.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    while (pieces_.size() < static_cast<std::size_t>(kSlots)) {
        while (p != end && *p == ' ') ++p;
        if (p == end) break;
        const char* const start = p;
        // Numbers are short: a byte loop finds their end before a library
        // search would have started; longer pieces go to memchr.
        const char* const quick = end - p > 32 ? p + 32 : end;
        while (p != quick && *p != ' ') ++p;
        if (p == quick && p != end && *p != ' ') {
            const void* space = std::memchr(p, ' ', static_cast<std::size_t>(end - p));
            p = space ? static_cast<const char*>(space) : end;
        }
        pieces_.emplace_back(start, std::min(static_cast<std::size_t>(p - start), kMaxText));
    }
    return static_cast<int>(pieces_.size());
}

}  // namespace collada
