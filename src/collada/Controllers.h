// The controllers of a document ("library_controllers"): a skin names the
// geometry (or a morph) it deforms and its bind shape matrix; a morph names
// its base geometry. Joints, weights, targets and animation are not read:
// an instance of a controller draws its geometry in the bind pose, that is
// the geometry under the bind shape matrix.
#pragma once

#include <array>
#include <map>
#include <string>

namespace collada {

class Controllers {
public:
    // Deepest chain of controllers followed (a skin over a morph is two).
    static constexpr int kMaxChain = 16;

    void reset();
    // Read in document order: a "controller" with its id, the "source" of
    // its "skin" or "morph", the skin's "bind_shape_matrix" (16 numbers in
    // row order), then its end.
    void begin(const std::string& id);
    void source(const std::string& reference);
    void bindShapeMatrix(const std::array<double, 16>& rowOrder);
    void end();

    struct Resolved {
        std::string geometryId;  // empty when the chain leads nowhere
        bool transformed = false;
        std::array<double, 16> transform{};  // OpenGL column order
    };
    // What an "instance_controller" with this url draws: the geometry at the
    // end of its chain of controllers (a skin over a morph is followed to
    // the morph's base geometry), under the bind shape matrices met on the
    // way. An empty geometry id when the url names no controller, or the
    // chain is longer than kMaxChain or closes on itself.
    Resolved resolve(const std::string& url) const;

private:
    struct Controller {
        std::string source;  // id, '#' removed
        bool hasMatrix = false;
        std::array<double, 16> bindShape{};  // column order
    };
    std::map<std::string, Controller> controllers_;
    std::string current_;
    bool open_ = false;
};

}  // namespace collada
