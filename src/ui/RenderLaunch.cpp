/*
 * Replaces the viewer's process with the offscreen program: the path is derived from the viewer's
 * own, the request becomes an argument vector, and execv returns only on failure.
 */
#include "ui/RenderLaunch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Platform.h"

std::string renderProgramPath(const std::string& viewerExecutable)
{
    const std::size_t slash = viewerExecutable.find_last_of('/');
    if (slash == std::string::npos) return "";
    // The slash is kept: "/opt/bin/viewer" gives "/opt/bin/quorvant-render".
    return viewerExecutable.substr(0, slash + 1) + "quorvant-render";
}

int launchRenderProgram(const RenderRequest& request)
{
    const std::string program = renderProgramPath(platform::executablePath());
    if (program.empty()) {
        std::fprintf(stderr, "viewer: --render: the viewer's own folder is not known\n");
        return 1;
    }
    std::vector<std::string> arguments = renderArguments(request);
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    // These pointers borrow the strings' own buffers, so `arguments` must stay unchanged until
    // execv.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Output still in stdio buffers would be lost when execv replaces the process.
    std::fflush(nullptr);
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "viewer: --render: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
