// The parts of a scene beyond meshes and materials, as plain data a reader
// fills: a node's transform elements, the cameras and lights attached to
// nodes, skins, morphs, animation channels and clips. A reader that does not
// read one leaves it empty.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class SceneNode;
class SceneShape;

using SceneMatrix = std::array<double, 16>;  // OpenGL column order

// One element of a node's local transform, in the order the node composes
// them (each multiplies those before it on the right). Kept for nodes with
// an element an animation can address by its name; the node's local matrix
// is the product of them all. A Rotate element turns about an axis by an
// angle, a Quaternion element by a unit quaternion.
struct NodeTransform {
    enum class Kind { Translate, Rotate, Scale, Matrix, Quaternion };
    Kind kind = Kind::Matrix;
    std::string name;     // what an animation channel addresses; may be empty
    SceneMatrix matrix{};  // the element on its own
    // x y z (and the angle in degrees for a rotation; x y z w for a quaternion)
    std::array<double, 4> values{};
};

struct SceneCamera {
    std::string name;
    bool perspective = true;
    double fieldOfViewY = 45.0;  // degrees, perspective
    double magnifyY = 1.0;       // half height, orthographic
    double aspect = 0.0;         // 0 when the view's is taken
    double nearPlane = 0.2;
    double farPlane = 10000.0;
};

struct SceneLight {
    enum class Kind { Ambient, Directional, Point, Spot };
    std::string name;
    Kind kind = Kind::Directional;
    float color[3] = {1.0f, 1.0f, 1.0f};
    double constantAttenuation = 1.0;
    double linearAttenuation = 0.0;
    double quadraticAttenuation = 0.0;
    double spotAngle = 180.0;  // degrees
    double spotExponent = 0.0;
};

// What is attached to a node beyond its shapes.
struct NodeAttachments {
    std::vector<SceneCamera> cameras;
    std::vector<SceneLight> lights;
};

// How a mesh follows joints: the joint nodes, the inverse bind matrix of
// each, and for each vertex of the mesh the joints that move it with their
// weights.
struct SceneSkin {
    struct Influence {
        int joint;
        float weight;
    };
    SceneMatrix bindShape{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<const SceneNode*> joints;
    std::vector<SceneMatrix> inverseBindMatrices;  // one for each joint
    std::vector<std::int64_t> vertexFirst;         // each vertex's first influence; one more at the end
    std::vector<Influence> influences;
};

// A morph: the shape an instance draws is its base shape blended with
// target shapes by their weights. Normalized: base * (1 - sum of weights)
// + sum of weight * target, the targets whole shapes; Relative: base + sum
// of weight * target, the targets offsets from the base (a target without
// normals leaves them). The targets have the base shape's vertices, one for
// one. Animation
// channels write the weights; `weightsId` is the id of the weights the
// document names (what a channel addresses).
struct SceneMorph {
    enum class Method { Normalized, Relative };
    Method method = Method::Normalized;
    std::string weightsId;
    std::vector<const SceneShape*> targets;
    std::vector<float> weights;  // one for each target
};

// Keyframes that drive one value or a group of values of a scene: a
// transform element of a node (all its values, or one of them) or the
// weights of a morph (all, or one).
struct SceneAnimationChannel {
    enum class Interpolation { Step, Linear, Bezier, Hermite };
    enum class Target { NodeElement, MorphWeight };
    Target target = Target::NodeElement;
    SceneNode* node = nullptr;
    int element = -1;    // index into the node's transform elements
    SceneMorph* morph = nullptr;
    int component = -1;  // -1 for the whole element (or all weights), else one value
    Interpolation interpolation = Interpolation::Linear;
    // The interpolation of the stretch after each key, when the keys name
    // more than one; empty when `interpolation` holds for them all.
    std::vector<Interpolation> keyInterpolations;
    int valuesPerKey = 1;
    // The keys are unit quaternions (x y z w, valuesPerKey 4): Linear turns
    // from one to the next by the shorter way at an even pace (slerp), the
    // other interpolations' values are made unit length again.
    bool quaternion = false;
    std::vector<double> times;   // seconds
    std::vector<double> values;  // valuesPerKey values at each time
    // Bezier and Hermite: valuesPerKey tangents at each time (Bezier's
    // control points are (time, value) pairs: 2 * valuesPerKey numbers).
    std::vector<double> inTangents;
    std::vector<double> outTangents;
};

// A named stretch of the timeline and the channels it plays.
struct SceneAnimationClip {
    std::string name;
    double start = 0.0;
    double end = 0.0;
    std::vector<int> channels;  // indices into the model's channels
};
