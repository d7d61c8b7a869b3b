// glTF animations opened as the window opens them and played by the
// document's player: node channels (a turn by slerp, translations by steps
// and by cubic splines), morph weights and a skin followed by its joints,
// where the scene's walk places them; samplers that do not hold together
// and channels beyond the work budget left out with one entry.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "DrawingEngine.h"
#include "TestSupport.h"
#include "core/CommandLine.h"
#include "core/FileOpener.h"
#include "render/LoadedModels.h"
#include "render/Renderer.h"
#include "scene/SceneAnimation.h"
#include "scene/SceneModel.h"
#include "scene/SceneNode.h"
#include "scene/SceneShape.h"
#include "scene/SceneWalk.h"

namespace {

using Point = std::array<double, 3>;

std::string base64(const std::string& bytes)
{
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = unsigned(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= unsigned(std::uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= std::uint8_t(bytes[i + 2]);
        const std::size_t digits = std::min<std::size_t>(bytes.size() - i, 3) + 1;
        for (std::size_t k = 0; k < 4; ++k) out += k < digits ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// A document being written: one embedded buffer of float and byte
// accessors, each in a view of its own, and the rest of the JSON given.
struct Document {
    std::string buffer;
    std::vector<std::string> views;
    std::vector<std::string> accessors;

    int add(const std::string& bytes, const std::string& accessor)
    {
        while (buffer.size() % 4) buffer.push_back('\0');
        views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(buffer.size()) +
                        ",\"byteLength\":" + std::to_string(bytes.size()) + "}");
        buffer += bytes;
        accessors.push_back("{\"bufferView\":" + std::to_string(views.size() - 1) + "," + accessor + "}");
        return static_cast<int>(accessors.size()) - 1;
    }
    // Floats, `width` of them an element of the type.
    int floats(const std::vector<float>& values, const char* type, int width)
    {
        std::string bytes(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
        return add(bytes, "\"componentType\":5126,\"type\":\"" + std::string(type) +
                              "\",\"count\":" + std::to_string(values.size() / static_cast<std::size_t>(width)));
    }
    int times(const std::vector<float>& t) { return floats(t, "SCALAR", 1); }
    int vec3(const std::vector<float>& v) { return floats(v, "VEC3", 3); }
    int vec4(const std::vector<float>& v) { return floats(v, "VEC4", 4); }
    int joints(const std::vector<std::uint8_t>& j)
    {
        return add(std::string(j.begin(), j.end()),
                   "\"componentType\":5121,\"type\":\"VEC4\",\"count\":" + std::to_string(j.size() / 4));
    }
    std::string gltf(const std::string& rest) const
    {
        std::string text = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" +
                           std::to_string(buffer.size()) + ",\"uri\":\"data:application/octet-stream;base64," +
                           base64(buffer) + "\"}],\"bufferViews\":[";
        for (std::size_t i = 0; i < views.size(); ++i) text += (i ? "," : "") + views[i];
        text += "],\"accessors\":[";
        for (std::size_t i = 0; i < accessors.size(); ++i) text += (i ? "," : "") + accessors[i];
        return text + "]," + rest + "}";
    }
};

std::string n(int i) { return std::to_string(i); }

// A channel and its sampler, as the two lists of an animation hold them.
struct Channel {
    std::string channel;
    std::string sampler;
};

Channel channel(int sampler, int node, const char* path, int input, int output, const char* mode = "LINEAR")
{
    return {"{\"sampler\":" + n(sampler) + ",\"target\":{\"node\":" + n(node) + ",\"path\":\"" + path + "\"}}",
            "{\"input\":" + n(input) + ",\"output\":" + n(output) + ",\"interpolation\":\"" + mode + "\"}"};
}

std::string animation(const std::string& name, const std::vector<Channel>& channels)
{
    std::string c, s;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        c += (i ? "," : "") + channels[i].channel;
        s += (i ? "," : "") + channels[i].sampler;
    }
    return "{" + (name.empty() ? std::string() : "\"name\":\"" + name + "\",") + "\"channels\":[" + c +
           "],\"samplers\":[" + s + "]}";
}

Renderer& renderer() { return test::drawingEngine().renderer; }

// Opens the document as the window does; its model.
SceneModel& open(const std::string& name, const std::string& text)
{
    renderer();
    test::writeFile(name, text);
    OpenOutcome outcome;
    test::captureOutput([&] { outcome = openFile({fileKindForPath(name), name}); });
    EXPECT_TRUE(outcome.load.isLoaded()) << name << ": " << outcome.load.reason;
    EXPECT_NE(renderer().sceneModel(), nullptr);
    return *renderer().sceneModel();
}

int entriesWith(const std::string& text)
{
    int count = 0;
    for (const std::string& e : test::errorEntries()) count += e.find(text) != std::string::npos;
    return count;
}

AnimationPlayer& player() { return renderer().models().animation(); }

// The player at `time` seconds into the clip named `clip`, posed.
void poseAt(const std::string& clip, double time)
{
    // Each step to a clip starts it afresh (the only clip too).
    for (int i = 0; i < player().clipCount(); ++i) {
        player().nextClip();
        if (player().clipName() == clip) break;
    }
    ASSERT_EQ(player().clipName(), clip);
    ASSERT_EQ(player().clipTime(), 0.0);
    player().advance(time);
    player().pose();
}

Point mapPoint(const SceneNode::Matrix& m, const Point& p)
{
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Where the walk places the point p of the node's frame, taken back into
// the document's frame (the model's base transform undone).
Point placed(const SceneModel& model, const std::string& node, const Point& p)
{
    Point world{1e9, 1e9, 1e9};
    model.forEachPlacedEntry([&](const PlacedEntry& entry) {
        if (entry.node->name() == node) world = mapPoint(*entry.world, p);
    });
    const SceneNode::Matrix& b = model.baseTransform();
    const Point d{world[0] - b[12], world[1] - b[13], world[2] - b[14]};
    // The base transform's 3x3 part is a rotation times a uniform scale.
    const double scale2 = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    return {(b[0] * d[0] + b[1] * d[1] + b[2] * d[2]) / scale2, (b[4] * d[0] + b[5] * d[1] + b[6] * d[2]) / scale2,
            (b[8] * d[0] + b[9] * d[1] + b[10] * d[2]) / scale2};
}

// The vertices the node's first entry draws (its deformed shape when it has
// one), in the document's frame.
std::vector<Point> drawnVertices(const SceneModel& model, const std::string& node)
{
    std::vector<Point> points;
    model.forEachPlacedEntry([&](const PlacedEntry& entry) {
        if (entry.node->name() != node || entry.index != 0) return;
        const SceneShape* shape = entry.instance && entry.instance->deformed ? entry.instance->deformed : entry.shape;
        for (int i = 0; i < shape->vertexCount(); ++i) {
            const std::array<float, 3> v = shape->vertex(i);
            Point p{v[0], v[1], v[2]};
            if (entry.instance && entry.instance->transformed) p = mapPoint(entry.instance->transform, p);
            points.push_back(p);
        }
    });
    for (Point& p : points) p = placed(model, node, p);
    return points;
}

void expectNear(const Point& got, const Point& expected, const std::string& what)
{
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], expected[k], 1e-5) << what << " axis " << k;
}

const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

TEST(GltfAnimation, NodeChannelsPlayTheirKeysAndTheirInterpolation)
{
    Document d;
    const int mesh = d.vec3(kTriangle);
    const float h = static_cast<float>(std::sqrt(0.5));
    // A turn about z: none, a quarter, a half written the other way round
    // (the shorter way from a quarter to it is on to a half).
    const int turnTimes = d.times({0, 1, 2});
    const int turns = d.vec4({0, 0, 0, 1, 0, 0, h, h, 0, 0, -1, 0});
    // x steps 0, 5, 7 at 0, 1, 2 s.
    const int stepTimes = d.times({0, 1, 2});
    const int steps = d.vec3({0, 0, 0, 5, 0, 0, 7, 0, 0});
    // x by a cubic spline through 0, 2, 2 at 0, 2, 3 s: in-tangent, value,
    // out-tangent a key (slopes per second before the key's interval).
    const int splineTimes = d.times({0, 2, 3});
    const int spline = d.vec3({0, 0, 0, 0, 0, 0, 3, 0, 0,  //
                               1, 0, 0, 2, 0, 0, 2, 0, 0,  //
                               0, 0, 0, 2, 0, 0, 0, 0, 0});
    const std::string text =
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + n(mesh) + "}}]}],\"nodes\":["
        "{\"name\":\"turning\",\"mesh\":0},{\"name\":\"stepping\",\"mesh\":0,\"translation\":[0,9,0]},"
        "{\"name\":\"curving\",\"mesh\":0,\"rotation\":[0,0," + std::to_string(h) + "," + std::to_string(h) +
        "]}],\"scenes\":[{\"nodes\":[0,1,2]}],\"animations\":[" +
        animation("turn", {channel(0, 0, "rotation", turnTimes, turns)}) + "," +
        animation("", {channel(0, 1, "translation", stepTimes, steps, "STEP")}) + "," +
        animation("curve", {channel(0, 2, "translation", splineTimes, spline, "CUBICSPLINE")}) + "]";
    SceneModel& model = open("nodes.gltf", d.gltf(text));
    EXPECT_TRUE(test::errorEntries().empty());
    ASSERT_EQ(player().clipCount(), 3);
    EXPECT_TRUE(player().playing());
    EXPECT_EQ(player().statusText(), "turn 0.00 / 2.00 s");
    const double r = std::sqrt(0.5);
    const double c = std::cos(M_PI / 8), s = std::sin(M_PI / 8);
    struct Case {
        const char* clip;
        double time;
        const char* node;
        Point at;  // the point (1, 0, 0) of the node
    } cases[] = {
        {"turn", 0.0, "turning", {1, 0, 0}},
        {"turn", 0.25, "turning", {c, s, 0}},  // slerp: at an even pace
        {"turn", 0.5, "turning", {r, r, 0}},
        {"turn", 1.0, "turning", {0, 1, 0}},
        {"turn", 1.5, "turning", {-r, r, 0}},  // the shorter way
        {"animation 1", 0.0, "stepping", {1, 0, 0}},
        {"animation 1", 0.5, "stepping", {1, 0, 0}},
        {"animation 1", 1.0, "stepping", {6, 0, 0}},
        {"animation 1", 1.5, "stepping", {6, 0, 0}},
        // The rotation a quarter turn, the translation by the spline.
        {"curve", 0.0, "curving", {0, 1, 0}},
        {"curve", 0.5, "curving", {1.0625, 1, 0}},
        {"curve", 1.0, "curving", {1.5, 1, 0}},
        {"curve", 2.0, "curving", {2, 1, 0}},
        {"curve", 2.5, "curving", {2.25, 1, 0}},
    };
    for (const Case& test : cases) {
        poseAt(test.clip, test.time);
        expectNear(placed(model, test.node, {1, 0, 0}), test.at, std::string(test.clip) + " at " +
                                                                  std::to_string(test.time));
    }
    EXPECT_EQ(player().statusText(), "curve 2.50 / 3.00 s");
    // The document's own pose back: no translation, a quarter turn.
    player().restoreScenePose();
    expectNear(placed(model, "stepping", {1, 0, 0}), {1, 9, 0}, "stepping restored");
    expectNear(placed(model, "curving", {1, 0, 0}), {0, 1, 0}, "curving restored");
}

TEST(GltfAnimation, MorphWeightsAndASkinFollowTheirChannels)
{
    Document d;
    // A morphed triangle: target 0 lifts every vertex by 1 in z, target 1
    // moves vertex 1 by 2 in x; weights from 0 0 to 1 0.5 in a second.
    const int morphed = d.vec3(kTriangle);
    const int lift = d.vec3({0, 0, 1, 0, 0, 1, 0, 0, 1});
    const int stretch = d.vec3({0, 0, 0, 2, 0, 0, 0, 0, 0});
    const int weightTimes = d.times({0, 1});
    const int weights = d.floats({0, 0, 1, 0.5f}, "SCALAR", 1);
    // An arm: joint "hip" at the origin, "knee" one along x, turning a
    // quarter about z in a second. Vertex 0 follows the hip, 1 the knee, 2
    // both, half each. The mesh's own node stands elsewhere: a skinned mesh
    // goes where its joints take it.
    const int arm = d.vec3({0, 0, 0, 2, 0, 0, 1, 1, 0});
    const int armJoints = d.joints({0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0});
    const int armWeights = d.vec4({1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0});
    std::vector<float> inverse;
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 16; ++k) inverse.push_back(k % 5 == 0 ? 1.0f : k == 12 ? -float(j) : 0.0f);
    const int inverseBind = d.floats(inverse, "MAT4", 16);
    const float h = static_cast<float>(std::sqrt(0.5));
    const int kneeTimes = d.times({0, 1, 2});
    const int kneeTurns = d.vec4({0, 0, 0, 1, 0, 0, h, h, 0, 0, h, h});
    const std::string text =
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + n(morphed) + "},\"targets\":[{\"POSITION\":" +
        n(lift) + "},{\"POSITION\":" + n(stretch) + "}]}]},{\"primitives\":[{\"attributes\":{\"POSITION\":" + n(arm) +
        ",\"JOINTS_0\":" + n(armJoints) + ",\"WEIGHTS_0\":" + n(armWeights) + "}}]}],\"skins\":[{\"joints\":[2,3],"
        "\"inverseBindMatrices\":" + n(inverseBind) + "}],\"nodes\":[{\"name\":\"morphed\",\"mesh\":0},"
        "{\"name\":\"skinned\",\"mesh\":1,\"skin\":0,\"translation\":[5,5,5]},{\"name\":\"hip\",\"children\":[3]},"
        "{\"name\":\"knee\",\"translation\":[1,0,0]}],\"scenes\":[{\"nodes\":[0,1,2]}],\"animations\":[" +
        animation("grow", {channel(0, 0, "weights", weightTimes, weights)}) + "," +
        animation("bend", {channel(0, 3, "rotation", kneeTimes, kneeTurns)}) + "]";
    SceneModel& model = open("deform.gltf", d.gltf(text));
    EXPECT_TRUE(test::errorEntries().empty());
    ASSERT_EQ(player().clipCount(), 2);
    struct Case {
        const char* clip;
        double time;
        const char* node;
        std::vector<Point> vertices;
    } cases[] = {
        {"grow", 0.0, "morphed", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"grow", 0.5, "morphed", {{0, 0, 0.5}, {1.5, 0, 0.5}, {0, 1, 0.5}}},
        {"bend", 0.0, "skinned", {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}}},
        {"bend", 1.0, "skinned", {{0, 0, 0}, {1, 1, 0}, {0.5, 0.5, 0}}},
    };
    for (const Case& test : cases) {
        poseAt(test.clip, test.time);
        const std::vector<Point> got = drawnVertices(model, test.node);
        ASSERT_EQ(got.size(), test.vertices.size());
        for (std::size_t v = 0; v < got.size(); ++v)
            expectNear(got[v], test.vertices[v],
                       std::string(test.clip) + " at " + std::to_string(test.time) + " vertex " + std::to_string(v));
    }
}

TEST(GltfAnimation, UnsoundSamplersAreLeftOutWithOneEntry)
{
    struct Case {
        const char* what;
        std::vector<float> times;
        std::vector<float> values;  // VEC3
        const char* mode;
        const char* path;
        const char* entry;
    } cases[] = {
        {"times going back", {0, 2, 1}, {0, 0, 0, 1, 0, 0, 2, 0, 0}, "LINEAR", "translation", "Animation sampler invalid"},
        {"a time that is no number", {0, NAN}, {0, 0, 0, 1, 0, 0}, "LINEAR", "translation", "Animation sampler invalid"},
        {"a value too few", {0, 1}, {0, 0, 0}, "LINEAR", "translation", "Animation sampler invalid"},
        {"a spline without tangents", {0, 1}, {0, 0, 0, 1, 0, 0}, "CUBICSPLINE", "translation",
         "Animation sampler invalid"},
        {"an unknown interpolation", {0, 1}, {0, 0, 0, 1, 0, 0}, "SMOOTH", "translation", "Animation sampler invalid"},
        {"vectors for a rotation", {0, 1}, {0, 0, 0, 1, 0, 0}, "LINEAR", "rotation", "Animation sampler invalid"},
        {"weights of a node without a morph", {0, 1}, {0, 0, 0, 1, 0, 0}, "LINEAR", "weights",
         "Animation target not found"},
        {"an unknown path", {0, 1}, {0, 0, 0, 1, 0, 0}, "LINEAR", "colour", "Animation target not found"},
    };
    for (const Case& test : cases) {
        Document d;
        const int mesh = d.vec3(kTriangle);
        const int goodTimes = d.times({0, 1});
        const int good = d.vec3({0, 0, 0, 1, 0, 0});
        const int badTimes = d.times(test.times);
        const int bad = d.vec3(test.values);
        const std::string text =
            "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + n(mesh) + "}}]}],\"nodes\":["
            "{\"name\":\"a\",\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"animations\":[" +
            animation("move", {channel(0, 0, "translation", goodTimes, good),
                               channel(1, 0, test.path, badTimes, bad, test.mode)}) + "]";
        SceneModel& model = open("unsound.gltf", d.gltf(text));
        EXPECT_EQ(entriesWith(test.entry), 1) << test.what;
        EXPECT_EQ(test::errorEntries().size(), 1u) << test.what;
        EXPECT_EQ(model.animationChannels().size(), 1u) << test.what;
        EXPECT_EQ(player().statusText(), "move 0.00 / 1.00 s") << test.what;
    }
}

TEST(GltfAnimation, ChannelsBeyondTheWorkBudgetAreLeftOut)
{
    // Channels sharing one sampler of 2000 keys held as zeros (accessors
    // without a view): each keeps 2000 times and 6000 values.
    for (const int channels : {100, 200}) {
        Document d;
        const int mesh = d.vec3(kTriangle);
        d.accessors.push_back("{\"componentType\":5126,\"type\":\"SCALAR\",\"count\":2000}");
        d.accessors.push_back("{\"componentType\":5126,\"type\":\"VEC3\",\"count\":2000}");
        std::string list;
        for (int c = 0; c < channels; ++c)
            list += std::string(c ? "," : "") + "{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}";
        const std::string text =
            "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + n(mesh) + "}}]}],\"nodes\":["
            "{\"name\":\"a\",\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"animations\":[{\"channels\":[" + list +
            "],\"samplers\":[{\"input\":1,\"output\":2}]}]";
        SceneModel& model = open("budget.gltf", d.gltf(text));
        const bool within = channels * 8000 <= SceneModel::kMinInstanceBudget;
        EXPECT_EQ(model.animationChannels().size(), within ? std::size_t(channels) : 0u) << channels;
        EXPECT_EQ(entriesWith("Animation limit reached"), within ? 0 : 1) << channels;
        EXPECT_EQ(player().hasAnimation(), within) << channels;
    }
}

}  // namespace
