// Load time and peak memory of a large .glb: a terrain grid of about
// TRIANGLES triangles (500,000 by default; positions, normals and 32-bit
// indices in the binary chunk) written to DIR, then read RUNS times by our
// reader and by assimp's glTF importer, interleaved, each read in a fresh
// process of its own (this program again), with the medians.
//
//   build/tests/bench_gltf [TRIANGLES] [RUNS] [DIR]
//   build/tests/bench_gltf --read ours|assimp FILE   (one read: "ms kB")
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Bench.h"
#include "base/ErrorLog.h"
#include "gltf/GltfReader.h"
#include "scene/SceneModel.h"

#ifdef BENCH_HAVE_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/cimport.h>
#endif

namespace {

// Appends the value's bytes in the machine's own order. GLB is little-endian, so the file comes
// out right only on a little-endian machine. The callers name T explicitly, which fixes the width
// written whatever the type of the expression.
template <typename T>
void put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The binary chunk holds positions, then normals, then indices, with vertex (i, j) at index i * n
// + j. For 1 row and 2 columns, n is 3: 6 vertices take 72 bytes of positions, normals start at
// 72, indices at 144, and 12 indices end the chunk at 192.
void writeGlb(int rows, int cols, const std::string& path)
{
    const int n = cols + 1;
    std::string bin;
    const std::size_t vertices = std::size_t(rows + 1) * std::size_t(n);
    // Stays within -20 to 20, the y bounds that the JSON below writes as constants; a change of
    // the amplitude has to be made there too.
    auto height = [](int i, int j) { return 20.0f * std::sin(i * 0.05f) * std::cos(j * 0.07f); };
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j < n; ++j) {
            put<float>(bin, static_cast<float>(i));
            put<float>(bin, height(i, j));
            put<float>(bin, static_cast<float>(j));
        }
    const std::size_t normalsAt = bin.size();
    // One normal for each position, since both accessors state the same count. All point straight
    // up instead of following the surface.
    for (std::size_t v = 0; v < vertices; ++v) {
        put<float>(bin, 0.0f);
        put<float>(bin, 1.0f);
        put<float>(bin, 0.0f);
    }
    const std::size_t indicesAt = bin.size();
    std::size_t indices = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const std::uint32_t a = i * n + j, b = (i + 1) * n + j, c = (i + 1) * n + j + 1, d = i * n + j + 1;
            // Both triangles run counterclockwise seen from +y, in agreement with the normals.
            // With n = 3 the first quad has a = 0, b = 3, c = 4, d = 1 and gives 0 4 3 and 0 1 4.
            for (std::uint32_t k : {a, c, b, a, d, c}) put<std::uint32_t>(bin, k);
            indices += 6;
        }
    // The view offsets are the sizes noted while bin was filled, so the JSON can only be built
    // afterwards. Component type 5126 is a 32-bit float and 5125 an unsigned 32-bit integer,
    // matching the put calls above.
    const std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) +
        "}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(normalsAt) +
        "},{\"buffer\":0,\"byteOffset\":" + std::to_string(normalsAt) + ",\"byteLength\":" +
        std::to_string(indicesAt - normalsAt) + "},{\"buffer\":0,\"byteOffset\":" + std::to_string(indicesAt) +
        ",\"byteLength\":" + std::to_string(bin.size() - indicesAt) +
        "}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"type\":\"VEC3\",\"count\":" +
        std::to_string(vertices) + ",\"min\":[0,-20,0],\"max\":[" + std::to_string(rows) + ",20," +
        std::to_string(cols) + "]},{\"bufferView\":1,\"componentType\":5126,\"type\":\"VEC3\",\"count\":" +
        std::to_string(vertices) + "},{\"bufferView\":2,\"componentType\":5125,\"type\":\"SCALAR\",\"count\":" +
        std::to_string(indices) +
        "}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1},\"indices\":2}]}],"
        "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
    // GLB chunks must end on a 4-byte boundary, and a JSON chunk is padded with spaces. The binary
    // chunk needs no padding because it holds 4-byte values only.
    std::string text = json;
    while (text.size() % 4) text.push_back(' ');
    std::string out = "glTF";
    put<std::uint32_t>(out, 2);
    // Whole file length: the 12-byte header, then 8 bytes of length and type before each of the
    // two chunks. It uses the padded text size, so it has to follow the padding.
    put<std::uint32_t>(out, static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
    put<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    out += "JSON" + text;
    put<std::uint32_t>(out, static_cast<std::uint32_t>(bin.size()));
    // The explicit length keeps the zero byte of the chunk type; built from the bare literal, the
    // string would stop after three characters and shift the data by one byte.
    out += std::string("BIN\0", 4) + bin;
    std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// One read in this process: prints "ms peak-kB triangles".
int readOnce(const std::string& who, const std::string& path)
{
    const auto start = bench::Clock::now();
    long long triangles = -1;
    if (who == "ours") {
        ErrorLog log("bench_gltf_log.txt");
        SceneModel model(log);
        const LoadOutcome outcome = readGltfScene(path, model, log);
        if (!outcome.isLoaded()) {
            // The reason goes to stderr, which the parent does not capture; the exit code 1 makes
            // runChild discard the run.
            std::fprintf(stderr, "%s: %s\n", path.c_str(), outcome.reason.c_str());
            return 1;
        }
        triangles = outcome.triangles;
        const double ms = bench::msSince(start);
        std::printf("%.1f %ld %lld\n", ms, bench::peakResidentKb(), triangles);
        return 0;
    }
#ifdef BENCH_HAVE_ASSIMP
    const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
    if (!scene) {
        std::fprintf(stderr, "assimp: %s\n", aiGetErrorString());
        return 1;
    }
    triangles = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += scene->mMeshes[m]->mNumFaces;
    // Taken after the faces are counted and before the import is released, so the count is timed
    // and the release is not.
    const double ms = bench::msSince(start);
    std::printf("%.1f %ld %lld\n", ms, bench::peakResidentKb(), triangles);
    aiReleaseImport(scene);
    return 0;
#else
    // Failing here leaves the assimp list empty, and the table then reports that no run succeeded.
    std::fprintf(stderr, "built without assimp\n");
    return 1;
#endif
}

// Filled from the line a child prints; the order of time, memory and triangles is shared by the
// printf calls in readOnce and the sscanf in runChild.
struct Run {
    double ms = 0;
    long kb = 0;
    long long triangles = 0;
};

// Starts this program again with --read and parses its output. Peak memory is a high-water mark of
// a process, so reads sharing one process would hide each other's figures. execl does not search
// PATH, so self must be usable as a path.
bool runChild(const char* self, const std::string& who, const std::string& path, Run& run)
{
    int pipes[2];
    if (pipe(pipes) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipes[1], 1);
        close(pipes[0]);
        execl(self, self, "--read", who.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, and the nonzero code marks the run as failed.
        _exit(127);
    }
    // The parent has to drop its own write end, or the read loop would never see end of file after
    // the child exits.
    close(pipes[1]);
    // Zero-filled, and the loop leaves the last byte alone, so sscanf gets a terminated string
    // however much arrives.
    char text[256] = {};
    std::size_t got = 0;
    ssize_t n;
    while (got + 1 < sizeof text && (n = read(pipes[0], text + got, sizeof text - 1 - got)) > 0) got += std::size_t(n);
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(text, "%lf %ld %lld", &run.ms, &run.kb, &run.triangles) == 3;
}

// Takes a copy, so the caller's list keeps its run order. The list must not be empty; an even
// count gives the upper middle value, 3 for 1 2 3 4.
template <typename T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0) return readOnce(argv[2], argv[3]);
    const long long wanted = argc > 1 ? std::atoll(argv[1]) : 500000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string dir = argc > 3 ? argv[3] : "/tmp/bench_gltf";
    mkdir(dir.c_str(), 0755);
    // Two triangles a quad, at most 1000 quads a row, with the rows rounded up: 500,000 triangles
    // give 1000 x 250 quads, while 3001 give 1500 quads wanted, hence 2 rows and 4000 triangles.
    const int cols = static_cast<int>(std::min<long long>(1000, std::max<long long>(1, wanted / 2)));
    const int rows = static_cast<int>(std::max<long long>(1, (wanted / 2 + cols - 1) / cols));
    const std::string path = dir + "/grid.glb";
    writeGlb(rows, cols, path);
    struct stat info;
    stat(path.c_str(), &info);
    std::vector<Run> ours, theirs;
    // Alternating the readers spreads any slow change in the machine's load over both instead of
    // favouring one.
    for (int r = 0; r < runs; ++r) {
        Run run;
        if (runChild(argv[0], "ours", path, run)) ours.push_back(run);
        if (runChild(argv[0], "assimp", path, run)) theirs.push_back(run);
    }
    std::printf("%s: %.1f MB, %d runs each, interleaved, each read in a fresh process\n", path.c_str(),
                info.st_size / 1e6, runs);
    std::printf("reader     triangles   median ms   median peak MB   (runs: ms)\n");
    for (const auto& [name, list] : {std::pair<const char*, std::vector<Run>&>{"ours", ours}, {"assimp", theirs}}) {
        if (list.empty()) {
            std::printf("%-8s   (no run succeeded)\n", name);
            continue;
        }
        std::vector<double> ms;
        std::vector<long> kb;
        for (const Run& run : list) ms.push_back(run.ms), kb.push_back(run.kb);
        // The triangle count of the first run stands for all, as they read the same file. Memory
        // goes from kB to MB by 1024, unlike the file size above, which is in millions of bytes.
        std::printf("%-8s %11lld %11.1f %16.1f   (", name, list.front().triangles, median(ms), median(kb) / 1024.0);
        for (double t : ms) std::printf(" %.1f", t);
        std::printf(" )\n");
    }
    return 0;
}
