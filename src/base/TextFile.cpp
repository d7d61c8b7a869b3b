/*
 * Opens files for reading only when they are regular ones, and reads whole texts with CR LF turned
 * into LF. The stream, the full read and the two checks all go through openRegularFile(), which
 * makes it the one place that decides what counts as a file.
 */
#include "base/TextFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Platform.h"

int openRegularFile(const std::string& path)
{
    // Non-blocking, so that opening a FIFO returns at once; the flag goes
    // again once the file is known to be regular.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat info;
    // Checked on the open descriptor, so the answer holds for the very file that will be read,
    // even if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        // Set after close(), which may change errno itself.
        errno = ENOENT;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::FILE* openRegularStream(const std::string& path)
{
    const int fd = openRegularFile(path);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    // A failed fdopen leaves the descriptor with the caller.
    if (!file) close(fd);
    return file;
}

bool readTextFile(const std::string& path, std::string& text)
{
    std::FILE* file = openRegularStream(path);
    if (!file) return false;
    std::uint64_t total = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        // A size that cannot be determined is reported as 0.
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
    bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) return false;
    text.clear();
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only the CR directly before an LF goes: "a\r\r\nb" becomes "a\r\nb", and a lone CR
        // stays.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text.push_back(raw[i]);
    }
    return true;
}

bool fileOpens(const std::string& path)
{
    const int fd = openRegularFile(path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool fileReadable(const std::string& path)
{
    return fileOpens(path);
}
