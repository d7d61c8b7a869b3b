/*
 * Keeps a short list of opened files without duplicate paths, and converts it to and from text
 * lines. Both fresh requests and restored lines enter through add, which enforces the order, the
 * uniqueness and the capacity.
 */
#include "core/RecentFiles.h"

#include <algorithm>

FileKind recentKindFor(FileKind stored, const std::string& path)
{
    const FileKind byExtension = fileKindForPath(path);
    // A stored Unknown is returned as it is, even for a path with a good extension, so that add
    // drops the entry.
    if (stored == FileKind::Unknown || byExtension == FileKind::Unknown || stored == byExtension) return stored;
    // Every OBJ slot takes an .obj file.
    const bool objSlot = stored == FileKind::PlainModel || stored == FileKind::OctreeModel ||
                         stored == FileKind::ActorModel || stored == FileKind::VehicleModel;
    if (objSlot && byExtension == FileKind::PlainModel) return stored;
    return byExtension;
}

void RecentFiles::add(const OpenRequest& request)
{
    if (request.path.empty() || request.kind == FileKind::Unknown) return;
    // Removing first keeps each path unique and lets the entry return at the front with its new
    // kind.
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
    // If a path occurs twice, the line nearer the top wins, since it is added last. Of more than
    // nine distinct valid entries, the first nine remain.
    entries_.clear();
    // Added oldest first, so that the first line ends up first again.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::size_t tab = line->find('\t');
        // Only the first tab separates, so a path may itself contain tabs.
        if (tab == std::string::npos) continue;
        const std::string path = line->substr(tab + 1);
        add({recentKindFor(fileKindFromName(line->substr(0, tab)), path), path});
    }
}
