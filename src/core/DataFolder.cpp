/*
 * Works out folder and file names as plain text; the one question put to the disk goes through the
 * caller's fileExists, so the search can run without real files.
 */
#include "core/DataFolder.h"

#include <filesystem>

std::string findDataFolder(const std::vector<std::string>& candidates,
                           const std::function<bool(const std::string&)>& fileExists)
{
    for (const std::string& folder : candidates) {
        if (!folder.empty() && fileExists(folder + "/sky/front.rgb")) return folder;
    }
    return candidates.empty() ? std::string("data") : candidates.front();
}

std::string installedDataFolder(const std::string& executablePath)
{
    if (executablePath.empty()) return "";
    const std::filesystem::path bin = std::filesystem::path(executablePath).parent_path();
    // lexically_normal folds the ".." without asking the disk, so "bin/viewer" gives
    // "share/quorvant-viewer".
    return (bin / ".." / "share" / "quorvant-viewer").lexically_normal().string();
}

std::string screenshotFileName(const std::tm& localTime)
{
    char name[64];
    std::strftime(name, sizeof name, "screenshot-%Y%m%d-%H%M%S.png", &localTime);
    return name;
}

std::string folderOfPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // The general case below would cut "/file" down to an empty string.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
