#include "core/DataFolder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

std::string findDataFolder(const std::vector<std::string>& candidates,
                           const std::function<bool(const std::string&)>& fileExists)
{
    for (const std::string& folder : candidates) {
        if (!folder.empty() && fileExists(folder + "/sky/front.rgb")) return folder;
    }
    return candidates.empty() ? std::string("data") : candidates.front();
}

bool fileReadable(const std::string& path)
{
    // A folder opens for reading too, but is no file to load.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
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
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
