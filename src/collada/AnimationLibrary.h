// The animations of a document ("library_animations", nested animations
// included, and "library_animation_clips"), read element by element as a
// scan of the document hands them out, then made into the model's
// animation channels and clips once its nodes are read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ErrorLog;
class SceneModel;
class SceneNode;
class XmlReader;

namespace collada {

class NumberTable;

class AnimationLibrary {
public:
    // Forgets everything read.
    void clear();
    // Reads the current element when it belongs to one of the two
    // libraries (their own tags included); false, reading nothing, for any
    // other. A source's numbers are kept as many as its text holds.
    bool take(XmlReader& reader, NumberTable& numbers);

    // What resolving asks of the document: the node of an id (null when
    // none) and the sid of a node (null when it has none).
    struct Lookup {
        std::function<SceneNode*(const std::string& id)> nodeById;
        std::function<const std::string*(const SceneNode& node)> sidOf;
    };
    // Adds a channel to the model for every channel read whose target
    // (`id/sid.member`, `id/sid(i)`, `id/sid(column)(row)`, the whole
    // element `id/sid`, through child sids `id/sub/sid`, or a morph's
    // weights `weightsId(i)`) is a transform element of a node or a weight
    // of a morph and whose sampler holds keys for it; each other channel
    // records one entry. Each key's interpolation is kept (for the
    // stretch after it); an unknown one reads as linear and records one
    // entry for the document. The clips read hold the channels
    // of the animations they name. When the channels would keep more
    // numbers than `budget`, records "Animation limit reached" with `name`
    // and adds nothing; when the clips would hold more channels than
    // `budget`, records it and adds no clip.
    void resolve(SceneModel& model, const Lookup& lookup, std::int64_t budget, ErrorLog& log,
                 const std::string& name);

    static constexpr const char* kTargetNotFound = "Animation target not found";
    static constexpr const char* kSamplerInvalid = "Animation sampler invalid";
    static constexpr const char* kUnknownInterpolation = "Interpolation unsupported. Linear used.";
    static constexpr const char* kLimitReached = "Animation limit reached";

private:
    struct Source {
        std::vector<double> numbers;
        std::vector<std::string> names;
    };
    struct Sampler {
        std::string input, output, interpolation, inTangent, outTangent;
    };
    struct Channel {
        std::string sampler;
        std::string target;
    };
    // The channels an animation holds, its nested animations' included:
    // those read from `first` up to `end` (an animation's channels are
    // read one after the other).
    struct Span {
        std::size_t first;
        std::size_t end;
    };
    struct Clip {
        std::string name;
        double start = 0.0;
        double end = 0.0;
        bool hasEnd = false;
        std::vector<std::string> animations;  // ids
    };

    const Source* source(const std::string& reference) const;

    enum class Library { None, Animations, Clips };
    Library library_ = Library::None;
    // The animations whose end is still to come: their ids and where their
    // channels begin.
    std::vector<std::pair<std::string, std::size_t>> open_;
    std::unordered_map<std::string, std::vector<Span>> spans_;  // by id
    std::string sourceId_;
    std::string samplerId_;
    bool inSampler_ = false;
    bool inClip_ = false;
    std::unordered_map<std::string, Source> sources_;
    std::unordered_map<std::string, Sampler> samplers_;
    std::vector<Channel> channels_;
    std::vector<Clip> clips_;
};

}  // namespace collada
