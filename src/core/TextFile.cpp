/*
 * Reads a file whole in binary mode and converts line ends afterwards, reporting progress after
 * each chunk; two smaller checks tell whether a path can be opened at all.
 */
#include "core/TextFile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Platform.h"

bool readTextFile(const std::string& path, std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    // The size serves only the progress report and stays 0 if it cannot be found; the loop below
    // reads to the end regardless.
    std::uint64_t total = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        total = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    std::rewind(file);
    std::string raw;
    char buffer[65536];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        raw.append(buffer, count);
        platform::reportProgress(raw.size(), total);
    }
    // fread returns 0 at the end and on failure alike; only ferror tells them apart.
    bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) return false;
    text.clear();
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only a CR directly before an LF is dropped, so "a\r\r\nb" becomes "a\r\nb" and a lone CR
        // stays. Working on the whole text also catches pairs split between two chunks.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text.push_back(raw[i]);
    }
    return true;
}

bool fileOpens(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool fileReadable(const std::string& path)
{
    // A folder opens for reading too, but is no file to load.
    std::error_code error;
    // The error_code overload returns false for a missing path instead of throwing.
    return std::filesystem::is_regular_file(path, error) && fileOpens(path);
}
