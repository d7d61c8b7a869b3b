/*
 * Keeps the recent list as a vector with the newest entry in front and turns it into text lines
 * and back. New requests and saved lines both enter through add, so the same checks on path, kind,
 * duplicates and capacity hold for both. The escape helpers carry paths that are not valid UTF-8
 * through the saved lines, and shortenMiddle cuts a path for display by characters instead of
 * bytes.
 */
#include "core/RecentFiles.h"

#include <algorithm>

#include "base/Utf8.h"

FileKind recentKindFor(FileKind stored, const std::string& path)
{
    // A stored Unknown is handed back as it is, and add then drops the entry. An extension that
    // names no kind is no evidence against the stored one.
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
    // UTF-8 continuation bytes have the bit form 10xxxxxx, so the top two bits tell them from a
    // character's first byte.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Indices of the characters' first bytes, and the size at the end.
std::vector<std::size_t> characterStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!continuationByte(text[i])) starts.push_back(i);
    // The closing entry makes the character count starts.size() - 1 and lets a cut at the very end
    // be looked up like any other.
    starts.push_back(text.size());
    return starts;
}

// Marks the kind of a line whose path is escaped.
constexpr char kEscapedMark = '%';

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string escapeBytes(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // '%' is escaped too, or a path that contains "%41" would come back as "A". Byte 0xE9
        // becomes "%E9": the high half is 14, the low half 9.
        if (byte >= 0x80 || byte < 0x20 || byte == 0x7F || c == '%') {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        } else {
            text += c;
        }
    }
    return text;
}

// A '%' without two hex digits after it stands for itself.
std::string unescapeBytes(const std::string& text)
{
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text before they are read, so "%4" at the end is kept as
        // it stands.
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0) {
            path += text[i];
            continue;
        }
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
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
        // upper_bound counts the characters up to and including the slash. For
        // "/home/user/models/plane.obj" with maxChars 20, there are 27 characters, 18 of them up
        // to the slash, so the name has 9. The room is 17, the tail max(8, 10) = 10 with the slash
        // and the head 7: "/home/u.../plane.obj".
        const std::size_t nameChars = characters - (std::upper_bound(starts.begin(), starts.end(), slash) - starts.begin());
        if (nameChars + 1 + 4 <= room) tail = std::max(tail, nameChars + 1);
    }
    const std::size_t head = room - tail;
    return path.substr(0, starts[head]) + kGap + path.substr(starts[characters - tail]);
}

void RecentFiles::add(const OpenRequest& request)
{
    if (request.path.empty() || request.path.size() > kMaxPathBytes || request.kind == FileKind::Unknown) return;
    // Removing first keeps paths unique and lets a reopened file move to the front.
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
    for (const OpenRequest& entry : entries_) {
        const std::string kind = fileKindName(entry.kind);
        if (isValidUtf8(entry.path)) lines.push_back(kind + "\t" + entry.path);
        else lines.push_back(kind + kEscapedMark + "\t" + escapeBytes(entry.path));
    }
    return lines;
}

void RecentFiles::fromLines(const std::vector<std::string>& lines)
{
    entries_.clear();
    // Added oldest first, so that the first line ends up first again.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->size() > kMaxLineBytes) continue;
        const std::size_t tab = line->find('\t');
        if (tab == std::string::npos) continue;
        std::string kind = line->substr(0, tab);
        std::string path = line->substr(tab + 1);
        // The mark sits on the kind, so a plain path that contains '%' is not unescaped by
        // mistake.
        if (!kind.empty() && kind.back() == kEscapedMark) {
            kind.pop_back();
            path = unescapeBytes(path);
        }
        // The path must be unescaped by now, since its extension takes part in choosing the kind.
        add({recentKindFor(fileKindFromName(kind), path), path});
    }
}
