// The controllers of a document ("library_controllers"): a skin names the
// geometry (or a morph) it deforms and its bind shape matrix; a morph names
// its base geometry. Joints, weights, targets and animation are not read:
// an instance of a controller draws its geometry in the bind pose, that is
// the geometry under the bind shape matrix.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>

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

    struct Resolved {
        std::string controllerId;  // the one the url names
        std::string geometryId;    // empty when the chain leads nowhere
        bool transformed = false;
        std::array<double, 16> transform{};  // OpenGL column order
        Problem problem = Problem::None;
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
    struct Controller {
        std::string source;  // id, '#' removed
        bool hasMatrix = false;
        std::array<double, 16> bindShape{};  // column order
    };
    std::map<std::string, Controller> controllers_;
    std::set<std::string> reported_;
    std::string current_;
    bool open_ = false;
};

}  // namespace collada
