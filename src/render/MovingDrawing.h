// When frames draw the simplified copies of the large models, and the copies
// themselves: one for the document, the octree and the plain OBJ slot, each
// built in the background once the slot's model has been drawn in full, and
// discarded when the slot's model changes.
//
// A frame draws the copies while the view moves (the eye or the zoom
// changed, or something animates it) and for kHoldMs after, when the last
// frame drawn in full took longer than kSlowFrameMs (or slow frames are
// assumed); never for a frame whose picture is read back. While a frame drew
// a copy, more frames must follow until one draws in full again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "render/MovingCopy.h"

class LoadedModels;
class Octree;

class MovingDrawing {
public:
    enum Slot { Document = 0, OctreeSlot, Plain, kSlots };

    // Models over this many triangles get a copy, simplified to about this
    // many: at the front end's rate of about 16 M triangles a second that
    // llvmpipe reaches (a 500,000-triangle model takes about 31 ms), a copy
    // takes about 12 ms a frame, which leaves room for the rest of a frame
    // at 30 frames a second and more, while silhouettes stay smooth.
    static constexpr std::int64_t kDefaultBudget = 200000;
    // Full frames slower than this make moving frames draw the copies.
    static constexpr double kSlowFrameMs = 1000.0 / 30.0;
    // Copies are drawn this long after the last movement (key repeats come
    // 40 ms apart); the frame after draws in full.
    static constexpr platform::Tick kHoldMs = 250;

    // The eye's place and turn and the zoom, compared frame to frame.
    using View = std::array<double, 9>;

    MovingDrawing();
    ~MovingDrawing();

    // Off (the default), no copy is built or drawn.
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    void setBudget(std::int64_t triangles) { budget_ = triangles > 0 ? triangles : kDefaultBudget; }
    std::int64_t budget() const { return budget_; }
    // Every full frame counts as slow (tests: pictures then do not depend on
    // the machine's speed).
    void setAssumeSlowFrames(bool on) { assumeSlow_ = on; }

    // At the start of a frame: whether it draws the copies it has.
    // `animating`: the view changes by itself (flight, a script playing);
    // `capture`: the frame's picture is read back.
    bool beginFrame(const View& view, bool animating, bool capture, platform::Tick now);
    // The slot's copy for this frame, or null (drawn in full).
    const CopyMesh* copyFor(Slot slot) const;
    // At the end of the frame: `drewCopy` when some slot drew its copy,
    // `elapsedMs` what the frame took.
    void endFrame(bool drewCopy, platform::Tick elapsedMs);
    bool lastFrameDrewCopy() const { return lastDrewCopy_; }
    // True until the frame after the last moving one has drawn in full.
    bool wantsFrame() const { return lastDrewCopy_; }

    // Before a frame: forgets the copies of slots whose model changed, so
    // that no frame draws a copy of a model no longer loaded.
    void dropStale(const LoadedModels& models);
    // After a frame that drew what is loaded (not during a load): takes the
    // finished builds, discards the copies of slots whose model changed and
    // starts the builds of slots drawn in full over the budget.
    void update(const LoadedModels& models, const Octree& root);
    // Waits for the running builds and takes them (tests).
    void finishBuilds(const LoadedModels& models, const Octree& root);
    // The slot's copy, built or not yet (null).
    const CopyMesh* builtCopy(Slot slot) const;

private:
    struct Entry {
        std::uint64_t serial = 0;
        const void* model = nullptr;
        std::unique_ptr<CopyBuild> build;
        std::unique_ptr<CopyMesh> copy;
    };
    void updateSlot(Slot slot, const void* model, std::int64_t triangles, std::uint64_t serial,
                    const LoadedModels& models, const Octree& root);
    // The slot's model and serial now (null when empty).
    static std::pair<const void*, std::uint64_t> current(Slot slot, const LoadedModels& models);
    // Gives the entry's copy and build up; a running build is cancelled and
    // kept until its thread has ended, so the GUI never waits for one.
    void discard(Entry& entry);

    bool enabled_ = false;
    bool assumeSlow_ = false;
    std::int64_t budget_ = kDefaultBudget;
    std::array<Entry, kSlots> entries_;
    std::vector<std::unique_ptr<CopyBuild>> retired_;
    View lastView_{};
    bool haveView_ = false;
    platform::Tick lastMove_ = 0;
    bool moved_ = false;
    double lastFullMs_ = 0.0;
    bool drawCopies_ = false;
    bool lastDrewCopy_ = false;
};
