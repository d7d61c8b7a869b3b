#include "offscreen/OffscreenPicture.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/image.h>

#include "base/ErrorLog.h"
#include "core/FileOpener.h"
#include "core/Viewer.h"
#include "obj/ObjModel.h"
#include "offscreen/OffscreenSurface.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// While it lives, what is written to the standard output goes to the
// standard error: the readers print their traces there, and the standard
// output carries the one result line alone.
class StdoutToStderr {
public:
    StdoutToStderr()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~StdoutToStderr()
    {
        std::fflush(stdout);
        if (saved_ < 0) return;
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

private:
    int saved_ = -1;
};

// The projection of the canvas (field of view 45 degrees, near 0.2, far
// 22000) for the whole buffer.
void setProjection(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 0.2, 22000.0);
    glMatrixMode(GL_MODELVIEW);
}

bool writePng(const std::string& path, int width, int height, std::vector<std::uint8_t> rgb)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // The image takes the pixels over; wx frees them with free().
    auto* data = static_cast<unsigned char*>(std::malloc(rgb.size()));
    if (!data) return false;
    std::copy(rgb.begin(), rgb.end(), data);
    wxImage image(width, height, data, false);
    if (image.SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG)) return true;
    std::remove(path.c_str());  // no half-written picture
    return false;
}

PictureOutcome failure(const std::string& path, const std::string& reason)
{
    return {false, "viewer: " + path + ": " + reason};
}

}  // namespace

PictureOutcome drawPicture(const RenderRequest& request, const std::string& dataFolder)
{
    const FileKind kind = fileKindForPath(request.input);
    if (kind != FileKind::Document && kind != FileKind::PlainModel)
        return failure(request.input, "unknown file type (--render draws .dae, .obj, .stl, .ply, .off, .gltf, .glb and assimp's formats)");

    // Every box of the engine is a line on the standard error.
    platform::setMessageHandler([](const platform::Message& message) {
        std::fprintf(stderr, "[%s] %s\n", message.caption.c_str(), message.text.c_str());
    });

    Viewer& viewer = Viewer::instance();
    if (!viewer.renderer()) viewer.start();
    Renderer& renderer = *viewer.renderer();
    OffscreenSurface surface(request.width, request.height);
    if (!surface.ok() || renderer.createContext(&surface) != 1)
        return failure(request.output, "no offscreen GL context (OSMesa) of " + std::to_string(request.width) +
                                           "x" + std::to_string(request.height) + " pixels");
    setProjection(request.width, request.height);
    renderer.setDataFolder(dataFolder);
    renderer.setupGlState();

    OpenOutcome opened;
    {
        StdoutToStderr traces;
        opened = openFile({kind, request.input});
    }
    if (!opened.attempted) return {false, opened.error};
    if (!opened.loaded()) return failure(request.input, opened.load.reason);
    const long long read = opened.load.triangles;
    // A picture of the sky alone shows nothing of the file: a thumbnailer
    // keeps its icon instead.
    if (read == 0) return failure(request.input, "no triangles read");

    renderer.frameLoadedModels(static_cast<double>(request.width) / request.height);
    {
        StdoutToStderr traces;
        renderer.drawFrame();
    }
    if (!writePng(request.output, request.width, request.height, surface.rgbTopDown()))
        return failure(request.output, "the picture could not be written");
    viewer.log().flush();
    return {true, baseName(request.input) + ": " + std::to_string(read) + " triangles read, " +
                      std::to_string(renderer.trianglesInView()) + " drawn"};
}
