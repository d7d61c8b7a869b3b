/*
 * Decides per frame whether simplified copies stand in for the large models, and keeps those
 * copies in step with what is loaded. beginFrame settles the choice, copyFor hands out copies
 * under it, and endFrame records the timing that the next beginFrame judges by. After the frame,
 * update starts builds for new models and collects finished ones. A model is recognised by its
 * address together with its serial, so a new model at a reused address still counts as a change.
 */
#include "render/MovingDrawing.h"

#include <new>
#include <system_error>

#include "obj/ObjModel.h"
#include "render/LoadedModels.h"
#include "scene/SceneModel.h"
#include "visibility/Octree.h"

MovingDrawing::MovingDrawing() = default;
MovingDrawing::~MovingDrawing() = default;

bool MovingDrawing::beginFrame(const View& view, bool animating, bool capture, platform::Tick now)
{
    // The first frame has no earlier view to differ from, so it does not count as movement.
    const bool changed = haveView_ && view != lastView_;
    lastView_ = view;
    haveView_ = true;
    if (changed || animating) {
        lastMove_ = now;
        moved_ = true;
    }
    // A move at tick 1000 still holds at 1249 and has ended at 1250. Clearing moved_ then keeps an
    // old lastMove_ from being compared again until something moves.
    const bool moving = moved_ && static_cast<platform::Tick>(now - lastMove_) < kHoldMs;
    if (!moving) moved_ = false;
    const bool slow = assumeSlow_ || lastFullMs_ > kSlowFrameMs;
    drawCopies_ = enabled_ && moving && slow && !capture;
    return drawCopies_;
}

const CopyMesh* MovingDrawing::copyFor(Slot slot) const
{
    return drawCopies_ ? builtCopy(slot) : nullptr;
}

// An empty result, as a cancelled simplification gives, counts as no copy, so the slot is drawn in
// full.
const CopyMesh* MovingDrawing::builtCopy(Slot slot) const
{
    const Entry& entry = entries_[slot];
    return entry.copy && !entry.copy->runs.empty() ? entry.copy.get() : nullptr;
}

void MovingDrawing::endFrame(bool drewCopy, platform::Tick elapsedMs)
{
    lastDrewCopy_ = drewCopy;
    // Copy frames leave the measure alone. After a full frame of 80 ms, a copy frame of 15 ms must
    // not make the model look fast, or moving frames would switch between copy and model.
    if (!drewCopy) lastFullMs_ = static_cast<double>(elapsedMs);
}

std::pair<const void*, std::uint64_t> MovingDrawing::current(Slot slot, const LoadedModels& models)
{
    switch (slot) {
    case Document:
        return {models.documentLoaded() ? models.sceneModel() : nullptr, models.documentSerial()};
    case OctreeSlot: return {models.octree(), models.octreeSerial()};
    case Plain: return {models.plain(), models.plainSerial()};
    case kSlots: break;
    }
    return {nullptr, 0};
}

void MovingDrawing::discard(Entry& entry)
{
    if (entry.build) {
        entry.build->cancel();
        // Destroying a build waits for its thread, so it is parked here until update finds it
        // done.
        retired_.push_back(std::move(entry.build));
    }
    entry.copy.reset();
}

void MovingDrawing::dropStale(const LoadedModels& models)
{
    for (int s = 0; s < kSlots; ++s) {
        Entry& entry = entries_[static_cast<std::size_t>(s)];
        // The entry keeps its old model and serial after the discard; that mismatch makes the next
        // updateSlot start afresh.
        if ((entry.copy || entry.build) && current(static_cast<Slot>(s), models) !=
                                               std::make_pair(entry.model, entry.serial))
            discard(entry);
    }
}

void MovingDrawing::updateSlot(Slot slot, const void* model, std::int64_t triangles, std::uint64_t serial,
                               const LoadedModels& models, const Octree& root)
{
    Entry& entry = entries_[slot];
    if (entry.model != model || entry.serial != serial) {
        // Another model (or none) in the slot: what was made for the last goes.
        discard(entry);
        // Recorded before the attempt, so a model that yields no copy, or runs out of memory, is
        // not tried again after each frame.
        entry.model = model;
        entry.serial = serial;
        // With a budget of 200000, a model of 200000 triangles gets no copy and one of 200001
        // does.
        if (!model || triangles <= budget_ || !enabled_) {
            if (!enabled_) entry.model = nullptr;  // taken up again when switched on
            return;
        }
        // Without the memory or a thread for it there is no copy: the
        // model is drawn in full while moving too.
        try {
            CopyMesh taken;
            switch (slot) {
            case Document: taken = copyOfScene(*models.sceneModel()); break;
            case OctreeSlot: taken = copyOfOctreeModel(*models.octree(), root); break;
            case Plain: taken = copyOfObjModel(*models.plain(), models.plain()->materialTextures); break;
            case kSlots: break;
            }
            if (taken.runs.empty()) return;
            entry.build = std::make_unique<CopyBuild>(std::move(taken), budget_);
        } catch (const std::bad_alloc&) {
            entry.build.reset();
        } catch (const std::system_error&) {
            entry.build.reset();
        }
        return;
    }
    // Reached on later updates with the same model; until the build is done the slot has no copy.
    if (entry.build && entry.build->done()) {
        entry.copy = std::make_unique<CopyMesh>(entry.build->take());
        entry.build.reset();
    }
}

void MovingDrawing::update(const LoadedModels& models, const Octree& root)
{
    // Builds given up whose threads have ended go now.
    for (std::size_t i = retired_.size(); i-- > 0;)
        if (retired_[i]->done()) retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(i));
    const SceneModel* scene = models.documentLoaded() ? models.sceneModel() : nullptr;
    updateSlot(Document, scene, scene ? models.documentTriangles() : 0, models.documentSerial(), models, root);
    const ObjModel* octree = models.octree();
    updateSlot(OctreeSlot, octree, octree ? octree->triangleCount : 0, models.octreeSerial(), models, root);
    const ObjModel* plain = models.plain();
    updateSlot(Plain, plain, plain ? plain->triangleCount : 0, models.plainSerial(), models, root);
}

void MovingDrawing::finishBuilds(const LoadedModels& models, const Octree& root)
{
    // The first update starts missing builds, the second takes the results once the waits are
    // over.
    update(models, root);
    for (Entry& entry : entries_)
        if (entry.build) entry.build->wait();
    update(models, root);
}
