// Our loaders and drawing paths beside the peers a user could pick instead,
// measured in one run.
//
//   bench_peers [--sizes 10000,100000,500000] [--runs 3] [--frames 5]
//               [--dir DIR] [--no-load] [--no-draw]
//
// Makes the models with the repository's generators (make_obj, make_dae) in
// DIR (default /tmp/bench_peers), then:
//   load part: each loader on each model in a process of its own (this
//   program re-run in a worker mode), the loaders interleaved, `runs` rounds;
//   prints the median time, MB/s, peak memory for the model (the worker's
//   peak resident set minus that of the same loader on a one-triangle model)
//   and the ratio of ours to each peer;
//   draw part: each path drawn offscreen at 1024 x 768 from one eye, in a
//   process per path, beside a bare glDrawElements of the same triangles in
//   the same context: the bare draw's time is the difference between frames
//   with and without it (five alternating rounds of `frames` frames,
//   medians); ratios of whole frames (the surroundings included) and of the
//   path alone (minus an empty frame).
// Peers are tinyobjloader (OBJ) and assimp (OBJ and COLLADA, no
// post-processing), when the build found them.
#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Bench.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "obj/ObjModel.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"
#include "scene/SceneNode.h"
#include "scene/SceneShape.h"
#include "visibility/Octree.h"

#ifdef BENCH_HAVE_TINYOBJ
#include <tiny_obj_loader.h>
#endif
#ifdef BENCH_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {

using bench::Clock;
using bench::msSince;

// Both worker kinds open a surface of this size, and drawPart prints the same constants in its
// heading.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Both generators make a terrain about 300 units across around the origin.
using bench::Eye;
// The pitch aims this eye at the origin: atan(300 / 450) is 33.7 degrees. drawWorker picks an eye
// by the strings used in drawPart's cases.
const Eye kWhole = {"whole", 0, 300, 450, 0, -33.7};
const Eye kEighth = {"eighth", -75, 80, 112, 0, -90};

// Absolute path of the running program. main sets it before anything else, because runWorker hands
// it to execv for each worker.
std::string self;

// --- Worker side -----------------------------------------------------------

// Loads the file with one loader; returns the triangle count, -1 on failure.
long loadWith(const std::string& kind, const std::string& file, double& ms)
{
    // Our own loaders need a GL context and the engine. Both are set up before the clock starts,
    // so the time covers the load alone.
    if (kind == "plain" || kind == "octree" || kind == "collada") {
        // Static, so the context and whatever was loaded into it are still alive when loadWorker
        // reads the peak after this function has returned.
        static test::MessageRecorder messages;
        static test::OsMesaSurface surface(kWidth, kHeight);
        Renderer& renderer = bench::offscreenEngine(surface);
        // Drains GL work left over from the engine's setup, which would otherwise be counted in
        // the load.
        glFinish();
        const Clock::time_point start = Clock::now();
        // Stays -1 when the load fails, which loadWorker turns into exit status 1.
        long triangles = -1;
        if (kind == "plain") {
            if (ObjModel* model = renderer.loadPlainModel(file)) triangles = model->triangleCount;
        } else if (kind == "octree") {
            renderer.loadModel(file);
            if (renderer.octreeModel()) triangles = renderer.triangleCount();
        } else if (renderer.loadColladaDocument(file)) {
            triangles = renderer.triangleCount();
        }
        // Waits for uploads and list building that GL may still have queued, so that they fall
        // inside the measured time.
        glFinish();
        ms = msSince(start);
        return triangles;
    }
#ifdef BENCH_HAVE_TINYOBJ
    if (kind == "tinyobj") {
        const Clock::time_point start = Clock::now();
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        // The material directory must end in a slash: "/tmp/x/m1.obj" gives "/tmp/x/", and a bare
        // "m1.obj" gives "./".
        const std::size_t slash = file.rfind('/');
        const std::string dir = slash == std::string::npos ? "./" : file.substr(0, slash + 1);
        // The last argument asks for triangulation, so each entry of num_face_vertices counted
        // below is one triangle.
        const bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, file.c_str(), dir.c_str(), true);
        ms = msSince(start);
        if (!ok) return -1;
        long triangles = 0;
        for (const tinyobj::shape_t& s : shapes) triangles += static_cast<long>(s.mesh.num_face_vertices.size());
        return triangles;
    }
#endif
#ifdef BENCH_HAVE_ASSIMP
    if (kind == "assimp-obj" || kind == "assimp-dae") {
        const Clock::time_point start = Clock::now();
        Assimp::Importer importer;
        // Flag 0 means no post-processing, so mNumFaces counts faces as the file has them; that
        // equals triangles only for a file made of triangles. The importer owns the scene, so it
        // has to be counted before the importer goes out of scope.
        const aiScene* scene = importer.ReadFile(file, 0);
        ms = msSince(start);
        if (!scene) return -1;
        long triangles = 0;
        for (unsigned i = 0; i < scene->mNumMeshes; ++i) triangles += scene->mMeshes[i]->mNumFaces;
        return triangles;
    }
#endif
    // Reached for an unknown kind, and for a peer whose library was not compiled in.
    return -1;
}

// Writes one line, "triangles ms peakKb", which loadPart reads back with sscanf; the two formats
// must change together. The peak is a high-water mark, so memory a loader has already released
// still counts. A failed load also writes its line, but the exit status makes runWorker discard
// it.
int loadWorker(const std::string& kind, const std::string& file, int fd)
{
    double ms = 0;
    const long triangles = loadWith(kind, file, ms);
    dprintf(fd, "%ld %.3f %ld\n", triangles, ms, bench::peakResidentKb());
    return triangles < 0 ? 1 : 0;
}

// Vertex, normal and colour arrays with the triangles as index triples: what
// a bare glDrawElements of a path's triangles is given.
struct Bare {
    // Parallel arrays with three floats per entry. An index names an entry, not a float: index 5
    // reads floats 15 to 17 of each array.
    std::vector<float> positions, normals, colours;
    std::vector<unsigned> indices;
};

// The plain model's triangles, one entry per normal index (as the optimized
// reader's corner table has them).
Bare bareOfObj(const ObjModel& model)
{
    Bare bare;
    // The model's normal indices are used unchanged as entry numbers, so the arrays need as many
    // entries as there are normals, including those no triangle uses.
    const std::size_t entries = model.normals.size() / 3;
    bare.positions.assign(entries * 3, 0.0f);
    bare.normals.assign(model.normals.begin(), model.normals.end());
    // Light grey remains on entries that no triangle refers to; the loop below overwrites the rest
    // with their material's diffuse colour.
    bare.colours.assign(entries * 3, 0.8f);
    for (const ObjGroup* g = model.groups.get(); g; g = g->next.get()) {
        const float* colour = model.materials[g->material].diffuse;
        for (std::uint32_t i = 0; i < g->triangleCount; ++i) {
            const ObjTriangle& t = model.triangles[g->triangles[i]];
            for (int k = 0; k < 3; ++k) {
                // Position and colour are stored under the normal's index. A later corner with the
                // same normal index overwrites them, so the result matches the model only if each
                // normal index belongs to one position and one colour.
                const std::size_t n = t.normalIndices[k];
                std::copy_n(&model.vertices[3 * static_cast<std::size_t>(t.vertexIndices[k])], 3, &bare.positions[3 * n]);
                std::copy_n(colour, 3, &bare.colours[3 * n]);
                bare.indices.push_back(static_cast<unsigned>(n));
            }
        }
    }
    return bare;
}

// The matrix is column-major, with the translation in m[12] to m[14]. A direction takes w = 0 and
// ignores it: under a shift of (5, 0, 0) the point (1, 2, 3) becomes (6, 2, 3), while the
// direction (1, 2, 3) is unchanged. in and out must be different arrays, since out[0] is written
// before in[0] is last read.
void applyMatrix(const SceneNode::Matrix& m, const float* in, float* out, bool direction)
{
    const double w = direction ? 0.0 : 1.0;
    for (int r = 0; r < 3; ++r) out[r] = static_cast<float>(m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * w);
}

// The document's triangles in world space (every node's transform applied
// on the CPU), one entry per corner position of each shape.
void addNode(Bare& bare, const SceneModel& model, const SceneNode& node, const SceneNode::Matrix& parent)
{
    // Parent on the left, so the local transform applies first. The product is passed down as the
    // parent of the children.
    const SceneNode::Matrix world = multiplyMatrices(parent, node.localTransform());
    for (int s = 0; s < node.shapeCount(); ++s) {
        const SceneShape* shape = node.shapeAt(s);
        if (!shape) continue;
        // Entries already added by earlier shapes. Corner positions count from 0 within a shape,
        // so with 8 entries before it, position 3 becomes index 11.
        const unsigned base = static_cast<unsigned>(bare.positions.size() / 3);
        for (int v = 0; v < shape->vertexCount(); ++v) {
            float p[3];
            applyMatrix(world, shape->vertex(v).data(), p, false);
            bare.positions.insert(bare.positions.end(), p, p + 3);
            // Placeholder normal, kept when no corner supplies a valid one. It also keeps the
            // three arrays the same length.
            bare.normals.insert(bare.normals.end(), {0.0f, 0.0f, 1.0f});
            bare.colours.insert(bare.colours.end(), {0.6f, 0.6f, 0.4f});
        }
        // Rounds down to whole triangles: 11 corners are read as 9.
        const int corners = shape->cornerCount() / 3 * 3;
        for (int c = 0; c < corners; ++c) {
            const SceneShape::Corner& corner = shape->corner(c);
            if (corner.position < 0 || corner.position >= shape->vertexCount()) continue;
            if (corner.normal >= 0 && corner.normal < shape->normalCount()) {
                float n[3];
                applyMatrix(world, shape->normal(corner.normal).data(), n, true);
                // There is one normal per position here, so where corners share a position but not
                // a normal, the last one read is kept.
                std::copy_n(n, 3, &bare.normals[3 * (base + corner.position)]);
            }
            bare.indices.push_back(base + static_cast<unsigned>(corner.position));
        }
    }
    for (int c = 0; c < node.childCount(); ++c)
        if (const SceneNode* child = node.childAt(c)) addNode(bare, model, *child, world);
}

// Every root starts from the document's base transform, so the bare triangles land where the base
// and node transforms together put them.
Bare bareOfDocument(const SceneModel& model)
{
    Bare bare;
    for (int i = 0; i < model.rootNodeCount(); ++i)
        if (const SceneNode* node = model.rootNodeAt(i)) addNode(bare, model, *node, model.baseTransform());
    return bare;
}

// The pointers are client addresses, which GL takes as such only while no array or element buffer
// is bound. The vectors in bare must stay unchanged and alive until glDrawElements returns.
void drawBare(const Bare& bare, const unsigned* indices, std::size_t count)
{
    // Remembered so that texturing can be switched back on for the next rendered frame; the bare
    // triangles have no texture coordinates.
    const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_COLOR_MATERIAL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, bare.positions.data());
    glNormalPointer(GL_FLOAT, 0, bare.normals.data());
    glColorPointer(3, GL_FLOAT, 0, bare.colours.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, indices);
    if (texturing) glEnable(GL_TEXTURE_2D);
}

// Each frame ends in glFinish, so the mean covers finished drawing and not just issued commands.
// frames must be at least 1, as it is the divisor; main clamps the option to that.
template <typename Draw>
double meanFrameMs(int frames, Draw draw)
{
    draw();  // warm-up (records display lists)
    glFinish();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        draw();
        glFinish();
    }
    return msSince(start) / frames;
}

// Frame times of one path from one eye: the empty frame, the frame with the
// path, and the empty frame followed by a bare glDrawElements of the same
// triangles (for the octree: of the triangles it gathered).
int drawWorker(const std::string& kind, const std::string& file, const std::string& eyeName, int frames, int fd)
{
    test::MessageRecorder messages;
    test::OsMesaSurface surface(kWidth, kHeight);
    Renderer& renderer = bench::offscreenEngine(surface);
    // Any name other than "eighth" selects the whole view.
    bench::placeEye(eyeName == "eighth" ? kEighth : kWhole);

    // Has to run before a model is loaded: this is the cost of the surroundings that drawPart
    // later subtracts.
    const double emptyMs = meanFrameMs(frames, [&] { renderer.drawFrame(); });
    Bare bare;
    if (kind == "plain") {
        ObjModel* model = renderer.loadPlainModel(file);
        if (!model) return 1;
        bare = bareOfObj(*model);
    } else if (kind == "octree") {
        renderer.loadModel(file);
        ObjModel* model = renderer.octreeModel();
        if (!model) return 1;
        // The octree path's corner arrays are parallel already and are copied as they are. Its
        // indices depend on the eye and are filled in after a frame has been drawn.
        bare.positions.assign(model->cornerPositions.begin(), model->cornerPositions.end());
        bare.normals.assign(model->normals.begin(), model->normals.end());
        bare.colours.assign(model->cornerColors.begin(), model->cornerColors.end());
    } else {
        if (!renderer.loadColladaDocument(file)) return 1;
        bare = bareOfDocument(*renderer.sceneModel());
    }
    renderer.drawFrame();  // the octree gathers what this eye sees
    long triangles = static_cast<long>(bare.indices.size() / 3);
    if (kind == "octree") {
        // Copied out, so that the bare draw keeps its own index list whatever later frames do with
        // the renderer's. Without the frame drawn above, there would be no gathered set for this
        // eye.
        const int count = Viewer::instance().octree()->gatheredIndexCount();
        bare.indices.assign(renderer.visibleIndices(), renderer.visibleIndices() + count);
        triangles = count / 3;
    }
    // Rounds of path frames and of path frames followed by the bare draw,
    // alternating, so both see the same state of the machine; the bare
    // draw's time is the difference.
    std::vector<double> path, withBare;
    for (int round = 0; round < 5; ++round) {
        path.push_back(meanFrameMs(frames, [&] { renderer.drawFrame(); }));
        withBare.push_back(meanFrameMs(frames, [&] {
            renderer.drawFrame();
            drawBare(bare, bare.indices.data(), bare.indices.size());
        }));
    }
    std::sort(path.begin(), path.end());
    std::sort(withBare.begin(), withBare.end());
    // The middle of five sorted rounds. This index, the round count above and the "5 rounds" in
    // drawPart's heading belong together.
    const double pathMs = path[2];
    // Expressed as a whole frame, so that it compares with pathMs. With an empty frame of 2 ms, a
    // path frame of 10 and a combined frame of 14, the bare draw takes 4 and bareMs is 6.
    const double bareMs = emptyMs + (withBare[2] - pathMs);
    dprintf(fd, "%ld %.3f %.3f %.3f\n", triangles, emptyMs, pathMs, bareMs);
    return 0;
}

// --- Parent side -----------------------------------------------------------

// Runs this program in a worker mode; the worker's results come back on a
// pipe, its own output is dropped. Empty on failure.
std::string runWorker(const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Anything the worker prints is dropped, so results have to go through the pipe's
        // descriptor.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<std::string> all = {self};
        all.insert(all.end(), args.begin(), args.end());
        // The pipe's write end stays open across execv, and its number travels as the last
        // argument. That makes 5 arguments for a load worker and 7 for a draw worker, the counts
        // main tests for.
        all.push_back(std::to_string(fds[1]));
        std::vector<char*> argv;
        // These pointers lead into the strings of all, which must not be changed between here and
        // execv.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        // Reached only if execv fails. _exit leaves the stdio buffers inherited from the parent
        // unflushed, so the parent's pending table rows are not printed twice. Status 127 makes
        // the parent return an empty string.
        _exit(127);
    }
    // While the parent held its own copy of the write end, the read loop would never see the end
    // of the data.
    close(fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading to the end, so a worker can't block on a full pipe while the
    // parent waits for it.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return out;
}

// Sorts its own copy, so the caller's order is kept. An even count averages the middle two: {4,
// 10} gives 7. An empty list gives NAN, which carries through the arithmetic and shows up in the
// table as nan.
double median(std::vector<double> v)
{
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool makeModel(const std::string& dir, long triangles, const char* ext, std::string& path)
{
    path = dir + "/m" + std::to_string(triangles) + ext;
    struct stat info;
    // An existing file is reused between parts and between runs. After a change to a generator,
    // delete the files in the directory or the old models are measured.
    if (stat(path.c_str(), &info) == 0) return true;
    // ext[1] is 'o' for ".obj" and 'd' for ".dae". The generators take their arguments in opposite
    // orders: count then path for OBJ, path then count for COLLADA.
    const std::string cmd = std::string(ext[1] == 'o' ? BENCH_MAKE_OBJ : BENCH_MAKE_DAE) + " " +
                            (ext[1] == 'o' ? std::to_string(triangles) + " " + path
                                           : path + " " + std::to_string(triangles)) + " >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// Decimal megabytes, for the MB/s column; the memory columns divide kilobytes by 1024 instead.
double fileMb(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size / 1.0e6 : 0.0;
}

struct Loader {
    // Serves as the worker's kind, the key of the result maps and the name passed to ratio, so it
    // must match the strings tested in loadWith.
    const char* name;
    const char* ext;
    bool ours;
};

// The order here is both the order of runs within a round and the order of table rows.
const std::vector<Loader>& loaders()
{
    static const std::vector<Loader> all = {
        {"plain", ".obj", true},
        {"octree", ".obj", true},
#ifdef BENCH_HAVE_TINYOBJ
        {"tinyobj", ".obj", false},
#endif
#ifdef BENCH_HAVE_ASSIMP
        {"assimp-obj", ".obj", false},
#endif
        {"collada", ".dae", true},
#ifdef BENCH_HAVE_ASSIMP
        {"assimp-dae", ".dae", false},
#endif
    };
    return all;
}

struct LoadResult {
    double ms = NAN;
    double mb = NAN;  // peak for the model, MB
};

void loadPart(const std::string& dir, const std::vector<long>& sizes, int runs)
{
    // Peak of each loader on a one-triangle model: the cost of the process, its libraries and, for
    // ours, the engine. It is subtracted from the later peaks.
    std::map<std::string, double> basePeakKb;
    std::string tinyObj, tinyDae;
    makeModel(dir, 1, ".obj", tinyObj);
    makeModel(dir, 1, ".dae", tinyDae);
    for (const Loader& l : loaders()) {
        std::vector<double> peaks;
        for (int r = 0; r < runs; ++r) {
            const std::string out = runWorker({"--load-worker", l.name, l.ext[1] == 'o' ? tinyObj : tinyDae});
            long tris = 0, kb = 0;
            double ms = 0;
            if (std::sscanf(out.c_str(), "%ld %lf %ld", &tris, &ms, &kb) == 3) peaks.push_back(kb);
        }
        basePeakKb[l.name] = median(peaks);
    }

    std::printf("Load: median of %d runs, each in its own process, loaders interleaved\n", runs);
    std::printf("%-9s %-11s %9s %8s %9s %9s %12s\n", "model", "loader", "triangles", "ms", "MB/s", "peak MB",
                "(base MB)");
    for (long size : sizes) {
        std::string obj, dae;
        if (!makeModel(dir, size, ".obj", obj) || !makeModel(dir, size, ".dae", dae)) {
            std::fprintf(stderr, "cannot make the %ld-triangle models in %s\n", size, dir.c_str());
            continue;
        }
        std::map<std::string, std::vector<double>> times, peaks;
        std::map<std::string, long> counts;
        for (int r = 0; r < runs; ++r) {
            for (const Loader& l : loaders()) {
                const std::string out = runWorker({"--load-worker", l.name, l.ext[1] == 'o' ? obj : dae});
                long tris = 0, kb = 0;
                double ms = 0;
                // A failed run is left out and the median is taken over the rest. If all runs of a
                // loader fail, its row shows 0 triangles and nan.
                if (std::sscanf(out.c_str(), "%ld %lf %ld", &tris, &ms, &kb) != 3) continue;
                times[l.name].push_back(ms);
                peaks[l.name].push_back(kb);
                counts[l.name] = tris;
            }
        }
        std::map<std::string, LoadResult> results;
        for (const Loader& l : loaders()) {
            LoadResult& r = results[l.name];
            r.ms = median(times[l.name]);
            // For example, a median peak of 307200 KB over a base of 102400 KB gives 200 MB for
            // the model.
            r.mb = (median(peaks[l.name]) - basePeakKb[l.name]) / 1024.0;
            // File size over seconds: 25 MB in 500 ms is 50 MB/s.
            const double mbps = fileMb(l.ext[1] == 'o' ? obj : dae) / (r.ms / 1000.0);
            std::printf("%-9s %-11s %9ld %8.1f %9.1f %9.1f %12.1f\n",
                        (std::to_string(size / 1000) + "k" + l.ext).c_str(), l.name, counts[l.name], r.ms, mbps,
                        r.mb, basePeakKb[l.name] / 1024.0);
        }
        // Prints nothing for a peer that was not built, since only entries of loaders() get a
        // result. Below 1, ours is faster or smaller. The memory line adds a second ratio against
        // the peer's peak with its base left in.
        auto ratio = [&](const char* ours, const char* peer, bool memory) {
            if (!results.count(peer) || !results.count(ours)) return;
            const LoadResult& a = results[ours];
            const LoadResult& b = results[peer];
            if (memory)
                std::printf("  ratio %-7s / %-10s memory %.2f (ours for the model / peer's whole peak %.2f)\n", ours,
                            peer, a.mb / b.mb, a.mb / ((median(peaks[peer]) / 1024.0)));
            else
                std::printf("  ratio %-7s / %-10s time %.2f\n", ours, peer, a.ms / b.ms);
        };
        for (const char* ours : {"plain", "octree"}) {
            ratio(ours, "tinyobj", false);
            ratio(ours, "assimp-obj", false);
        }
        ratio("collada", "assimp-dae", false);
        for (const char* ours : {"plain", "octree"}) ratio(ours, "tinyobj", true);
        ratio("collada", "assimp-dae", true);
    }
}

void drawPart(const std::string& dir, const std::vector<long>& sizes, int frames)
{
    std::printf("\nDraw: offscreen %dx%d, medians of 5 rounds of %d frames; 'frame' includes the surroundings\n"
                "(sky, sphere); 'alone' is minus the empty frame; bare = the empty frame plus a glDrawElements\n"
                "of the same triangles in the same context\n",
                kWidth, kHeight, frames);
    std::printf("%-9s %-8s %-7s %9s %8s %8s %8s %11s %11s\n", "model", "path", "eye", "triangles", "empty",
                "frame", "bare", "frame/bare", "alone/bare");
    // kind and eye are passed to the worker as they are; ext selects which generated model it
    // opens.
    struct Case {
        const char* kind;
        const char* ext;
        const char* eye;
    };
    const Case cases[] = {{"collada", ".dae", "whole"}, {"plain", ".obj", "whole"},
                          {"octree", ".obj", "whole"}, {"octree", ".obj", "eighth"}};
    for (long size : sizes) {
        // Stay NAN if their case fails, so the closing ratio prints nan instead of a made-up
        // number.
        double plainWhole = NAN, octreeEighth = NAN;
        for (const Case& c : cases) {
            std::string file;
            if (!makeModel(dir, size, c.ext, file)) continue;
            const std::string out =
                runWorker({"--draw-worker", c.kind, file, c.eye, std::to_string(frames)});
            long tris = 0;
            double empty = 0, path = 0, bare = 0;
            if (std::sscanf(out.c_str(), "%ld %lf %lf %lf", &tris, &empty, &path, &bare) != 4) {
                std::printf("%-9s %-8s %-7s failed\n", (std::to_string(size / 1000) + "k").c_str(), c.kind, c.eye);
                continue;
            }
            // Both times contain the empty frame. With empty 2, path 10 and bare 6, frame/bare is
            // 1.67 but alone/bare is 8 / 4 = 2.00. Timing noise can push the bare share to zero or
            // below, and the last column then prints nan.
            const double alone = path - empty, bareAlone = bare - empty;
            std::printf("%-9s %-8s %-7s %9ld %8.2f %8.2f %8.2f %11.2f %11.2f\n",
                        (std::to_string(size / 1000) + "k").c_str(), c.kind, c.eye, tris, empty, path, bare,
                        path / bare, bareAlone > 0 ? alone / bareAlone : NAN);
            // The plain path has a single case, the whole view, so its kind is enough; the octree
            // has two and needs the eye checked as well.
            if (!std::strcmp(c.kind, "plain")) plainWhole = path;
            if (!std::strcmp(c.kind, "octree") && !std::strcmp(c.eye, "eighth")) octreeEighth = path;
        }
        std::printf("  ratio octree eighth / plain whole (frames) %.2f\n", octreeEighth / plainWhole);
    }
}

// Reads comma-separated numbers and drops those that aren't positive. Each pass moves forward or
// stops at text that is no number, so "10000,x,500" yields just 10000.
std::vector<long> parseSizes(const char* text)
{
    std::vector<long> sizes;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) break;
        if (v > 0) sizes.push_back(v);
        p = *end == ',' ? end + 1 : end;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv)
{
    char exe[4096];
    // readlink doesn't terminate the string, so its returned length is used. The link gives an
    // absolute path, which still works for execv after the change of directory below.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    self = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : argv[0];
    // Workers find the sky images relative to the repository.
    if (chdir(VIEWER_SOURCE_DIR) != 0) std::perror(VIEWER_SOURCE_DIR);

    // Worker modes are recognised by flag and exact argument count, before the options are parsed.
    if (argc == 5 && !std::strcmp(argv[1], "--load-worker")) return loadWorker(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 7 && !std::strcmp(argv[1], "--draw-worker"))
        return drawWorker(argv[2], argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]));

    std::vector<long> sizes = {10000, 100000, 500000};
    int runs = 3, frames = 5;
    std::string dir = "/tmp/bench_peers";
    bool load = true, draw = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) sizes = parseSizes(argv[++i]);
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--frames" && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (a == "--no-load") load = false;
        else if (a == "--no-draw") draw = false;
        else {
            std::fprintf(stderr, "usage: %s [--sizes N,N,...] [--runs N] [--frames N] [--dir DIR] [--no-load] "
                                 "[--no-draw]\n", argv[0]);
            return 2;
        }
    }
    // The result is ignored because the directory usually exists already. A relative --dir is
    // resolved from VIEWER_SOURCE_DIR, the working directory by now, and only its last component
    // is created.
    mkdir(dir.c_str(), 0755);
    if (load) loadPart(dir, sizes, runs);
    if (draw) drawPart(dir, sizes, frames);
    return 0;
}
