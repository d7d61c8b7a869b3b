// Read speed of the STL and PLY readers on large binary models it makes
// itself: a terrain grid of about TRIANGLES triangles (1,000,000 by default;
// 1000 quads a row) as a
// binary STL and a binary little-endian PLY (shared vertices, triangle
// faces) in DIR, then RUNS reads of each into a scene, with the median.
//
//   build/tests/bench_mesh [TRIANGLES] [RUNS] [DIR]
//
// The files stay in DIR for a reference reader (assimp export FILE out.obj).
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Bench.h"
#include "base/ErrorLog.h"
#include "ply/PlyReader.h"
#include "scene/SceneModel.h"
#include "stl/StlReader.h"

namespace {

// Copies the value's bytes in the machine's order, which suits the little-endian STL and PLY
// formats only on a little-endian machine. T decides how many bytes are written.
template <typename T>
void put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A grid of rows x cols quads, two triangles each, over a gentle surface.
struct Grid {
    int rows;
    int cols;
    float height(int i, int j) const { return 20.0f * std::sin(i * 0.05f) * std::cos(j * 0.07f); }
    // The 2LL makes the whole product 64-bit, so a large grid does not overflow int.
    std::int64_t triangles() const { return 2LL * rows * cols; }
};

// Binary STL shares no vertices: each triangle is a 50-byte record of a normal (12), three corners
// (36) and a 2-byte attribute count. A single quad gives 80 + 4 + 2 * 50 = 184 bytes.
void writeStl(const Grid& g, const std::string& path)
{
    // The 80-byte header is free text, but must not begin with "solid", the word that opens a text
    // STL.
    std::string bytes(80, ' ');
    put<std::uint32_t>(bytes, static_cast<std::uint32_t>(g.triangles()));
    bytes.reserve(84 + 50 * static_cast<std::size_t>(g.triangles()));
    // The height goes into z here, so the surface faces +z, as the constant normal (0, 0, 1) below
    // says.
    auto corner = [&](int i, int j) {
        put<float>(bytes, static_cast<float>(i));
        put<float>(bytes, static_cast<float>(j));
        put<float>(bytes, g.height(i, j));
    };
    for (int i = 0; i < g.rows; ++i)
        for (int j = 0; j < g.cols; ++j)
            for (int t = 0; t < 2; ++t) {
                for (int k = 0; k < 3; ++k) put<float>(bytes, k == 2 ? 1.0f : 0.0f);
                // The quad is split along its diagonal from (i, j) to (i + 1, j + 1), both halves
                // counterclockwise seen from +z.
                if (t == 0) corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
                else corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
                // The attribute count is part of each record even when zero; without it all later
                // triangles would be read 2 bytes off.
                put<std::uint16_t>(bytes, 0);
            }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stores each grid point once and lets the faces refer to it. A vertex takes 12 bytes and a face
// 13, so a single quad has 4 * 12 + 2 * 13 = 74 bytes after the header.
void writePly(const Grid& g, const std::string& path)
{
    const int n = g.cols + 1;
    // The data starts right after the newline of end_header. The property types declared here have
    // to match the widths put writes below.
    std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(1LL * (g.rows + 1) * n) +
                        "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                        std::to_string(g.triangles()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i <= g.rows; ++i)
        for (int j = 0; j < n; ++j) {
            put<float>(bytes, static_cast<float>(i));
            put<float>(bytes, static_cast<float>(j));
            put<float>(bytes, g.height(i, j));
        }
    // Follows the order in which the vertices were written, row by row with n to a row. put takes
    // its width from this return type, so it must stay the 4-byte int of the header.
    auto index = [n](int i, int j) { return static_cast<std::int32_t>(i * n + j); };
    for (int i = 0; i < g.rows; ++i)
        for (int j = 0; j < g.cols; ++j) {
            // The uchar length that precedes each face's index list.
            put<std::uint8_t>(bytes, 3);
            put(bytes, index(i, j)), put(bytes, index(i + 1, j)), put(bytes, index(i + 1, j + 1));
            put<std::uint8_t>(bytes, 3);
            put(bytes, index(i, j)), put(bytes, index(i + 1, j + 1)), put(bytes, index(i, j + 1));
        }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

long long fileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const long long wanted = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string dir = argc > 3 ? argv[3] : "/tmp/bench_mesh";
    mkdir(dir.c_str(), 0755);
    // 1000 quads a row: 1,000,000 triangles are 500 rows.
    const int cols = static_cast<int>(std::min<long long>(1000, std::max<long long>(1, wanted / 2)));
    // Rows are rounded up, so the grid may exceed the request: 2500 triangles are 1250 quads,
    // which need 2 rows of 1000 and make 4000 triangles.
    const Grid grid{static_cast<int>(std::max<long long>(1, (wanted / 2 + cols - 1) / cols)), cols};
    const std::string stl = dir + "/grid.stl";
    const std::string ply = dir + "/grid.ply";
    writeStl(grid, stl);
    writePly(grid, ply);

    ErrorLog log("bench_mesh_log.txt");
    SceneModel model(log);
    std::printf("file      triangles      MB   median ms   MB/s   (runs: ms)\n");
    // Both readers share one signature, so a single loop can time them. The paths are references
    // to stl and ply, which outlive the table.
    const struct {
        const std::string& path;
        LoadOutcome (*read)(const std::string&, SceneModel&, ErrorLog&);
    } files[] = {{stl, readStl}, {ply, readPly}};
    for (const auto& f : files) {
        std::vector<double> times;
        long long triangles = 0;
        for (int r = 0; r < runs; ++r) {
            const auto start = bench::Clock::now();
            const LoadOutcome outcome = f.read(f.path, model, log);
            // The clock stops before the outcome is checked and the model reset, so neither is
            // counted.
            times.push_back(bench::msSince(start));
            if (!outcome.isLoaded()) {
                std::fprintf(stderr, "%s: %s\n", f.path.c_str(), outcome.reason.c_str());
                return 1;
            }
            triangles = outcome.triangles;
            // The same model serves all runs of both formats, so it is reset before the next read.
            model.reset();
        }
        // Sorts a copy, because the times are listed below in run order.
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        const double mb = fileSize(f.path) / 1e6;
        // The last 8 characters of the path are the file name, grid.stl or grid.ply; a name of
        // another length would need another offset. The speed divides millions of bytes by
        // seconds: 50 MB in 200 ms is 250 MB/s.
        std::printf("%-9s %9lld %7.1f %11.1f %6.0f   (", f.path.substr(f.path.size() - 8).c_str(), triangles, mb,
                    median, mb / (median / 1000.0));
        for (double t : times) std::printf(" %.1f", t);
        std::printf(" )\n");
    }
    return 0;
}
