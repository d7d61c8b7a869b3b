#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/ErrorLog.h"
#include "core/Viewer.h"
#include "render/Renderer.h"

namespace test {

Renderer& engine()
{
    Viewer& viewer = Viewer::instance();
    if (!viewer.renderer()) viewer.start();
    return *viewer.renderer();
}

FakeClock::FakeClock(platform::Tick start) : now_(start)
{
    platform::setTickSource([this] { return now_; });
}

FakeClock::~FakeClock()
{
    platform::setTickSource(nullptr);
}

MessageRecorder::MessageRecorder()
{
    platform::setMessageHandler([this](const platform::Message& m) { messages_.push_back(m); });
}

MessageRecorder::~MessageRecorder()
{
    platform::setMessageHandler(nullptr);
}

std::string sourcePath(const std::string& relative)
{
    return std::string(VIEWER_SOURCE_DIR) + "/" + relative;
}

std::string writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<std::string> errorEntries()
{
    return errorEntries(Viewer::instance().log());
}

ErrorLog& ownLog()
{
    static ErrorLog* log = new ErrorLog("test_own_log.txt");
    return *log;
}

std::vector<std::string> errorEntries(const ErrorLog& log)
{
    std::vector<std::string> entries;
    for (int i = 0; i < log.entryCount(); ++i) {
        const ErrorEntry& e = log.entry(i);
        entries.push_back(std::to_string(e.level) + " " + e.message + " " + e.name);
    }
    return entries;
}

bool setDecimalCommaLocale()
{
    const char* name = "de_DE.UTF-8";
    if (std::setlocale(LC_NUMERIC, name)) return true;
    struct stat info;
    if (stat("locale/de_DE.UTF-8", &info) != 0) {
        mkdir("locale", 0755);
        std::system("localedef -i de_DE -f UTF-8 locale/de_DE.UTF-8 >/dev/null 2>&1");
    }
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) setenv("LOCPATH", (std::string(cwd) + "/locale").c_str(), 1);
    return std::setlocale(LC_NUMERIC, name) != nullptr;
}

std::string colladaLibrary(const std::string& kind, const std::string& content)
{
    return "  <library_" + kind + ">\n" + content + "  </library_" + kind + ">\n";
}

}  // namespace test
