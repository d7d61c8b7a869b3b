/*
 * Reads an OFF file by walking the same bytes twice: the first walk checks every face and counts
 * the triangles, the second fills a mesh allocated for exactly that count. Both walks run the same
 * code, so the count and the corners added follow the same rules. Each step runs only while the
 * outcome so far is loaded, and a failure in any of them leaves the model reset.
 */
#include "off/OffReader.h"

#include <cstdint>
#include <string_view>

#include "base/LoadFailure.h"
#include "scene/MeshBuilder.h"
#include "scene/MeshFile.h"
#include "scene/SceneModel.h"

namespace {

struct Counts {
    std::int64_t vertices = 0;
    std::int64_t faces = 0;
    // Byte offset just past the line of the counts, where both walks start.
    std::size_t bodyStart = 0;
};

LoadOutcome readCounts(std::string_view bytes, Counts& counts)
{
    MeshText text(bytes, 0, true);
    std::string_view word;
    if (!text.token(word) || word != "OFF") return LoadOutcome::refused("not an OFF file (no \"OFF\" first)");
    // The edge count has to be there, but nothing uses it.
    std::int64_t edges = 0;
    if (!text.readCount(counts.vertices) || !text.readCount(counts.faces) || !text.readCount(edges))
        return LoadOutcome::refused("line " + std::to_string(text.line()) + ": the vertex, face and edge counts expected");
    text.skipLine();
    counts.bodyStart = text.position();
    // A vertex line takes at least six characters ("0 0 0\n"), a face two.
    const std::int64_t left = static_cast<std::int64_t>(bytes.size() - counts.bodyStart);
    // Dividing the space left, rather than multiplying the counts, keeps a huge count from
    // overflowing. The first test bounds the vertices, so the product in the second is small. With
    // 100 bytes left and 10 vertices, 40 bytes remain for at most 20 faces.
    if (counts.vertices > left / 6 || counts.faces > (left - counts.vertices * 6) / 2)
        return LoadOutcome::refused("the counts (" + std::to_string(counts.vertices) + " vertices, " +
                                    std::to_string(counts.faces) + " faces) are more than the file holds");
    return LoadOutcome::loaded(0);
}

// One walk of the vertices and faces; with `shape` null it checks them and
// counts the triangles, otherwise it fills the shape.
LoadOutcome walk(std::string_view bytes, const Counts& counts, SceneShape* shape, std::int64_t& triangles)
{
    MeshText text(bytes, counts.bodyStart, true);
    triangles = 0;
    // Holds the text by reference, so the message gives the line reached when the reading failed.
    auto refuse = [&text](const std::string& what) {
        return LoadOutcome::refused("line " + std::to_string(text.line()) + ": " + what);
    };
    for (std::int64_t v = 0; v < counts.vertices; ++v) {
        double xyz[3];
        for (double& c : xyz)
            if (!text.readFloat(c)) return refuse("vertex " + std::to_string(v + 1) + " needs three numbers");
        if (shape) shape->addVertex(xyz[0], xyz[1], xyz[2]);
        text.skipLine();
    }
    for (std::int64_t f = 0; f < counts.faces; ++f) {
        std::int64_t count = 0;
        if (!text.readCount(count)) return refuse("face " + std::to_string(f + 1) + " needs its corner count");
        // An index takes at least a separator and a digit, hence two bytes per corner. This bounds
        // the count before it enters the triangle sum.
        if (count > static_cast<std::int64_t>(bytes.size() - text.position()) / 2)
            return refuse("face " + std::to_string(f + 1) + " has more corners than the file holds");
        // A fan of 5 corners makes 3 triangles. Faces with fewer than 3 corners add none, yet
        // their indices are still read and checked.
        if (count >= 3) {
            triangles += count - 2;
            if (triangles > MeshBuilder::kMaxTriangles) return LoadOutcome::refused(MeshBuilder::tooManyTriangles());
        }
        std::int64_t first = 0, previous = 0;
        for (std::int64_t k = 0; k < count; ++k) {
            std::int64_t index = 0;
            if (!text.readInteger(index)) return refuse("face " + std::to_string(f + 1) + " needs " + std::to_string(count) + " indices");
            if (index < 0 || index >= counts.vertices)
                return refuse("face " + std::to_string(f + 1) + " names vertex " + std::to_string(index) + " of " +
                              std::to_string(counts.vertices));
            // For the indices 4 7 9 2, the third corner adds 4 7 9 and the fourth adds 4 9 2.
            // `previous` must therefore be updated only after this step.
            if (k >= 2 && shape)
                for (std::int64_t corner : {first, previous, index})
                    shape->addCorner(static_cast<int>(corner), SceneShape::kAbsent, SceneShape::kAbsent, 0);
            if (k == 0) first = index;
            previous = index;
        }
        text.skipLine();  // a face's colour, if any
    }
    return LoadOutcome::loaded(triangles);
}

}  // namespace

LoadOutcome readOff(const std::string& path, SceneModel& model, ErrorLog& log)
{
    MeshFile file;
    MeshBuilder mesh(model, log, path);
    if (!file.load(path)) return LoadOutcome::failed(kCannotOpenReason);
    const std::string_view bytes = file.bytes();
    Counts counts;
    std::int64_t triangles = 0;
    LoadOutcome outcome = readCounts(bytes, counts);
    if (outcome.isLoaded()) outcome = walk(bytes, counts, nullptr, triangles);
    // Has to stand between the walks: it needs the total from the first, and the second writes
    // into what it reserves.
    if (outcome.isLoaded()) outcome = mesh.allocate(counts.vertices, 0, 0, triangles);
    if (outcome.isLoaded()) outcome = walk(bytes, counts, &mesh.shape(), triangles);
    if (outcome.isLoaded()) outcome = mesh.finish();
    // Asked once the reading is over and put above any other outcome, since a refusal may come
    // only from the altered bytes.
    if (file.changed()) outcome = LoadOutcome::failed(kFileChangedReason);
    if (!outcome.isLoaded()) model.reset();
    return outcome;
}
