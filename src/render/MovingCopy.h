// The simplified copies of large models that frames draw while the view
// moves: what a copy holds (runs of one material, each an indexed mesh with
// texture coordinates and colours), how one is taken from each kind of slot
// (the document, the plain and the octree OBJ model), how it is simplified
// (meshoptimizer) on a thread of its own, and how it is drawn.
//
// A copy is taken on the GUI thread (a plain copy of the triangles as they
// are drawn, placed and coloured), then welded and simplified on a
// background thread that owns that copy: the model it came from may be
// replaced or freed at any time meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "base/ZeroedArray.h"

class Octree;
class SceneModel;
struct ObjModel;

// One vertex of a copy; every field is set (zero where the model has no such
// datum), so vertices alike in every byte are the same vertex.
struct CopyVertex {
    float position[3];
    float normal[3];    // unit length
    float texCoord[2];  // (0, 0) for an untextured run
    float color[3];     // white for a textured run
};
static_assert(sizeof(CopyVertex) == 11 * sizeof(float), "CopyVertex is packed floats");

// Triangles drawn with one material: untextured in their vertex colours, or
// with the texture of `material` in white.
struct CopyRun {
    int material = -1;      // the slot's material index (OBJ) or entry (document)
    bool textured = false;  // texture coordinates are drawn, the colours are not
    // Large arrays are mappings of their own, given back to the system as
    // soon as they go: a copy's making holds its memory only that long.
    ZeroedVector<CopyVertex> vertices;
    ZeroedVector<std::uint32_t> indices;  // three a triangle, into vertices
};

struct CopyMesh {
    std::vector<CopyRun> runs;
    // Positions are in the document's world (its base and node transforms
    // applied): the copy is drawn without the scene's walk.
    bool placed = false;

    std::int64_t triangles() const;
};

// --- Taking a copy (GUI thread; the model is only read) ---
// The triangles the plain slot draws, one run per group and texturing (the
// triangles of a textured group without texture coordinates apart), in the
// group's diffuse colour; a run is textured when the model has a colour map
// for its material (`textured` is told which materials do).
CopyMesh copyOfObjModel(const ObjModel& model, const std::vector<unsigned>& materialTextures);
// The triangles the octree's leaves hold, each once, from the model's corner
// arrays: one run per material with a colour map, and one per diffuse colour
// for the rest.
CopyMesh copyOfOctreeModel(const ObjModel& model, const Octree& root);
// The document's triangles as a frame draws them, placed by the walk (node
// and instance transforms, bound materials, mirrored faces turned round).
// Empty for a scene whose drawing may change from frame to frame (animation
// channels, skins or morphs): that one is always drawn in full.
CopyMesh copyOfScene(const SceneModel& scene);

// --- Simplifying ---
// Welds each run's identical vertices, then simplifies every run to its
// share of `targetTriangles` (meshopt_simplify; meshopt_simplifySloppy where
// that stops short of the share). Runs keep their material, texturing and
// order; vertices keep their attributes. Gives up (an empty mesh) once
// `cancelled` is set.
CopyMesh simplifyCopy(CopyMesh mesh, std::int64_t targetTriangles, const std::atomic<bool>* cancelled = nullptr);

// A copy simplified on a thread of its own, which owns the copy. Discarding
// the build (destruction) tells the thread to stop and waits for it.
class CopyBuild {
public:
    CopyBuild(CopyMesh mesh, std::int64_t targetTriangles);
    ~CopyBuild();
    CopyBuild(const CopyBuild&) = delete;
    CopyBuild& operator=(const CopyBuild&) = delete;

    // Tells the thread to stop at its next run; it ends on its own.
    void cancel() { state_->cancelled.store(true, std::memory_order_relaxed); }
    // True once the simplified copy is there to take.
    bool done() const { return state_->done.load(std::memory_order_acquire); }
    // The simplified copy, once done (empty before, and after one take).
    CopyMesh take();
    // Waits until done.
    void wait();

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> done{false};
        CopyMesh result;
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// --- Drawing (context current) ---
// Draws the copy with the current transform: vertex, normal and colour
// arrays (texture coordinates for the textured runs, with the texture
// `textureOf(material)` gives; 0 draws the run untextured), one
// glDrawElements per run, GL_COLOR_MATERIAL on. `normalFactor` scales the
// normals handed to GL (1: as stored). Leaves the client array states, the
// texture binding and GL_TEXTURE_2D as it found them.
template <typename TextureOf>
void drawCopy(const CopyMesh& mesh, TextureOf textureOf, double normalFactor);
void drawCopyRun(const CopyRun& run, unsigned texture, double normalFactor);

template <typename TextureOf>
void drawCopy(const CopyMesh& mesh, TextureOf textureOf, double normalFactor)
{
    for (const CopyRun& run : mesh.runs) drawCopyRun(run, run.textured ? textureOf(run.material) : 0u, normalFactor);
}
