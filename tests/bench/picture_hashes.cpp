// Draws one file framed in a 320x240 offscreen frame, as the viewer opens
// it (a document; an OBJ model through the octree slot, then through the
// plain slot), and prints a hash of each frame's pixels with the triangle
// counts. compare_revisions.sh runs it built from two revisions to show
// that a change leaves every picture as it was.
//
// Usage: picture_hashes <file.dae|file.obj>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Bench.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "render/Renderer.h"

namespace {

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool endsWithDae(const std::string& path)
{
    if (path.size() < 4) return false;
    std::string ending = path.substr(path.size() - 4);
    for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ending == ".dae";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.dae|file.obj>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    test::OsMesaSurface surface(320, 240);
    Renderer& renderer = bench::offscreenEngine(surface);
    test::MessageRecorder boxes;
    const bool document = endsWithDae(path);
    const char* const slots[] = {"octree", "plain"};
    for (int slot = 0; slot < (document ? 1 : 2); ++slot) {
        renderer.clearModels();
        if (document) {
            renderer.setTextureDirectory(folderOf(path));
            renderer.loadColladaDocument(path);
        } else if (slot == 0) {
            renderer.loadModel(path);
        } else {
            renderer.loadPlainModel(path);
        }
        renderer.frameLoadedModels(320.0 / 240.0);
        renderer.drawFrame();
        std::fprintf(stderr, "%016llx %s triangles %d in view %lld %s\n",
                     static_cast<unsigned long long>(fnv1a(surface.buffer())), document ? "document" : slots[slot],
                     renderer.triangleCount(), static_cast<long long>(renderer.trianglesInView()), path.c_str());
    }
    for (const platform::Message& box : boxes.messages())
        std::fprintf(stderr, "box: %s | %s\n", box.caption.c_str(), box.text.c_str());
    return 0;
}
