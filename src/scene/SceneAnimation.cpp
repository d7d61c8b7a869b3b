/*
 * Plays keyed animation onto a scene. sampleChannel() turns a channel's keys into values at one
 * time, applyChannel() writes them into morph weights or a node's transform element, and
 * AnimationPlayer keeps the clock and the current clip. start() saves the state the channels may
 * change; advance() only moves the time, and the scene follows when pose() runs. The player holds
 * pointers into the model, so stop() or a new start() must come before the model goes or its nodes
 * are replaced.
 */
#include "scene/SceneAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/SceneModel.h"
#include "scene/SceneNode.h"

namespace {

using Interpolation = SceneAnimationChannel::Interpolation;

// A point of a Bezier stretch: (time, value).
struct CurvePoint {
    double t;
    double v;
};

// The cubic Bernstein sum: a at s = 0, d at s = 1, with b and c pulling the curve between them.
// bezierValue() uses it once for times and once for values.
double cubic(double a, double b, double c, double d, double s)
{
    const double r = 1.0 - s;
    return r * r * r * a + 3.0 * r * r * s * b + 3.0 * r * s * s * c + s * s * s * d;
}

// The value of the Bezier stretch p0 c0 c1 p1 at `time`. The control
// points' times are kept within the stretch, so that its time grows with
// the curve parameter and one parameter answers each time: halving the
// parameter's interval 60 times finds it to within double precision.
double bezierValue(CurvePoint p0, CurvePoint c0, CurvePoint c1, CurvePoint p1, double time)
{
    c0.t = std::min(std::max(c0.t, p0.t), p1.t);
    c1.t = std::min(std::max(c1.t, p0.t), p1.t);
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (low + high);
        // Compares the curve's time at mid, not mid itself, because the parameter does not run at
        // the pace of time.
        if (cubic(p0.t, c0.t, c1.t, p1.t, mid) < time) low = mid;
        else high = mid;
    }
    return cubic(p0.v, c0.v, c1.v, p1.v, 0.5 * (low + high));
}

// How a channel's tangents are laid out: (time, value) pairs, values
// alone, or too few for its keys.
enum class TangentForm { None, Values, Pairs };

TangentForm tangentForm(const SceneAnimationChannel& channel)
{
    const std::size_t numbers = channel.times.size() * static_cast<std::size_t>(channel.valuesPerKey);
    const std::size_t in = channel.inTangents.size();
    const std::size_t out = channel.outTangents.size();
    // Both lists must have the same layout. Two keys of 3 values make 6 numbers: 12 in each list
    // are pairs, 6 are values alone, and other sizes give None, for which sampleChannel() keeps
    // the straight blend.
    if (in == 2 * numbers && out == 2 * numbers) return TangentForm::Pairs;
    if (in == numbers && out == numbers) return TangentForm::Values;
    return TangentForm::None;
}

// Makes the quaternion q (4 numbers) unit length; a zero one is left.
void normalizeQuaternion(double* q)
{
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Written as a negation so that a NaN length returns here too.
    if (!(length > 0.0) || !std::isfinite(length)) return;
    for (int k = 0; k < 4; ++k) q[k] /= length;
}

// The turn a fraction s of the way from unit quaternion a to b, the shorter
// way round, at an even pace; into out.
void slerp(const double* a, const double* b, double s, double* out)
{
    double to[4] = {b[0], b[1], b[2], b[3]};
    double dot = a[0] * to[0] + a[1] * to[1] + a[2] * to[2] + a[3] * to[3];
    // q and -q are the same turn, so flipping the sign of b picks the nearer of the two.
    if (dot < 0.0) {
        dot = -dot;
        for (double& v : to) v = -v;
    }
    double wa = 1.0 - s;
    double wb = s;
    // Nearly the same turn: the straight blend, made unit length below.
    if (dot < 0.9995) {
        // With dot below 0.9995 the sine is at least about 0.03, so the divisions below stay well
        // defined.
        const double angle = std::acos(std::min(dot, 1.0));
        const double sine = std::sin(angle);
        wa = std::sin((1.0 - s) * angle) / sine;
        wb = std::sin(s * angle) / sine;
    }
    for (int k = 0; k < 4; ++k) out[k] = wa * a[k] + wb * to[k];
    normalizeQuaternion(out);
}

}  // namespace

// Writes valuesPerKey numbers to out, or nothing at all when there are no keys or too few values,
// so the caller has to fill out beforehand. Before the first key and after the last, that key's
// values hold.
void sampleChannel(const SceneAnimationChannel& channel, double time, double* out)
{
    const std::size_t keys = channel.times.size();
    const std::size_t width = static_cast<std::size_t>(std::max(channel.valuesPerKey, 0));
    if (keys == 0 || width == 0 || channel.values.size() < keys * width) return;
    const std::vector<double>& times = channel.times;
    const auto key = [&](std::size_t i) { return channel.values.data() + i * width; };
    // The negated test also sends a NaN time to the first key.
    if (!(time > times.front()) || keys == 1) {
        std::copy_n(key(0), width, out);
        return;
    }
    if (time >= times.back()) {
        std::copy_n(key(keys - 1), width, out);
        return;
    }
    // times[i] <= time < times[i + 1] (times out of order find some
    // stretch within the keys)
    const std::size_t after = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    // upper_bound finds the first key later than time, and the stretch starts one before it: times
    // 0, 1, 3 and time 1.5 give after = 2 and i = 1. The clamp keeps i + 1 a valid key.
    const std::size_t i = std::min(std::max<std::size_t>(after, 1), keys - 1) - 1;
    const double t0 = times[i];
    const double t1 = times[i + 1];
    const double span = t1 - t0;
    const double* v0 = key(i);
    const double* v1 = key(i + 1);
    // A key's own interpolation governs the stretch that starts at it; keys beyond that list use
    // the channel's.
    const Interpolation interpolation =
        i < channel.keyInterpolations.size() ? channel.keyInterpolations[i] : channel.interpolation;
    // Catching a stretch of no length here also keeps a zero span out of the division below.
    if (interpolation == Interpolation::Step || !(span > 0.0)) {
        std::copy_n(v0, width, out);
        return;
    }
    const double s = (time - t0) / span;
    const bool turns = channel.quaternion && width == 4;
    // Quaternions go through slerp() only when linear; on curves their four numbers are blended
    // one by one and made unit length at the end.
    if (turns && interpolation == Interpolation::Linear) {
        slerp(v0, v1, s, out);
        return;
    }
    const TangentForm form = tangentForm(channel);
    for (std::size_t k = 0; k < width; ++k) {
        const std::size_t a = i * width + k;        // this value at key i
        const std::size_t b = (i + 1) * width + k;  // and at key i + 1
        // The straight blend stands unless a curve below has the tangents it needs. A stretch
        // leaves by key i's out tangent and arrives by key i + 1's in tangent, hence index a for
        // one and b for the other.
        double value = v0[k] + s * (v1[k] - v0[k]);
        if (interpolation == Interpolation::Bezier && form == TangentForm::Pairs) {
            value = bezierValue({t0, v0[k]}, {channel.outTangents[2 * a], channel.outTangents[2 * a + 1]},
                                {channel.inTangents[2 * b], channel.inTangents[2 * b + 1]}, {t1, v1[k]}, time);
        } else if (interpolation == Interpolation::Bezier && form == TangentForm::Values) {
            // Control values alone stand a third of the stretch in.
            value = bezierValue({t0, v0[k]}, {t0 + span / 3.0, channel.outTangents[a]},
                                {t1 - span / 3.0, channel.inTangents[b]}, {t1, v1[k]}, time);
        } else if (interpolation == Interpolation::Hermite && form != TangentForm::None) {
            // The slopes enter the sum without a factor of span, so they count as change over the
            // whole stretch. Of a pair only the second number is used.
            const bool pairs = form == TangentForm::Pairs;
            const double m0 = pairs ? channel.outTangents[2 * a + 1] : channel.outTangents[a];
            const double m1 = pairs ? channel.inTangents[2 * b + 1] : channel.inTangents[b];
            const double s2 = s * s;
            const double s3 = s2 * s;
            value = (2 * s3 - 3 * s2 + 1) * v0[k] + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * v1[k] +
                    (s3 - s2) * m1;
        }
        out[k] = value;
    }
    if (turns) normalizeQuaternion(out);
}

// Samples the channel and writes the result into its target, which is left alone when the
// channel's width does not fit it. For a node only the element changes: the caller recomposes the
// node afterwards, as pose() does.
void applyChannel(const SceneAnimationChannel& channel, double time)
{
    const int width = channel.valuesPerKey;
    if (width <= 0) return;
    constexpr int kInline = 16;
    double inline_[kInline];
    std::vector<double> wide;
    double* values = inline_;
    if (width > kInline) {
        wide.resize(static_cast<std::size_t>(width));
        values = wide.data();
    }
    // sampleChannel() may write nothing, so the numbers need a defined value first.
    std::fill_n(values, width, 0.0);
    sampleChannel(channel, time, values);

    if (channel.target == SceneAnimationChannel::Target::MorphWeight) {
        if (!channel.morph) return;
        std::vector<float>& weights = channel.morph->weights;
        if (channel.component >= 0) {
            if (static_cast<std::size_t>(channel.component) < weights.size() && width == 1)
                weights[static_cast<std::size_t>(channel.component)] = static_cast<float>(values[0]);
            return;
        }
        // A negative component means the whole list; where the counts differ, only the shared part
        // is written.
        const std::size_t n = std::min(weights.size(), static_cast<std::size_t>(width));
        for (std::size_t k = 0; k < n; ++k) weights[k] = static_cast<float>(values[k]);
        return;
    }

    if (!channel.node || channel.element < 0 ||
        static_cast<std::size_t>(channel.element) >= channel.node->transformElements().size())
        return;
    NodeTransform& element = channel.node->transformElementAt(channel.element);
    if (element.kind == NodeTransform::Kind::Matrix) {
        // Components count in the document's row order: 4 * row + column.
        if (channel.component >= 0 && channel.component < 16 && width == 1) {
            const int row = channel.component / 4;
            const int column = channel.component % 4;
            // The stored matrix goes by columns: component 7 is row 1, column 3 and lands at index
            // 13.
            element.matrix[static_cast<std::size_t>(4 * column + row)] = values[0];
        } else if (channel.component < 0 && width == 16) {
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    element.matrix[static_cast<std::size_t>(4 * column + row)] = values[4 * row + column];
        }
        return;
    }
    const int size =
        element.kind == NodeTransform::Kind::Rotate || element.kind == NodeTransform::Kind::Quaternion ? 4 : 3;
    if (channel.component >= 0 && channel.component < size && width == 1) {
        element.values[static_cast<std::size_t>(channel.component)] = values[0];
    } else if (channel.component < 0 && width == size) {
        for (int k = 0; k < size; ++k) element.values[static_cast<std::size_t>(k)] = values[k];
    } else {
        return;
    }
    // For kinds other than Matrix the matrix is derived from the values, so it must be rebuilt
    // after each change.
    element.matrix = elementMatrix(element.kind, element.values);
}

// --- AnimationPlayer ---

void AnimationPlayer::start(SceneModel* model)
{
    stop();
    ++starts_;
    if (!model) return;
    model_ = model;
    const std::vector<SceneAnimationChannel>& channels = model->animationChannels();
    if (channels.empty()) {
        model_ = nullptr;
        return;
    }
    const int count = static_cast<int>(channels.size());
    for (const SceneAnimationClip& clip : model->animationClips()) {
        Clip kept{clip.name, clip.start, clip.end, {}};
        // Channel numbers outside the model's list are dropped here, because pose() indexes with
        // them unchecked.
        for (int c : clip.channels)
            if (c >= 0 && c < count) kept.channels.push_back(c);
        clips_.push_back(std::move(kept));
    }
    if (clips_.empty()) {
        // A model without clips plays all its channels as one. The range begins at 0 unless a key
        // is earlier: keys from 0.5 to 2 give 0 to 2, so the wait before the first key is kept.
        Clip whole{kTimelineName, 0.0, 0.0, {}};
        for (int c = 0; c < count; ++c) {
            whole.channels.push_back(c);
            const std::vector<double>& times = channels[static_cast<std::size_t>(c)].times;
            if (times.empty()) continue;
            whole.start = std::min(whole.start, times.front());
            whole.end = std::max(whole.end, times.back());
        }
        clips_.push_back(std::move(whole));
    }
    for (const SceneAnimationChannel& channel : channels) {
        if (channel.target == SceneAnimationChannel::Target::MorphWeight) {
            if (!channel.morph) continue;
            const auto same = [&](const SavedMorph& saved) { return saved.morph == channel.morph; };
            // Several channels may drive the same morph or node, so each is saved once, as it
            // stands at the start.
            if (std::none_of(savedMorphs_.begin(), savedMorphs_.end(), same))
                savedMorphs_.push_back({channel.morph, channel.morph->weights});
        } else if (channel.node) {
            const auto same = [&](const SavedNode& saved) { return saved.node == channel.node; };
            if (std::none_of(savedNodes_.begin(), savedNodes_.end(), same))
                savedNodes_.push_back({channel.node, channel.node->transformElements()});
        }
    }
    playing_ = true;
    posePending_ = true;
}

// Forgets the saved pose without writing it back; a model that lives on needs restoreScenePose()
// before this to return to its own pose.
void AnimationPlayer::stop()
{
    model_ = nullptr;
    clips_.clear();
    savedNodes_.clear();
    savedMorphs_.clear();
    clip_ = 0;
    time_ = 0.0;
    playing_ = false;
    posePending_ = false;
}

bool AnimationPlayer::moving() const
{
    return playing() && clipLength() > 0.0;
}

void AnimationPlayer::advance(double seconds)
{
    if (!playing() || !(seconds > 0.0)) return;
    time_ += seconds;
    posePending_ = true;
    // Kept within one length: the loop's time never loses its precision.
    const double length = clipLength();
    // In a clip of 2 s, a time of 2.5 wraps to 0.5.
    if (length > 0.0 && time_ >= length) time_ = std::fmod(time_, length);
}

void AnimationPlayer::nextClip()
{
    if (clips_.empty()) return;
    clip_ = (clip_ + 1) % static_cast<int>(clips_.size());
    time_ = 0.0;
    // The next clip may not touch what the last one moved, and such parts would stay where they
    // were left. The deformers wait for the next pose().
    putScenePose();
    posePending_ = true;
}

const std::string& AnimationPlayer::clipName() const
{
    static const std::string none;
    return clips_.empty() ? none : clips_[static_cast<std::size_t>(clip_)].name;
}

double AnimationPlayer::clipLength() const
{
    if (clips_.empty()) return 0.0;
    const Clip& clip = clips_[static_cast<std::size_t>(clip_)];
    // A clip that does not end after it starts is a still one: its length is 0, moving() is false
    // and clipTime() stays 0.
    return clip.end > clip.start ? clip.end - clip.start : 0.0;
}

double AnimationPlayer::clipTime() const
{
    const double length = clipLength();
    return length > 0.0 ? std::fmod(time_, length) : 0.0;
}

std::string AnimationPlayer::statusText() const
{
    if (clips_.empty()) return {};
    char text[64];
    std::snprintf(text, sizeof text, " %.2f / %.2f s", clipTime(), clipLength());
    return clipName() + text;
}

void AnimationPlayer::pose()
{
    if (!model_ || clips_.empty()) return;
    const Clip& clip = clips_[static_cast<std::size_t>(clip_)];
    // time_ counts from the clip's start but keys count on the channels' own time line: 0.5 into a
    // clip from 3 to 5 samples at 3.5.
    const double time = clip.start + clipTime();
    const std::vector<SceneAnimationChannel>& channels = model_->animationChannels();
    for (int c : clip.channels) applyChannel(channels[static_cast<std::size_t>(c)], time);
    // Recomposing waits until every channel has written, as several may share a node. The
    // deformers come last, when transforms and weights are both in place.
    for (const SavedNode& saved : savedNodes_) saved.node->recomposeTransform();
    model_->poseDeformers();
    posePending_ = false;
}

void AnimationPlayer::restoreScenePose()
{
    if (!model_) return;
    putScenePose();
    model_->poseDeformers();
    // Clip and time are kept, so the next pose() brings the animation back at the same moment.
    posePending_ = true;
}

void AnimationPlayer::putScenePose()
{
    for (const SavedNode& saved : savedNodes_) {
        // Elements go back by index, so a node must still have at least as many as when start()
        // saved it.
        for (std::size_t i = 0; i < saved.elements.size(); ++i)
            saved.node->transformElementAt(static_cast<int>(i)) = saved.elements[i];
        saved.node->recomposeTransform();
    }
    for (const SavedMorph& saved : savedMorphs_) saved.morph->weights = saved.weights;
}
