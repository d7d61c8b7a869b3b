#include "TestSupport.h"

#include <fstream>
#include <sstream>

#include "core/ErrorLog.h"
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
    std::vector<std::string> entries;
    ErrorLog& log = ErrorLog::instance();
    for (int i = 0; i < log.entryCount(); ++i) {
        const ErrorEntry& e = log.entry(i);
        entries.push_back(std::to_string(e.level) + " " + e.message + " " + e.name);
    }
    return entries;
}

}  // namespace test
