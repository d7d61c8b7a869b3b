// Loads a COLLADA document offscreen, frames it as an open does, and times
// the framing, the census and the framed frames (800 x 600), with what the
// work budget let through: the frame's triangles, the budget, the units its
// measure spent and the steps every walk takes.
//
//   bench_budget FILE.dae [FRAMES] [SCREENSHOT.ppm]
//   bench_budget --write FOLDER      writes the documents below there
//
// The documents ask for far more than the budget (tools/make_dae makes
// ordinary ones to set beside them):
//   overlap.dae      a shape of 980 large triangles (two faces each) placed
//                    1000 times on one another
//   layers.dae       100 large upright triangles, each nearer the framed
//                    eye than the last, placed 100 times, each placement
//                    nearer still (every pixel passes the depth test)
//   layers-textured.dae  the same, textured (halves.png)
//   empty.dae        a million entries without shapes and as many children
//                    bound to nothing
//   cyclic.dae       three library nodes through each other, a thousand
//                    children each
//
// Run it under /usr/bin/time -v for the peak memory.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Bench.h"
#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string node(const std::string& id, const std::string& body)
{
    return "    <node id=\"" + id + "\">\n" + body + "    </node>\n";
}

std::string placeNode(const std::string& id) { return "      <instance_node url=\"#" + id + "\"/>\n"; }

// Geometry "g": the positions and the corners given (VERTEX only, or with
// texture coordinates "g-uv" at the same index in the material "mat").
std::string geometry(const std::string& positions, int count, const std::string& corners, const std::string& uv)
{
    std::string text = "  <library_geometries>\n    <geometry id=\"g\">\n      <mesh>\n";
    const int numbers = static_cast<int>(std::count(positions.begin(), positions.end(), ' ')) + 1;
    text += "        <source id=\"g-p\"><float_array id=\"g-pa\" count=\"" + std::to_string(numbers) + "\">" +
            positions + "</float_array><technique_common><accessor source=\"#g-pa\" count=\"" +
            std::to_string(numbers / 3) + "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" " +
            "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n";
    if (!uv.empty())
        text += "        <source id=\"g-uv\"><float_array id=\"g-uva\" count=\"" + std::to_string(2 * numbers / 3) +
                "\">" + uv + "</float_array><technique_common><accessor source=\"#g-uva\" count=\"" +
                std::to_string(numbers / 3) + "\" stride=\"2\"><param name=\"S\" type=\"float\"/><param name=\"T\" " +
                "type=\"float\"/></accessor></technique_common></source>\n";
    text += "        <vertices id=\"g-v\"><input semantic=\"POSITION\" source=\"#g-p\"/></vertices>\n";
    text += "        <triangles material=\"" + std::string(uv.empty() ? "m" : "mat") + "\" count=\"" +
            std::to_string(count) + "\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/>" +
            (uv.empty() ? "" : "<input semantic=\"TEXCOORD\" source=\"#g-uv\" offset=\"0\" set=\"0\"/>") +
            "\n          <p>" + corners + "</p>\n        </triangles>\n      </mesh>\n    </geometry>\n"
            "  </library_geometries>\n";
    return text;
}

const char* const kTexture =
    "  <library_images><image id=\"img\"><init_from>halves.png</init_from></image></library_images>\n"
    "  <library_effects><effect id=\"fx\"><profile_COMMON><technique sid=\"t\"><phong><diffuse><texture "
    "texture=\"img\" texcoord=\"UV\"/></diffuse></phong></technique></profile_COMMON></effect></library_effects>\n"
    "  <library_materials><material id=\"mat\" name=\"mat\"><instance_effect url=\"#fx\"/></material>"
    "</library_materials>\n";

std::string document(const std::string& head, const std::string& library, const std::string& root)
{
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n" + head + "  <library_nodes>\n" + library +
           "  </library_nodes>\n  <library_visual_scenes>\n    <visual_scene id=\"s\">\n" +
           "      <node id=\"root\">\n" + root + "      </node>\n    </visual_scene>\n"
           "  </library_visual_scenes>\n</COLLADA>\n";
}

std::string layers(bool textured)
{
    constexpr int kLayers = 100, kPlaces = 100;
    std::string positions, corners, uv;
    for (int i = 0; i < kLayers; ++i) {
        const std::string y = std::to_string(-0.01 * i);
        positions += (i ? " " : "") + std::string("-100 ") + y + " -100 100 " + y + " -100 0 " + y + " 100";
        corners += std::to_string(3 * i) + " " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " ";
        uv += (i ? " " : "") + std::string("0 0 1 0 0.5 1");
    }
    std::string root;
    const std::string bind = textured ? "<bind_material><technique_common><instance_material symbol=\"mat\" "
                                        "target=\"#mat\"/></technique_common></bind_material>"
                                      : "";
    for (int k = 0; k < kPlaces; ++k)
        root += "        <node id=\"p" + std::to_string(k) + "\"><translate>0 " + std::to_string(-0.01 * (kLayers * k + 1)) +
                " 0</translate><instance_geometry url=\"#g\">" + bind + "</instance_geometry></node>\n";
    return document((textured ? kTexture : "") + geometry(positions, kLayers, corners, textured ? uv : ""), "", root);
}

void writeDocuments(const std::string& folder)
{
    const std::string large = "-100 -100 0 100 -100 0 0 100 0";
    const std::string none = "0 0 0 0 0 0 0 0 0";
    auto write = [&](const std::string& name, const std::string& text) {
        test::writeFile(folder + "/" + name, text);
        std::printf("%s/%s: %zu bytes\n", folder.c_str(), name.c_str(), text.size());
    };
    write("overlap.dae", document(geometry(large, 980, repeat("0 1 2 0 2 1 ", 490), ""),
                                  node("n1", repeat("      <instance_geometry url=\"#g\"/>\n", 10)) +
                                      node("n2", repeat(placeNode("n1"), 10)),
                                  repeat("        <instance_node url=\"#n2\"/>\n", 10)));
    write("layers.dae", layers(false));
    write("layers-textured.dae", layers(true));
    test::writeHalvesImage(folder + "/halves.png");
    write("empty.dae", document(geometry(none, 2, "0 1 2 0 2 1", ""),
                                node("n1", repeat("      <instance_geometry url=\"#none\"/>\n", 1000) +
                                               repeat(placeNode("ghost"), 1000)) +
                                    node("n2", repeat(placeNode("n1"), 2000)),
                                repeat("        <instance_node url=\"#n2\"/>\n", 1000)));
    write("cyclic.dae", document(geometry(large, 2, "0 1 2 0 2 1", ""),
                                 node("a", "      <instance_geometry url=\"#g\"/>\n" + repeat(placeNode("b"), 1000)) +
                                     node("b", repeat(placeNode("c"), 1000)) + node("c", repeat(placeNode("a"), 1000)),
                                 "        <instance_node url=\"#a\"/>\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.dae [FRAMES] [SCREENSHOT.ppm] | --write FOLDER\n", argv[0]);
        return 2;
    }
    if (std::string(argv[1]) == "--write" && argc > 2) {
        writeDocuments(argv[2]);
        return 0;
    }
    const std::string path = argv[1];
    const int frames = argc > 2 ? std::atoi(argv[2]) : 5;
    test::MessageRecorder messages;
    test::OsMesaSurface surface(800, 600);
    Renderer& renderer = bench::offscreenEngine(surface);

    const std::size_t slash = path.rfind('/');
    renderer.setTextureDirectory(slash == std::string::npos ? "." : path.substr(0, slash));
    auto start = bench::Clock::now();
    if (!renderer.loadColladaDocument(path)) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 1;
    }
    const double loadMs = bench::msSince(start);
    start = bench::Clock::now();
    renderer.frameLoadedModels(800.0 / 600.0);
    const double framingMs = bench::msSince(start);
    start = bench::Clock::now();
    const SceneModel& model = *renderer.sceneModel();
    const long long drawn = model.drawnTriangles();
    const double censusMs = bench::msSince(start);
    start = bench::Clock::now();
    renderer.drawFrame();
    glFinish();
    const double firstMs = bench::msSince(start);
    start = bench::Clock::now();
    for (int i = 0; i < frames; ++i) {
        renderer.drawFrame();
        glFinish();
    }
    const double frameMs = frames > 0 ? bench::msSince(start) / frames : 0.0;
    if (argc > 3) surface.writePpm(argv[3]);

    std::printf("file         %s\n", path.c_str());
    std::printf("triangles    %d read, %lld drawn\n", model.totalTriangles(), drawn);
    std::printf("budget       %lld units, %lld spent, %lld steps a walk\n",
                static_cast<long long>(model.instanceBudget()), static_cast<long long>(model.budgetSpent()),
                static_cast<long long>(model.walkSteps()));
    std::printf("load         %.1f ms\n", loadMs);
    std::printf("framing      %.1f ms, census %.1f ms\n", framingMs, censusMs);
    std::printf("frame        %.1f ms first, %.1f ms mean of %d\n", firstMs, frameMs, frames);
    std::printf("peak memory  %ld kB\n", bench::peakResidentKb());
    return 0;
}
