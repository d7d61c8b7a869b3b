// Times the sky box set-up: reading the six SGI images, and reading plus
// uploading them into an offscreen context. Run from the
// repository root so that "data/sky/..." resolves.
#include <chrono>
#include <cstdio>

#include "OsMesaSurface.h"
#include "base/ErrorLog.h"
#include "render/SgiImage.h"
#include "render/SkyBox.h"
#include "render/TextureTable.h"

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    const char* faces[] = {"front", "left", "right", "back", "top", "bottom"};
    const int rounds = 20;

    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const char* face : faces)
            if (!loadRgbImage(std::string("data/sky/") + face + ".rgb")) return 1;
    std::printf("read six sky images: %.2f ms\n", millisecondsSince(start) / rounds);

    test::OsMesaSurface surface;
    ErrorLog log("bench_sky_log.txt");
    TextureTable table(log);
    table.generateNames();
    SkyBox sky;
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) sky.load(table);
    std::printf("read and upload: %.2f ms\n", millisecondsSince(start) / rounds);
    return 0;
}
