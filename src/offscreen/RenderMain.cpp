// quorvant-render: the viewer's pictures without a window, for
// `viewer --render OUT.png [--size WxH] FILE`, which runs this program. It
// draws with OSMesa and links no window-system GL library, so it runs with
// no display at all.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/init.h>
#include <wx/log.h>

#include "base/TextFile.h"
#include "core/CommandLine.h"
#include "core/DataFolder.h"
#include "core/TriangleLimit.h"
#include "offscreen/OffscreenPicture.h"
#include "platform/Platform.h"

int main(int argc, char** argv)
{
    const CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    for (const std::string& error : commandLine.errors) std::fprintf(stderr, "%s\n", error.c_str());
    if (commandLine.usageError || !commandLine.render.requested || commandLine.help) {
        std::fprintf(stderr, "Usage: %s --render OUT.png [--size N|WxH] FILE\n", argc > 0 ? argv[0] : "quorvant-render");
        return 2;
    }
    if (commandLine.maxTriangles != 0) applyTriangleLimit(commandLine.maxTriangles);
    platform::keepLargeBlocks();
    // No application object: the toolkit starts as a console program, which
    // reads and writes images without a display.
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::fprintf(stderr, "viewer: the toolkit did not start\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxLog::DisableTimestamp();
    std::setlocale(LC_NUMERIC, "C");

    const std::string dataFolder =
        findDataFolder({"data", installedDataFolder(platform::executablePath()), VIEWER_SOURCE_DATA_DIR},
                       fileReadable);
    const PictureOutcome outcome = drawPicture(commandLine.render, dataFolder);
    std::fputs((outcome.line + "\n").c_str(), outcome.written ? stdout : stderr);
    std::fflush(nullptr);
    return outcome.written ? 0 : 1;
}
