/*
 * Gathers animation sources, samplers, channels and clips while a document is scanned, and turns
 * them into model channels and clips afterwards. The scan stores references as plain text, so
 * elements may name others that come later. Resolving then runs in passes: each channel's target
 * and sampler are checked and the numbers counted, the accepted ones are copied into the model,
 * and the clips are built last from the model indices this gave. The scan keeps its place in
 * member state between calls, so elements must be handed over in document order, and resolving
 * must wait until the model's nodes and morphs exist.
 */
#include "collada/AnimationLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

#include "base/ErrorLog.h"
#include "base/NumberText.h"
#include "collada/NumberTable.h"
#include "collada/References.h"
#include "collada/XmlReader.h"
#include "scene/SceneModel.h"
#include "scene/SceneNode.h"

namespace collada {

namespace {

// Longest attribute value or array word kept, in bytes; what lies beyond is cut off.
constexpr std::size_t kMaxName = 255;

std::string attributeOf(const XmlReader& reader, std::string_view name)
{
    // A missing attribute and an empty one both come back as an empty string, so callers test for
    // emptiness alone.
    const char* value = reader.attribute(name);
    return value ? std::string(value).substr(0, kMaxName) : std::string();
}

std::string withoutHash(std::string text)
{
    // Turns a local reference such as "#walk" into the bare id "walk", the form used as key in the
    // maps; text without the mark passes unchanged.
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    return text;
}

// A word of a name array without the line break the last one keeps.
std::string word(std::string_view piece)
{
    while (!piece.empty() && static_cast<unsigned char>(piece.back()) <= ' ') piece.remove_suffix(1);
    // The piece is a view into text held elsewhere, so the word is copied before it is stored.
    return std::string(piece.substr(0, kMaxName));
}

// A non-negative index in parentheses at the front of `text`, which then
// starts after it; -1 when there is none.
int takeIndex(std::string_view& text)
{
    // The shortest index, "(0)", takes three characters.
    if (text.size() < 3 || text[0] != '(') return -1;
    const std::size_t close = text.find(')');
    // A closing parenthesis at position 2 to 4 allows one to three digits, so the value stays at
    // or below 999 and cannot overflow.
    if (close == std::string_view::npos || close < 2 || close > 4) return -1;
    int value = 0;
    for (std::size_t i = 1; i < close; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    // The view is moved on only after success: "(3)(1)" yields 3 and leaves "(1)" for a second
    // call, while a failed call leaves the text as it was.
    text.remove_prefix(close + 1);
    return value;
}

// What a selector after an element's sid picks of an element of this kind:
// -1 for the whole element, else the component (a matrix's in the
// document's row order, 4 * row + column); -2 when it picks nothing.
int component(NodeTransform::Kind kind, std::string_view selector)
{
    // The width of the channel then comes from the whole element instead of being 1.
    if (selector.empty()) return -1;
    const int size = kind == NodeTransform::Kind::Matrix ? 16 : kind == NodeTransform::Kind::Rotate ? 4 : 3;
    if (selector[0] == '.') {
        // Member names apply to vectors and rotations; a matrix is addressed by indices alone.
        if (kind == NodeTransform::Kind::Matrix) return -2;
        const std::string_view member = selector.substr(1);
        // An unknown member, or ANGLE on something other than a rotation, leaves the -2 in place.
        int index = -2;
        if (member == "X") index = 0;
        else if (member == "Y") index = 1;
        else if (member == "Z") index = 2;
        else if (member == "ANGLE" && kind == NodeTransform::Kind::Rotate) index = 3;
        return index;
    }
    // `takeIndex` shortens `selector`, so the emptiness test below tells a single index from a
    // pair.
    const int first = takeIndex(selector);
    if (first < 0) return -2;
    // A single index counts straight through the values: "(5)" is valid for a matrix, but "(3)" is
    // out of range for a three-value element and fits a rotation.
    if (selector.empty()) return first < size ? first : -2;
    // Two indices address a matrix: the column first, then the row.
    const int second = takeIndex(selector);
    // Anything left after the second index rejects the whole selector, as does a pair on an
    // element that is no matrix.
    if (kind != NodeTransform::Kind::Matrix || second < 0 || !selector.empty() || first > 3 || second > 3)
        return -2;
    // "(3)(1)" means column 3, row 1, which gives 4 * 1 + 3 = 7.
    return 4 * second + first;
}

// Values per key when a channel drives the whole element. The sizes must agree with the bounds
// used in `component`, or an accepted index could lie outside the element.
int elementWidth(NodeTransform::Kind kind)
{
    return kind == NodeTransform::Kind::Matrix ? 16 : kind == NodeTransform::Kind::Rotate ? 4 : 3;
}

// Where a channel writes: the fields of SceneAnimationChannel that say it,
// and the values each key gives. Found when `width` > 0.
struct Target {
    SceneAnimationChannel::Target kind = SceneAnimationChannel::Target::NodeElement;
    SceneNode* node = nullptr;
    // Index into the node's transform elements; stays -1 for a morph target.
    int element = -1;
    SceneMorph* morph = nullptr;
    // -1 stands for all components, for an element as well as for a morph's weights.
    int component = -1;
    // Zero marks a target that was not found. It is set last, so every early return hands back a
    // failed result.
    int width = 0;
};

// The first node below `from` (breadth first, `from` itself not) whose
// sid is `sid`.
SceneNode* childBySid(SceneNode& from, std::string_view sid, const AnimationLibrary::Lookup& lookup)
{
    std::deque<SceneNode*> pending{&from};
    while (!pending.empty()) {
        SceneNode* node = pending.front();
        pending.pop_front();
        for (int i = 0; i < node->childCount(); ++i) {
            SceneNode* child = node->childAt(i);
            // Instances are passed over together with all that is below them.
            if (!child || child->isInstance()) continue;
            const std::string* childSid = lookup.sidOf(*child);
            if (childSid && *childSid == sid) return child;
            // A child with another sid or none is still searched below, so a step in a path may
            // skip levels of the hierarchy.
            pending.push_back(child);
        }
    }
    return nullptr;
}

// The element named `sid` of `from`, or else of the first node below it
// (breadth first) that has one: the node and the element's index.
std::pair<SceneNode*, int> elementBySid(SceneNode& from, std::string_view sid)
{
    // Unlike `childBySid`, the search tests the starting node's own elements first, so the nearest
    // match wins over deeper ones.
    std::deque<SceneNode*> pending{&from};
    while (!pending.empty()) {
        SceneNode* node = pending.front();
        pending.pop_front();
        const std::vector<NodeTransform>& elements = node->transformElements();
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].name == sid) return {node, static_cast<int>(i)};
        for (int i = 0; i < node->childCount(); ++i) {
            SceneNode* child = node->childAt(i);
            if (child && !child->isInstance()) pending.push_back(child);
        }
    }
    return {nullptr, -1};
}

Target findTarget(const std::string& text, SceneModel& model, const AnimationLibrary::Lookup& lookup)
{
    Target found;
    const std::string_view target(text);
    const std::size_t slash = target.rfind('/');
    // The selector is looked for after the last slash, so dots in a node id do no harm:
    // "node.1/rotateX.ANGLE" splits into path "node.1/rotateX" and selector ".ANGLE".
    const std::size_t cut = target.find_first_of(".(", slash == std::string_view::npos ? 0 : slash + 1);
    const std::string_view path = target.substr(0, cut);
    const std::string_view selector = cut == std::string_view::npos ? std::string_view() : target.substr(cut);
    if (path.empty()) return found;

    if (slash == std::string_view::npos) {
        // No node: the weights of a morph, all or one.
        for (int i = 0; i < model.morphCount(); ++i) {
            SceneMorph& morph = model.morphAt(i);
            if (morph.weightsId != path) continue;
            std::string_view rest = selector;
            const int index = rest.empty() ? -1 : takeIndex(rest);
            // Text left after the index, an index that did not parse, or one past the last weight
            // all end here; a failed parse leaves `rest` non-empty.
            if (!rest.empty() || (index >= 0 && static_cast<std::size_t>(index) >= morph.weights.size())) return found;
            // Driving all weights of a morph that has none would give a width of 0, which means
            // not found.
            if (index < 0 && morph.weights.empty()) return found;
            found.kind = SceneAnimationChannel::Target::MorphWeight;
            found.morph = &morph;
            found.component = index;
            // One value per key for a single weight, else one for each weight the morph has at
            // this moment, so the weights must be complete before resolving.
            found.width = index >= 0 ? 1 : static_cast<int>(morph.weights.size());
            return found;
        }
        return found;
    }

    // The first step is a node id, the last an element sid, and those between are child sids:
    // "arm/hand/rotateX" finds node "arm", then "hand" below it, then the element "rotateX".
    std::vector<std::string_view> steps;
    for (std::size_t from = 0;;) {
        const std::size_t next = path.find('/', from);
        steps.push_back(path.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from));
        if (next == std::string_view::npos) break;
        from = next + 1;
    }
    SceneNode* node = lookup.nodeById(std::string(steps.front()));
    for (std::size_t i = 1; node && i + 1 < steps.size(); ++i) node = childBySid(*node, steps[i], lookup);
    // An empty last step, as in "arm/", is refused, since it would match any element whose name is
    // empty.
    if (!node || steps.size() < 2 || steps.back().empty()) return found;
    const auto [owner, element] = elementBySid(*node, steps.back());
    if (!owner) return found;
    const NodeTransform::Kind kind = owner->transformElements()[static_cast<std::size_t>(element)].kind;
    const int picked = component(kind, selector);
    // -1 is a valid answer here (the whole element); only -2 means the selector picked nothing.
    if (picked < -1) return found;
    found.node = owner;
    found.element = element;
    found.component = picked;
    found.width = picked >= 0 ? 1 : elementWidth(kind);
    return found;
}

// Names are compared exactly, case included. `known` lets the caller tell a real LINEAR from the
// fallback.
SceneAnimationChannel::Interpolation interpolationOf(const std::string& name, bool& known)
{
    using Interpolation = SceneAnimationChannel::Interpolation;
    known = true;
    if (name == "LINEAR") return Interpolation::Linear;
    if (name == "STEP") return Interpolation::Step;
    if (name == "BEZIER") return Interpolation::Bezier;
    if (name == "HERMITE") return Interpolation::Hermite;
    known = false;
    return Interpolation::Linear;
}

}  // namespace

void AnimationLibrary::clear()
{
    // Besides the data this resets the scan's position, so a scan that stopped inside a library
    // does not affect the next one. Resolving leaves everything in place, so this has to be called
    // between documents.
    library_ = Library::None;
    open_.clear();
    spans_.clear();
    sourceId_.clear();
    samplerId_.clear();
    inSampler_ = false;
    inClip_ = false;
    sources_.clear();
    samplers_.clear();
    channels_.clear();
    clips_.clear();
}

bool AnimationLibrary::take(XmlReader& reader, NumberTable& numbers)
{
    const std::string_view tag = reader.tagName();
    const bool open = reader.isOpen();
    // A self-closing element gets no separate end tag, so it counts as ended at once.
    const bool ends = !open || reader.isSelfClosing();
    if (library_ == Library::None) {
        // An empty library has nothing to read, and entering it would leave the state waiting for
        // an end tag that does not come.
        if (!open || reader.isSelfClosing()) return false;
        if (tag == "library_animations") library_ = Library::Animations;
        else if (tag == "library_animation_clips") library_ = Library::Clips;
        else return false;
        return true;
    }
    if (library_ == Library::Clips) {
        if (tag == "library_animation_clips" && !open) {
            library_ = Library::None;
        } else if (tag == "animation_clip") {
            if (open) {
                Clip clip;
                clip.name = attributeOf(reader, "name");
                if (clip.name.empty()) clip.name = attributeOf(reader, "id");
                // A clip with neither name nor id is numbered by its position: the third one read
                // becomes "clip 3".
                if (clip.name.empty()) clip.name = "clip " + std::to_string(clips_.size() + 1);
                if (const char* start = reader.attribute("start")) clip.start = numtext::toDouble(start);
                if (!std::isfinite(clip.start)) clip.start = 0.0;
                if (const char* end = reader.attribute("end")) {
                    clip.end = numtext::toDouble(end);
                    // An end that is not finite counts as absent; the end is then worked out from
                    // the channels when resolving.
                    clip.hasEnd = std::isfinite(clip.end);
                }
                clips_.push_back(std::move(clip));
            }
            inClip_ = !ends;
        } else if (tag == "instance_animation" && open && inClip_ && !clips_.empty()) {
            clips_.back().animations.push_back(withoutHash(attributeOf(reader, "url")));
        }
        return true;
    }

    // The animations library.
    if (tag == "library_animations" && !open) {
        library_ = Library::None;
        while (!open_.empty()) {  // ended by the library's end
            // The channel count now is the exclusive end of every animation still open.
            spans_[open_.back().first].push_back({open_.back().second, channels_.size()});
            open_.pop_back();
        }
    } else if (tag == "animation") {
        if (open && !reader.isSelfClosing()) {
            // The channel count at the start tag is the first index of the span. If an outer
            // animation starts at 0 and a nested one at 1, and the nested one reads two channels,
            // its span is [1, 3) and the outer one covers it too.
            open_.emplace_back(attributeOf(reader, "id"), channels_.size());
        } else if (!open && !open_.empty()) {
            // Several animations may share an id, or have none, so each id holds a list of spans.
            spans_[open_.back().first].push_back({open_.back().second, channels_.size()});
            open_.pop_back();
        }
    } else if (tag == "source") {
        // Cleared at the end tag, so that an array outside a source, or in one without an id, is
        // ignored.
        sourceId_ = open && !reader.isSelfClosing() ? attributeOf(reader, "id") : std::string();
    } else if ((tag == "float_array" || tag == "Name_array") && open && !sourceId_.empty()) {
        Source& kept = sources_[sourceId_];
        const bool names = tag == "Name_array";
        // The split must come first: the loops below read the pieces it leaves in `numbers` by
        // index.
        const std::size_t count = static_cast<std::size_t>(numbers.split(reader.arrayText()));
        if (names) {
            kept.names.reserve(count);
            for (std::size_t i = 0; i < count; ++i) kept.names.push_back(word(numbers.piece(static_cast<std::int64_t>(i))));
        } else {
            kept.numbers.reserve(count);
            for (std::size_t i = 0; i < count; ++i) kept.numbers.push_back(numbers.asDouble(static_cast<std::int64_t>(i)));
        }
    } else if (tag == "sampler") {
        if (open) samplerId_ = attributeOf(reader, "id");
        // Inputs are taken only while this is set, since they carry no reference to their sampler.
        inSampler_ = !ends;
    } else if (tag == "input" && open && inSampler_) {
        Sampler& sampler = samplers_[samplerId_];
        const std::string semantic = attributeOf(reader, "semantic");
        const std::string reference = withoutHash(attributeOf(reader, "source"));
        if (semantic == "INPUT") sampler.input = reference;
        else if (semantic == "OUTPUT") sampler.output = reference;
        else if (semantic == "INTERPOLATION") sampler.interpolation = reference;
        else if (semantic == "IN_TANGENT") sampler.inTangent = reference;
        else if (semantic == "OUT_TANGENT") sampler.outTangent = reference;
    } else if (tag == "channel" && open) {
        // Both references stay unresolved here. The position in this list is what the spans count,
        // so no channel may be dropped or reordered before resolving.
        channels_.push_back({withoutHash(attributeOf(reader, "source")), attributeOf(reader, "target")});
    }
    // Everything inside a library counts as taken, elements of no interest included.
    return true;
}

const AnimationLibrary::Source* AnimationLibrary::source(const std::string& reference) const
{
    // A sampler that lacks an input has an empty reference, which reads as no source.
    if (reference.empty()) return nullptr;
    auto found = sources_.find(reference);
    return found == sources_.end() ? nullptr : &found->second;
}

void AnimationLibrary::resolve(SceneModel& model, const Lookup& lookup, std::int64_t budget, ErrorLog& log,
                               const std::string& name)
{
    // Each channel read, checked: its target, its sampler's sources and
    // the numbers it would keep, counted before any is copied.
    struct Checked {
        const Channel* channel;
        Target target;
        const Sampler* sampler;
    };
    // The entries point into `channels_` and `samplers_`, which must not change until the second
    // pass is over.
    std::vector<Checked> accepted;
    std::int64_t kept = 0;
    for (const Channel& channel : channels_) {
        const Target target = findTarget(channel.target, model, lookup);
        if (target.width <= 0) {
            log.addError(2, kTargetNotFound, channel.target);
            continue;
        }
        auto sampler = samplers_.find(channel.sampler);
        const Source* input = sampler == samplers_.end() ? nullptr : source(sampler->second.input);
        const Source* output = sampler == samplers_.end() ? nullptr : source(sampler->second.output);
        const std::size_t keys = input ? input->numbers.size() : 0;
        // Times that go back (or are no numbers) give no stretches to play.
        const bool ordered = input &&
                             std::all_of(input->numbers.begin(), input->numbers.end(),
                                         [](double t) { return std::isfinite(t); }) &&
                             std::is_sorted(input->numbers.begin(), input->numbers.end());
        // Equal neighbouring times are allowed. The output must hold exactly one full set of
        // values per key: 10 keys on a whole matrix need 160 numbers.
        if (keys == 0 || !output || !ordered ||
            output->numbers.size() != keys * static_cast<std::size_t>(target.width)) {
            log.addError(2, kSamplerInvalid, channel.sampler);
            continue;
        }
        // The check above has ruled out a missing sampler, so the iterator can be used from here
        // on. Tangents are optional and add nothing to the count when absent.
        const Source* in = source(sampler->second.inTangent);
        const Source* out = source(sampler->second.outTangent);
        kept += static_cast<std::int64_t>(keys + output->numbers.size() + (in ? in->numbers.size() : 0) +
                                          (out ? out->numbers.size() : 0));
        accepted.push_back({&channel, target, &sampler->second});
    }
    // Checked before the model is touched, so going over the budget leaves it without any of these
    // channels; reaching it exactly is allowed.
    if (kept > budget) {
        log.addError(2, kLimitReached, name);
        return;
    }

    // Kept outside the loop over channels, so one unknown name is logged for the whole document
    // however many follow.
    bool unknownReported = false;
    // The model's index of each channel read; -1 for those left out.
    std::vector<int> added(channels_.size(), -1);
    for (const Checked& checked : accepted) {
        const Sampler& sampler = *checked.sampler;
        SceneAnimationChannel channel;
        channel.target = checked.target.kind;
        channel.node = checked.target.node;
        channel.element = checked.target.element;
        channel.morph = checked.target.morph;
        channel.component = checked.target.component;
        channel.valuesPerKey = checked.target.width;
        // Both sources exist, because only channels that had them were accepted. They are copied,
        // not moved, as several channels may share one sampler.
        channel.times = source(sampler.input)->numbers;
        channel.values = source(sampler.output)->numbers;
        if (const Source* in = source(sampler.inTangent)) channel.inTangents = in->numbers;
        if (const Source* out = source(sampler.outTangent)) channel.outTangents = out->numbers;
        const Source* interpolation = source(sampler.interpolation);
        if (interpolation && !interpolation->names.empty()) {
            // The first key's for the channel; the others' too when they differ.
            const std::vector<std::string>& names = interpolation->names;
            // Names beyond the last key are ignored; with fewer names than keys, only the keys
            // that have one are covered.
            const std::size_t keys = std::min(names.size(), channel.times.size());
            bool alike = true;
            std::vector<SceneAnimationChannel::Interpolation> each;
            each.reserve(keys);
            for (std::size_t k = 0; k < keys; ++k) {
                bool known = true;
                each.push_back(interpolationOf(names[k], known));
                alike = alike && each.back() == each.front();
                if (!known && !unknownReported) {
                    log.addError(3, kUnknownInterpolation, names[k]);
                    unknownReported = true;
                }
            }
            channel.interpolation = each.empty() ? channel.interpolation : each.front();
            // The list per key stays empty when all agree. An unknown name counts as linear here,
            // so LINEAR next to it still agrees.
            if (!alike) channel.keyInterpolations = std::move(each);
        }
        // The pointer difference is the channel's position as read, the index the spans use. The
        // model's count must be taken before the channel is added, as it is the index the new one
        // will get.
        added[static_cast<std::size_t>(checked.channel - channels_.data())] =
            static_cast<int>(model.animationChannels().size());
        model.addAnimationChannel(std::move(channel));
    }

    // The clips' channels, counted before any is listed: many clips naming
    // one long animation could list more than the document holds.
    // Each span named costs one more, so that counting stops within the
    // budget too.
    std::int64_t listed = 0;
    for (std::size_t c = 0; c < clips_.size() && listed <= budget; ++c)
        for (const std::string& id : clips_[c].animations) {
            auto spans = spans_.find(id);
            if (spans == spans_.end()) continue;
            for (const Span& span : spans->second) {
                // A span [1, 3) costs 1 + 2 = 3. Channels left out or named twice are counted as
                // well, so the sum is an upper bound on what the clips will list.
                listed += 1 + static_cast<std::int64_t>(span.end - span.first);
                if (listed > budget) break;
            }
            // Each break leaves one loop only; the outermost one stops through its own condition.
            if (listed > budget) break;
        }
    if (listed > budget) {
        log.addError(2, kLimitReached, name);
        // The channels added above stay in the model; only the clips are given up.
        return;
    }
    // Marks the channels already listed in the current clip, by their position as read.
    std::vector<bool> taken(channels_.size());
    for (const Clip& read : clips_) {
        SceneAnimationClip clip;
        clip.name = read.name;
        clip.start = read.start;
        // Starting from the clip's start keeps the end from falling before it, also when no
        // channel is found.
        double last = read.start;
        std::vector<std::size_t> marked;  // unmarked after the clip
        for (const std::string& id : read.animations) {
            auto spans = spans_.find(id);
            if (spans == spans_.end()) continue;
            for (const Span& span : spans->second)
                for (std::size_t r = span.first; r < span.end && r < channels_.size(); ++r) {
                    // A clip may name an animation and one nested in it, whose spans overlap; each
                    // channel is listed once.
                    if (added[r] < 0 || taken[r]) continue;
                    taken[r] = true;
                    marked.push_back(r);
                    clip.channels.push_back(added[r]);
                    // The times are sorted and not empty, so the last one is the channel's latest
                    // key.
                    last = std::max(last, model.animationChannels()[static_cast<std::size_t>(added[r])].times.back());
                }
        }
        // Undoing just these marks keeps the cost of a clip tied to its own channels instead of to
        // all in the document.
        for (std::size_t r : marked) taken[r] = false;
        std::sort(clip.channels.begin(), clip.channels.end());
        // Without an end of its own, a clip that starts at 1.0 and whose channels end at 2.5 and
        // 4.0 ends at 4.0.
        clip.end = read.hasEnd ? read.end : last;
        model.addAnimationClip(std::move(clip));
    }
}

}  // namespace collada
