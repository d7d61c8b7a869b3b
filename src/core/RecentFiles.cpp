#include "core/RecentFiles.h"

#include <algorithm>

void RecentFiles::add(const OpenRequest& request)
{
    if (request.path.empty() || request.kind == FileKind::Unknown) return;
    remove(request.path);
    entries_.insert(entries_.begin(), request);
    if (entries_.size() > kCapacity) entries_.resize(kCapacity);
}

void RecentFiles::remove(const std::string& path)
{
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const OpenRequest& entry) { return entry.path == path; }),
                   entries_.end());
}

std::vector<std::string> RecentFiles::toLines() const
{
    std::vector<std::string> lines;
    for (const OpenRequest& entry : entries_)
        lines.push_back(std::string(fileKindName(entry.kind)) + "\t" + entry.path);
    return lines;
}

void RecentFiles::fromLines(const std::vector<std::string>& lines)
{
    entries_.clear();
    // Added oldest first, so that the first line ends up first again.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::size_t tab = line->find('\t');
        if (tab == std::string::npos) continue;
        add({fileKindFromName(line->substr(0, tab)), line->substr(tab + 1)});
    }
}
