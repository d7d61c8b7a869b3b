#include "core/RecentFiles.h"

#include <algorithm>

FileKind recentKindFor(FileKind stored, const std::string& path)
{
    const FileKind byExtension = fileKindForPath(path);
    if (stored == FileKind::Unknown || byExtension == FileKind::Unknown || stored == byExtension) return stored;
    // Every OBJ slot takes an .obj file.
    const bool objSlot = stored == FileKind::PlainModel || stored == FileKind::OctreeModel ||
                         stored == FileKind::ActorModel || stored == FileKind::VehicleModel;
    if (objSlot && byExtension == FileKind::PlainModel) return stored;
    return byExtension;
}

namespace {

bool continuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Indices of the characters' first bytes, and the size at the end.
std::vector<std::size_t> characterStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!continuationByte(text[i])) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

}  // namespace

std::string shortenMiddle(const std::string& path, std::size_t maxChars)
{
    static const std::string kGap = "...";
    const std::vector<std::size_t> starts = characterStarts(path);
    const std::size_t characters = starts.size() - 1;
    if (characters <= maxChars) return path;
    if (maxChars <= kGap.size()) return kGap.substr(0, maxChars);
    const std::size_t room = maxChars - kGap.size();
    // The name after the last slash, kept whole when it leaves room for a
    // few characters of the start; otherwise the end takes half.
    const std::size_t slash = path.find_last_of('/');
    std::size_t tail = room / 2;
    if (slash != std::string::npos) {
        const std::size_t nameChars = characters - (std::upper_bound(starts.begin(), starts.end(), slash) - starts.begin());
        if (nameChars + 1 + 4 <= room) tail = std::max(tail, nameChars + 1);
    }
    const std::size_t head = room - tail;
    return path.substr(0, starts[head]) + kGap + path.substr(starts[characters - tail]);
}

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
        const std::string path = line->substr(tab + 1);
        add({recentKindFor(fileKindFromName(line->substr(0, tab)), path), path});
    }
}
