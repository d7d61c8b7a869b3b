/*
 * Backs the tests with state that lasts for the whole process: one started Viewer with its log, a
 * second log outside it, and the platform's tick source and message handler. The clock and the
 * recorder install their hook on construction and clear it on destruction, so two of a kind must
 * not overlap. The file helpers open their streams in binary mode, so a text written is read back
 * byte for byte. The COLLADA builders return fragments that a test joins into one document.
 */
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
    // The lambda holds this object's address, so the clock must stay where it was built for as
    // long as the hook is set.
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
    // The stream closes when the function returns, so the caller finds the file complete.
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
    // Allocated once and not deleted, so it stays valid through static destruction. Every caller
    // in the process gets the same log and must reset it to start from an empty table.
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
    // A locale built by an earlier run in this folder is used again. The result of localedef is
    // not looked at, since the last setlocale decides whether the locale can be had.
    if (stat("locale/de_DE.UTF-8", &info) != 0) {
        mkdir("locale", 0755);
        std::system("localedef -i de_DE -f UTF-8 locale/de_DE.UTF-8 >/dev/null 2>&1");
    }
    char cwd[4096];
    // The C library searches LOCPATH for locales. The path is made absolute so that it still holds
    // if the working directory changes later.
    if (getcwd(cwd, sizeof cwd)) setenv("LOCPATH", (std::string(cwd) + "/locale").c_str(), 1);
    return std::setlocale(LC_NUMERIC, name) != nullptr;
}

std::string colladaLibrary(const std::string& kind, const std::string& content)
{
    return "  <library_" + kind + ">\n" + content + "  </library_" + kind + ">\n";
}

std::string redMaterialLibraries()
{
    return colladaLibrary("effects",
                          "    <effect id=\"red-fx\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
                          "          <phong>\n            <diffuse>\n              <color>1 0 0 1</color>\n"
                          "            </diffuse>\n          </phong>\n        </technique>\n"
                          "      </profile_COMMON>\n    </effect>\n") +
           colladaLibrary("materials", "    <material id=\"red-id\" name=\"Red\">\n"
                                       "      <instance_effect url=\"#red-fx\"/>\n    </material>\n");
}

std::string oneTriangleGeometry()
{
    return colladaLibrary(
        "geometries",
        "    <geometry id=\"g\">\n      <mesh>\n        <source id=\"g-pos\">\n"
        "          <float_array id=\"g-pos-array\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>\n"
        "          <technique_common>\n            <accessor source=\"#g-pos-array\" count=\"3\" stride=\"3\">\n"
        "              <param name=\"X\" type=\"float\"/>\n              <param name=\"Y\" type=\"float\"/>\n"
        "              <param name=\"Z\" type=\"float\"/>\n            </accessor>\n          </technique_common>\n"
        "        </source>\n        <vertices id=\"g-vtx\">\n          <input semantic=\"POSITION\" source=\"#g-pos\"/>\n"
        "        </vertices>\n        <triangles material=\"Red\" count=\"1\">\n"
        "          <input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>\n          <p>0 1 2</p>\n"
        "        </triangles>\n      </mesh>\n    </geometry>\n");
}

}  // namespace test
