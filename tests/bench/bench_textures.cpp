// Loads pictures as the viewer's textures do and reports the time and the
// peak resident size (run it under /usr/bin/time -v as well). Usage:
//   bench_textures picture FILE         the file decoded as a texture is
//   bench_textures collada FILE ID...   the document loaded offscreen; the
//                                       distinct textures its image ids got
//   bench_textures obj FILE             the plain slot's load with its colour
//                                       maps; the distinct textures
#include <cstdio>
#include <set>
#include <string>

#include "Bench.h"
#include "DrawingEngine.h"
#include "TestSupport.h"
#include "obj/ObjModel.h"
#include "render/Renderer.h"
#include "render/TextureTable.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_textures picture|collada|obj FILE [ID...]\n");
        return 2;
    }
    const std::string kind = argv[1], path = argv[2];
    platform::setMessageHandler([](const platform::Message& m) {
        std::printf("box [%s] %s\n", m.caption.c_str(), m.text.c_str());
    });
    Renderer& renderer = test::drawingEngine().renderer;
    const long baseKb = bench::peakResidentKb();
    const auto start = bench::Clock::now();
    if (kind == "picture") {
        int width = 0, height = 0;
        const bool decoded = TextureTable::decodeFile(path, TextureTable::kMaxTextureSide, width, height);
        std::printf("picture: %s, %d x %d\n", decoded ? "decoded" : "refused", width, height);
    } else if (kind == "collada") {
        const bool loaded = renderer.loadColladaDocument(path);
        std::set<unsigned> names;
        std::string each;
        for (int i = 3; i < argc; ++i) {
            names.insert(renderer.findTexture(argv[i]));
            each += " " + std::string(argv[i]) + "=" + std::to_string(renderer.findTexture(argv[i]));
        }
        std::printf("collada: %s, %d image ids, %zu distinct textures (GL names:%s)\n", loaded ? "loaded" : "refused",
                    argc - 3, names.size(), each.c_str());
    } else if (kind == "obj") {
        const ObjModel* model = renderer.loadPlainModel(path);
        std::set<unsigned> names;
        if (model) names.insert(model->materialTextures.begin(), model->materialTextures.end());
        names.erase(0);
        std::printf("obj: %s, %zu materials, %zu distinct textures\n", model ? "loaded" : "refused",
                    model ? model->materials.size() : 0, names.size());
    }
    std::printf("%s %s: %.1f ms, peak resident %ld kB (%ld kB before the load)\n", kind.c_str(), path.c_str(),
                bench::msSince(start), bench::peakResidentKb(), baseKb);
    return 0;
}
