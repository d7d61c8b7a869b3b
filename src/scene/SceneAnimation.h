// Playing a scene's animation channels: the value of a channel at a time,
// written into the node element or morph weight it drives, and a player
// that loops one clip of the model at a time.
#pragma once

#include <string>
#include <vector>

#include "scene/SceneParts.h"

class SceneModel;

// The channel's valuesPerKey values at `time` (seconds) into `out`: the
// first key's before the first key, the last key's after the last; between
// two keys by the interpolation of the stretch (Step keeps the earlier key's,
// Linear blends, Bezier solves the curve's time for `time` and takes its
// value, Hermite blends with the tangents as slopes over the stretch;
// quaternion keys turn by slerp where Linear blends). A
// channel without keys leaves `out` as it is. `out` holds valuesPerKey
// numbers.
void sampleChannel(const SceneAnimationChannel& channel, double time, double* out);

// Writes the channel's values at `time` into the element or the weights it
// drives (the node's local transform is not recomposed: see
// SceneNode::recomposeTransform). A channel whose target does not hold its
// values is left out.
void applyChannel(const SceneAnimationChannel& channel, double time);

// Plays the clips of a model: the model's own, or, when it names none, one
// clip of the whole timeline called "animation". Time runs only while
// playing and loops over the clip's length from its start. The nodes and
// morphs the channels drive hold their scene pose until the first pose().
class AnimationPlayer {
public:
    static constexpr const char* kTimelineName = "animation";

    // Takes the model's channels and clips (none: the player is empty),
    // keeping the scene pose of everything they drive; clip 0 at time 0,
    // playing when there is something to play. The model must outlive the
    // player's use of it, or be handed in again with start().
    void start(SceneModel* model);
    // Forgets the model; nothing plays.
    void stop();
    bool hasAnimation() const { return !clips_.empty(); }
    bool playing() const { return playing_ && hasAnimation(); }
    void setPlaying(bool on) { playing_ = on; }
    // True while the picture changes by itself: playing a clip of some length.
    bool moving() const;
    // Moves the time on by `seconds` while playing.
    void advance(double seconds);
    // The next clip (after the last the first), from its start.
    void nextClip();
    int clipCount() const { return static_cast<int>(clips_.size()); }
    int clipIndex() const { return clip_; }
    const std::string& clipName() const;
    // Seconds into the current clip (0 up to its length) and its length.
    double clipTime() const;
    double clipLength() const;
    // "walk 1.25 / 4.00 s": the clip's name, its time and its length; empty
    // without animation.
    std::string statusText() const;
    // Writes the current clip's channels at the current time into the
    // model (what no channel of the clip drives keeps its scene pose),
    // recomposes the nodes they drive and poses the deformers.
    void pose();
    // True when the model does not hold the pose of the current clip and
    // time: after start, advance, nextClip and restoreScenePose.
    bool posePending() const { return posePending_ && hasAnimation(); }
    // Counts the starts: a clock driving the player starts afresh when it
    // changed.
    unsigned starts() const { return starts_; }
    // Puts the scene pose back (everything the channels drive as the
    // document held it) and poses the deformers.
    void restoreScenePose();

private:
    struct Clip {
        std::string name;
        double start = 0.0;
        double end = 0.0;
        std::vector<int> channels;
    };
    // What a channel drives, as the document held it.
    struct SavedNode {
        SceneNode* node;
        std::vector<NodeTransform> elements;
    };
    struct SavedMorph {
        SceneMorph* morph;
        std::vector<float> weights;
    };
    void putScenePose();

    SceneModel* model_ = nullptr;
    std::vector<Clip> clips_;
    std::vector<SavedNode> savedNodes_;
    std::vector<SavedMorph> savedMorphs_;
    int clip_ = 0;
    double time_ = 0.0;  // seconds since the clip began, not yet looped
    bool playing_ = false;
    bool posePending_ = false;
    unsigned starts_ = 0;
};
