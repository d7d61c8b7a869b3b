/*
 * Collects what a document says about its skin and morph controllers and later turns it into data
 * ready for use. begin() opens a controller and end() closes it; the calls between them fill the
 * entry that current_ names, while source_ and block_ say which source or block the next text or
 * input belongs to. Once the controllers are read, resolve() follows a chain of references down to
 * its geometry. skinAt() and morphAt() build their result at the first request for an id and keep
 * it until reset().
 */
#include "collada/Controllers.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "collada/References.h"
#include "collada/TransformStack.h"

namespace collada {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Calls f for each run of characters between blanks.
template <typename F>
void forEachPiece(std::string_view text, F f)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && isBlank(text[i])) ++i;
        const std::size_t start = i;
        while (i < n && !isBlank(text[i])) ++i;
        // Blanks at the end of the text leave start at n, so no empty piece is passed on: " 1  2 "
        // gives "1" and "2".
        if (i > start) f(text.substr(start, i - start));
    }
}

// The pieces of the text, counted before anything is reserved for them.
std::size_t pieceCount(std::string_view text)
{
    std::size_t count = 0;
    forEachPiece(text, [&count](std::string_view) { ++count; });
    return count;
}

template <typename T, typename Convert>
void readPieces(std::string_view text, std::vector<T>& out, Convert convert)
{
    // Earlier content is replaced, so a later vcount or v text of the same controller takes the
    // place of the one before, unlike source arrays and references, where the first holds.
    out.clear();
    out.reserve(pieceCount(text));
    forEachPiece(text, [&](std::string_view piece) { out.push_back(convert(piece)); });
}

}  // namespace

const char* Controllers::message(Problem problem)
{
    switch (problem) {
    case Problem::None: break;
    case Problem::NotFound: return "Controller not found";
    case Problem::Circular: return "Controller chain is circular";
    case Problem::TooLong: return "Controller chain longer than 16";
    case Problem::SourceNotFound: return "Controller source not found";
    }
    return "";
}

void Controllers::reset()
{
    // The finished skins and morphs go together with the controllers: a kept one would otherwise
    // answer for the same id in the next document.
    controllers_.clear();
    skins_.clear();
    morphs_.clear();
    reported_.clear();
    current_.clear();
    source_.clear();
    block_.clear();
    open_ = false;
}

Controllers::Controller* Controllers::current()
{
    // open_ is true only after begin() has added the entry, so the lookup here finds an existing
    // controller and never creates one.
    return open_ ? &controllers_[current_] : nullptr;
}

void Controllers::skin()
{
    if (Controller* c = current()) c->kind = Controller::Kind::Skin;
}

void Controllers::morph(std::string_view method)
{
    if (Controller* c = current()) {
        c->kind = Controller::Kind::Morph;
        // Any other method, an empty one included, leaves the morph normalized.
        c->relative = method == "RELATIVE";
    }
}

void Controllers::beginSource(const std::string& id)
{
    source_ = id;
    if (Controller* c = current()) c->sources.emplace(id, Source{});  // the first of an id holds
}

void Controllers::names(std::string_view text, bool ids)
{
    Controller* c = current();
    if (!c || source_.empty()) return;
    Source& source = c->sources[source_];
    // A source takes one array, names or numbers. Once it holds a piece, later arrays are ignored,
    // also those of a second source with the same id; an array without pieces leaves the source
    // free for the next.
    if (!source.names.empty() || !source.numbers.empty()) return;
    readPieces(text, source.names, [](std::string_view piece) { return std::string(piece); });
    source.ids = ids;
}

void Controllers::numbers(std::string_view text)
{
    Controller* c = current();
    if (!c || source_.empty()) return;
    Source& source = c->sources[source_];
    if (!source.names.empty() || !source.numbers.empty()) return;
    readPieces(text, source.numbers, [](std::string_view piece) { return static_cast<float>(numtext::toDouble(piece)); });
}

void Controllers::endSource()
{
    source_.clear();
}

void Controllers::beginBlock(std::string_view name)
{
    // The block stays in force until the next beginBlock() or end(), and input() sorts its
    // semantics by it: JOINT means one thing under "joints" and another under "vertex_weights".
    block_ = std::string(name);
}

void Controllers::input(std::string_view semantic, std::string_view source, int offset)
{
    Controller* c = current();
    if (!c) return;
    const std::string id(referenceId(source));
    const auto set = [&id](std::string& field) {
        if (field.empty()) field = id;
    };
    if (block_ == "joints") {
        if (semantic == "JOINT") set(c->jointNames);
        else if (semantic == "INV_BIND_MATRIX") set(c->inverseBinds);
    } else if (block_ == "vertex_weights") {
        // An offset outside 0 to 1000 counts as 0, which keeps the step through v between 1 and
        // 1001 numbers.
        if (offset < 0 || offset > 1000) offset = 0;
        // Inputs of every semantic count here, because v holds a number for each offset: offsets
        // 0, 1 and 2 make three numbers per influence even if only two of them are used.
        c->inputsPerInfluence = std::max(c->inputsPerInfluence, offset + 1);
        // A negative offset marks an input not met yet, so the first JOINT and the first WEIGHT
        // hold, even when their source reference is empty.
        if (semantic == "JOINT" && c->jointOffset < 0) {
            c->weightJoints = id;
            c->jointOffset = offset;
        } else if (semantic == "WEIGHT" && c->weightOffset < 0) {
            c->weightValues = id;
            c->weightOffset = offset;
        }
    } else if (block_ == "targets") {
        if (semantic == "MORPH_TARGET") set(c->targetIds);
        else if (semantic == "MORPH_WEIGHT") set(c->targetWeights);
    }
}

void Controllers::vcount(std::string_view text)
{
    if (Controller* c = current()) readPieces(text, c->vcount, [](std::string_view piece) { return numtext::toInt(piece); });
}

void Controllers::v(std::string_view text)
{
    if (Controller* c = current()) readPieces(text, c->v, [](std::string_view piece) { return numtext::toInt(piece); });
}

const Controllers::Skin* Controllers::skinAt(const std::string& id)
{
    // A skin made once is not built again, so ask only after its controller has been read
    // completely. Null means that no controller has the id or that it is not a skin.
    const auto made = skins_.find(id);
    if (made != skins_.end()) return &made->second;
    const auto found = controllers_.find(id);
    if (found == controllers_.end() || found->second.kind != Controller::Kind::Skin) return nullptr;
    return &skins_.emplace(id, makeSkin(id, found->second)).first->second;
}

const Controllers::Morph* Controllers::morphAt(const std::string& id)
{
    const auto made = morphs_.find(id);
    if (made != morphs_.end()) return &made->second;
    const auto found = controllers_.find(id);
    if (found == controllers_.end() || found->second.kind != Controller::Kind::Morph) return nullptr;
    return &morphs_.emplace(id, makeMorph(id, found->second)).first->second;
}

// Bad data never stops the building; it is marked in countMismatch or indexOutOfRange. The two
// early returns leave the skin with its joints and matrices but without influences or vertex
// ranges.
Controllers::Skin Controllers::makeSkin(const std::string& id, const Controller& c) const
{
    Skin skin;
    skin.id = id;
    if (c.hasMatrix) skin.bindShape = c.bindShape;
    static const Source none;
    const auto sourceOf = [&c](const std::string& sourceId) -> const Source& {
        const auto found = c.sources.find(sourceId);
        return found == c.sources.end() ? none : found->second;
    };
    const Source& joints = sourceOf(c.jointNames);
    skin.joints = joints.names;
    skin.jointsAreIds = joints.ids;
    const std::vector<float>& binds = sourceOf(c.inverseBinds).numbers;
    const SceneMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::size_t j = 0; j < skin.joints.size(); ++j) {
        // Joint j needs the numbers 16j to 16j + 15. With 20 numbers and two joints, the second
        // would need 32, so it gets the identity and the matrices still match the joints one to
        // one.
        if (16 * j + 16 > binds.size()) {
            skin.inverseBindMatrices.push_back(identity);
            skin.indexOutOfRange = true;
            continue;
        }
        double rowOrder[16];
        for (int k = 0; k < 16; ++k) rowOrder[k] = binds[16 * j + static_cast<std::size_t>(k)];
        skin.inverseBindMatrices.push_back(fromRowOrder(rowOrder));
    }
    // The joint of each index of the vertex weights' JOINT source: the skin's
    // joint of that name (the same source, as a rule).
    std::vector<int> jointOfIndex;
    const Source& weightJoints = sourceOf(c.weightJoints);
    if (c.weightJoints == c.jointNames) {
        for (std::size_t j = 0; j < skin.joints.size(); ++j) jointOfIndex.push_back(static_cast<int>(j));
    } else {
        // The first joint of a repeated name holds. A name that the skin lacks becomes -2, apart
        // from the -1 that v may use for the bind shape: joints A, B and weight names B, C give 1,
        // -2.
        std::map<std::string, int> byName;
        for (std::size_t j = 0; j < skin.joints.size(); ++j) byName.emplace(skin.joints[j], static_cast<int>(j));
        for (const std::string& name : weightJoints.names) {
            const auto found = byName.find(name);
            jointOfIndex.push_back(found == byName.end() ? -2 : found->second);
        }
    }
    const std::vector<float>& weights = sourceOf(c.weightValues).numbers;
    // At least 1, since the count of influences is divided by it.
    const std::size_t inputs = static_cast<std::size_t>(std::max(c.inputsPerInfluence, 1));
    skin.influencesWritten = static_cast<std::int64_t>(c.v.size() / inputs);
    std::int64_t pairs = 0;
    for (int n : c.vcount) {
        if (n < 0) {
            pairs = -1;
            break;
        }
        pairs += n;
    }
    // The counts must use up v exactly: vcount "2 1" with two inputs needs 6 numbers. The reads of
    // v in the loop below rely on this and do no bounds check of their own.
    if (pairs < 0 || static_cast<std::uint64_t>(pairs) * inputs != c.v.size()) {
        skin.countMismatch = true;
        return skin;
    }
    if (c.jointOffset < 0 || c.weightOffset < 0) {
        // Without any vertex counts there is nothing to deform, so the missing input is not
        // marked.
        skin.indexOutOfRange = !c.vcount.empty();
        return skin;
    }
    skin.influences.reserve(static_cast<std::size_t>(pairs));
    skin.vertexFirst.reserve(c.vcount.size() + 1);
    std::size_t at = 0;
    for (int n : c.vcount) {
        const std::size_t first = skin.influences.size();
        skin.vertexFirst.push_back(static_cast<std::int64_t>(first));
        bool sound = true;
        double sum = 0.0;
        // The step through v stands in the loop header so that a skipped influence still moves on
        // to the next one.
        for (int k = 0; k < n; ++k, at += inputs) {
            const int joint = c.v[at + static_cast<std::size_t>(c.jointOffset)];
            const int weight = c.v[at + static_cast<std::size_t>(c.weightOffset)];
            // Joint -1 is valid and ties the influence to the bind shape; anything lower, an index
            // beyond the names, or a name without a joint in the skin is not.
            if (joint < -1 || (joint >= 0 && (static_cast<std::size_t>(joint) >= jointOfIndex.size() ||
                                              jointOfIndex[static_cast<std::size_t>(joint)] < 0)) ||
                weight < 0 || static_cast<std::size_t>(weight) >= weights.size()) {
                sound = false;
                continue;
            }
            const float w = weights[static_cast<std::size_t>(weight)];
            if (!std::isfinite(w)) {
                sound = false;
                continue;
            }
            skin.influences.push_back({joint < 0 ? -1 : jointOfIndex[static_cast<std::size_t>(joint)], w});
            sum += w;
        }
        if (!sound) skin.indexOutOfRange = true;
        // One bad influence drops all of its vertex's influences, and so does a sum that is zero,
        // negative or not a number, as the weights are divided by it next.
        if (!sound || !(sum > 0.0) || !std::isfinite(sum)) {
            skin.influences.resize(first);  // the bind shape alone
            continue;
        }
        // Scales the weights to a sum of 1: 1 and 3 become 0.25 and 0.75.
        for (std::size_t i = first; i < skin.influences.size(); ++i)
            skin.influences[i].weight = static_cast<float>(skin.influences[i].weight / sum);
    }
    // The closing entry lets vertex i own the influences from vertexFirst[i] up to vertexFirst[i +
    // 1], the last vertex too; a dropped vertex has both equal.
    skin.vertexFirst.push_back(static_cast<std::int64_t>(skin.influences.size()));
    return skin;
}

Controllers::Morph Controllers::makeMorph(const std::string& id, const Controller& c) const
{
    Morph morph;
    morph.id = id;
    morph.method = c.relative ? SceneMorph::Method::Relative : SceneMorph::Method::Normalized;
    const auto targets = c.sources.find(c.targetIds);
    if (targets != c.sources.end())
        for (const std::string& name : targets->second.names) morph.targets.push_back(std::string(referenceId(name)));
    morph.weightsId = c.targetWeights;
    const auto weights = c.sources.find(c.targetWeights);
    if (weights != c.sources.end()) morph.weights = weights->second.numbers;
    // One weight per target: missing ones become 0 and surplus ones are cut, so three targets with
    // weights 0.5 and 0.2 get 0.5, 0.2, 0.
    morph.weights.resize(morph.targets.size(), 0.0f);
    return morph;
}

void Controllers::begin(const std::string& id)
{
    current_ = id;
    // For a repeated id open_ stays false, and what is read up to end() leaves the first
    // controller as it was.
    open_ = controllers_.emplace(id, Controller{}).second;  // the first of an id holds
}

void Controllers::source(const std::string& reference)
{
    if (!open_) return;
    Controller& controller = controllers_[current_];
    if (controller.source.empty()) controller.source = std::string(referenceId(reference));
}

void Controllers::bindShapeMatrix(const std::array<double, 16>& rowOrder)
{
    if (!open_) return;
    Controller& controller = controllers_[current_];
    controller.hasMatrix = true;
    controller.bindShape = fromRowOrder(rowOrder.data());
}

void Controllers::end()
{
    open_ = false;
    source_.clear();
    block_.clear();
}

Controllers::Resolved Controllers::resolve(const std::string& url,
                                           const std::function<bool(const std::string&)>& isGeometry) const
{
    // A skin's bind shape matrix takes the geometry of its source into the
    // skin's space; a skin over a morph over a geometry applies the morph's
    // (none) first, so matrices met further down the chain apply first.
    Resolved resolved;
    resolved.controllerId = std::string(referenceId(url));
    SceneNode::Matrix transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool transformed = false;
    std::set<std::string> passed;
    std::string id = resolved.controllerId;
    for (int depth = 0;; ++depth) {
        // Controllers are looked up before geometries, so an id used by both continues the chain.
        // An id that is no controller ends it, either at a geometry or with a problem, and then
        // geometryId is not set.
        auto found = controllers_.find(id);
        if (found == controllers_.end()) {
            if (depth == 0) {
                resolved.problem = Problem::NotFound;
            } else if (!isGeometry(id)) {
                resolved.problem = Problem::SourceNotFound;
            } else {
                resolved.geometryId = id;
                resolved.transformed = transformed;
                resolved.transform = transform;
            }
            return resolved;
        }
        if (!passed.insert(id).second) {
            resolved.problem = Problem::Circular;
            return resolved;
        }
        // The geometry is looked up before this check, so a chain of exactly kMaxChain controllers
        // still resolves; one more does not.
        if (depth == kMaxChain) {
            resolved.problem = Problem::TooLong;
            return resolved;
        }
        const Controller& controller = found->second;
        // The outermost skin and the outermost morph of the chain are kept; further ones add only
        // their matrices.
        if (controller.kind == Controller::Kind::Skin && resolved.skinId.empty()) resolved.skinId = id;
        if (controller.kind == Controller::Kind::Morph && resolved.morphId.empty()) resolved.morphId = id;
        if (controller.hasMatrix) {
            // The inner matrix goes on the right: an outer skin with matrix A over an inner one
            // with B gives A times B.
            transform = multiplyMatrices(transform, controller.bindShape);
            transformed = true;
        }
        id = controller.source;
    }
}

bool Controllers::firstReport(const std::string& controllerId)
{
    // True at the first call for an id and false afterwards, until reset().
    return reported_.insert(controllerId).second;
}

}  // namespace collada
