// The controllers of a document ("library_controllers"): a skin names the
// geometry (or a morph) it deforms, its bind shape matrix, its joints with
// their inverse bind matrices and the joints and weights of each vertex; a
// morph names its base geometry, its method, its target geometries and
// their weights. The arrays are kept as the document wrote them, as many
// numbers as its text holds (never as many as a count announces).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scene/SceneParts.h"

namespace collada {

class Controllers {
public:
    // Deepest chain of controllers followed (a skin over a morph is two).
    static constexpr int kMaxChain = 16;

    // Why a chain gives nothing to draw.
    enum class Problem {
        None,
        NotFound,        // the url names no controller
        Circular,        // the chain comes back to a controller it passed
        TooLong,         // more than kMaxChain controllers
        SourceNotFound,  // it ends on an id that names no geometry
    };
    // The error log's message for the problem; empty for None.
    static const char* message(Problem problem);

    void reset();
    // Read in document order: a "controller" with its id, the "source" of
    // its "skin" or "morph", the skin's "bind_shape_matrix" (16 numbers in
    // row order), then its end.
    void begin(const std::string& id);
    void source(const std::string& reference);
    void bindShapeMatrix(const std::array<double, 16>& rowOrder);
    void end();
    // True between begin and end of the first controller of its id.
    bool open() const { return open_; }
    // What the controller is: a "skin", or a "morph" with its method.
    void skin();
    void morph(std::string_view method);
    // A "source" of the controller, its array ("Name_array" or "IDREF_array":
    // names; "float_array": numbers) and its end.
    void beginSource(const std::string& id);
    void names(std::string_view text, bool ids);
    void numbers(std::string_view text);
    void endSource();
    // The block of the inputs that follow: "joints", "vertex_weights" or
    // "targets" (any other name ends the block).
    void beginBlock(std::string_view name);
    void input(std::string_view semantic, std::string_view source, int offset);
    // The "vcount" and "v" of the vertex weights.
    void vcount(std::string_view text);
    void v(std::string_view text);

    // A skin as its instances read it.
    struct Skin {
        std::string id;
        SceneMatrix bindShape{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::vector<std::string> joints;  // sids or ids (see jointsAreIds)
        bool jointsAreIds = false;        // an IDREF_array
        std::vector<SceneMatrix> inverseBindMatrices;  // column order; one for each joint (identity when missing)
        // Each vertex's first influence, one more at the end: empty when the
        // weights say nothing sound. Joint -1 is the bind shape alone;
        // weights are normalised for each vertex.
        std::vector<std::int64_t> vertexFirst;
        std::vector<SceneSkin::Influence> influences;
        std::int64_t influencesWritten = 0;  // pairs the document's "v" holds
        // What is wrong: a vcount that disagrees with v (nothing is kept),
        // an index beyond its source (that vertex has no influences).
        bool countMismatch = false;
        bool indexOutOfRange = false;
    };
    struct Morph {
        std::string id;
        SceneMorph::Method method = SceneMorph::Method::Normalized;
        std::vector<std::string> targets;  // geometry ids
        std::string weightsId;
        std::vector<float> weights;
    };
    // The skin or morph controller of this id, made from what was read at
    // the first call; null when no controller of that id is one.
    const Skin* skinAt(const std::string& id);
    const Morph* morphAt(const std::string& id);

    struct Resolved {
        std::string controllerId;  // the one the url names
        std::string geometryId;    // empty when the chain leads nowhere
        bool transformed = false;
        std::array<double, 16> transform{};  // OpenGL column order
        Problem problem = Problem::None;
        // The first skin and the first morph of the chain; empty for none.
        std::string skinId;
        std::string morphId;
    };
    // What an "instance_controller" with this url draws: the geometry at the
    // end of its chain of controllers (a skin over a morph is followed to
    // the morph's base geometry; up to kMaxChain controllers), under the
    // bind shape matrices met on the way. `isGeometry` tells whether an id
    // names a geometry that can be drawn. An empty geometry id, with the
    // problem, when the url names no controller, the chain closes on
    // itself, is longer than kMaxChain or ends on an id that is no geometry.
    Resolved resolve(const std::string& url, const std::function<bool(const std::string&)>& isGeometry) const;
    // True the first time since reset for this controller: its problem is
    // then reported, once however many instances name it.
    bool firstReport(const std::string& controllerId);

private:
    struct Source {
        std::vector<std::string> names;
        std::vector<float> numbers;
        bool ids = false;  // names from an IDREF_array
    };
    struct Controller {
        std::string source;  // id, '#' removed
        bool hasMatrix = false;
        std::array<double, 16> bindShape{};  // column order
        enum class Kind { Unknown, Skin, Morph } kind = Kind::Unknown;
        bool relative = false;
        std::map<std::string, Source> sources;
        std::string jointNames;      // "joints" JOINT input
        std::string inverseBinds;    // "joints" INV_BIND_MATRIX input
        std::string weightJoints;    // "vertex_weights" JOINT input
        std::string weightValues;    // "vertex_weights" WEIGHT input
        int jointOffset = -1;
        int weightOffset = -1;
        int inputsPerInfluence = 0;  // the largest offset plus one
        std::string targetIds;       // "targets" MORPH_TARGET input
        std::string targetWeights;   // "targets" MORPH_WEIGHT input
        std::vector<int> vcount;
        std::vector<int> v;
    };
    Controller* current();
    Skin makeSkin(const std::string& id, const Controller& controller) const;
    Morph makeMorph(const std::string& id, const Controller& controller) const;

    std::map<std::string, Controller> controllers_;
    std::map<std::string, Skin> skins_;
    std::map<std::string, Morph> morphs_;
    std::string source_;  // the open source's id
    std::string block_;   // the open input block
    std::set<std::string> reported_;
    std::string current_;
    bool open_ = false;
};

}  // namespace collada
