// The skinned and morphed instances of a scene, with what posing them reads
// prepared once: the rest positions and normals of each, the targets of its
// morph as plain arrays and the vertex each normal follows. Posing gathers
// the world matrices of the joints and instances in one walk of the scene,
// makes each skin's joint matrices once, then deforms every vertex in one
// pass (split over threads when there are enough of them); an instance
// whose joint matrices and morph weights are those of its last pose is left
// as it is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "scene/SceneParts.h"

class SceneModel;
class SceneShape;
struct ShapeInstance;

class SceneDeformers {
public:
    SceneDeformers();
    ~SceneDeformers();
    SceneDeformers(const SceneDeformers&) = delete;
    SceneDeformers& operator=(const SceneDeformers&) = delete;

    // An instance whose entry draws instance.deformed, a deformable copy of
    // `base`, deformed by instance.skin and instance.morph (either may be
    // null). The instance and both shapes must outlive the deformers.
    void add(ShapeInstance& instance, const SceneShape& base);
    void clear();
    int count() const { return static_cast<int>(deformers_.size()); }
    // At most this many threads a pass (0: as many as pay, by the vertex
    // count and the cores).
    void setThreads(int threads) { threads_ = threads; }

    // Poses every instance placed in the model's walk: a skinned vertex goes
    // to sum w * (inverse(T) * inverse(N) * J * B * S) v, where N is the
    // world matrix of the instance's node, T the instance's transform (the
    // entry is drawn under N * T), J a joint's world matrix, B its inverse
    // bind matrix and S the bind shape matrix: the world place the skin
    // gives it. A vertex without influences (or a joint not placed) goes to
    // inverse(T) * S v, which is v when T is the bind shape matrix. Normals by the inverse transposes, unit at
    // the document's normal scale. A morph blends first, by its method (see
    // SceneMorph).
    void pose(const SceneModel& model);

private:
    struct Deformer;
    void poseOne(Deformer& d, const SceneMatrix* world, const std::vector<const SceneMatrix*>& joints);

    std::vector<std::unique_ptr<Deformer>> deformers_;
    // Where the walk's gathering puts each joint's and instance's world:
    // made at the first pose after the deformers changed.
    std::unordered_map<const SceneNode*, int> nodeSlots_;
    std::unordered_map<const ShapeInstance*, int> instanceSlots_;
    bool slotsMade_ = false;
    int threads_ = 0;
};
