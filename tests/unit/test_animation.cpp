// Animation: a channel's value between its keys by each interpolation, the
// channels a document's animations make (a member of a translation, one
// number of a matrix, an element through a child's sid, a morph's weight)
// moving what they address, clips switched, and the entries of what cannot
// be played.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "collada/AnimationLibrary.h"
#include "collada/ColladaLoader.h"
#include "collada/NumberTable.h"
#include "collada/XmlReader.h"
#include "render/Renderer.h"
#include "scene/SceneAnimation.h"
#include "scene/SceneModel.h"

namespace {

using Interpolation = SceneAnimationChannel::Interpolation;
using test::colladaLibrary;
using test::errorEntries;

// Two keys, 0 at t = 0 and 10 at t = 2. The Bezier control points stand a
// third of the way in at the keys' values and the Hermite slopes are 0, so
// both ease in and out alike: 10 (3 s^2 - 2 s^3) at s = t / 2.
SceneAnimationChannel twoKeys(Interpolation interpolation)
{
    SceneAnimationChannel channel;
    channel.interpolation = interpolation;
    channel.times = {0.0, 2.0};
    channel.values = {0.0, 10.0};
    if (interpolation == Interpolation::Bezier) {
        // The curve from the first key to the second uses the times 0, 2/3, 4/3 and 2. They are
        // evenly spaced, so time runs linearly along the curve and its parameter is simply t / 2.
        // The other two points, at -2 and 4, lie outside the keys.
        channel.outTangents = {2.0 / 3.0, 0.0, 4.0, 10.0};  // (time, value) at each key
        channel.inTangents = {-2.0, 0.0, 4.0 / 3.0, 10.0};
    } else if (interpolation == Interpolation::Hermite) {
        // A Hermite tangent here is one slope a key, where a Bezier tangent is a (time, value)
        // pair.
        channel.outTangents = {0.0, 0.0};
        channel.inTangents = {0.0, 0.0};
    }
    return channel;
}

TEST(AnimationSampling, ValuesAtKeysBetweenAndBeyond)
{
    struct Case {
        const char* name;
        Interpolation interpolation;
        double time;
        double expected;
    };
    // For the eased curves a quarter means s = 0.25, so 10 (3 * 0.0625 - 2 * 0.015625) = 1.5625,
    // clearly apart from the 2.5 of a line. At the middle both give 5, so only the quarter tells
    // them apart. Times outside the keys take the nearest key's value.
    const Case cases[] = {
        {"linear at the start", Interpolation::Linear, 0.0, 0.0},
        {"linear at a quarter", Interpolation::Linear, 0.5, 2.5},
        {"linear mid", Interpolation::Linear, 1.0, 5.0},
        {"linear at the end", Interpolation::Linear, 2.0, 10.0},
        {"step at the start", Interpolation::Step, 0.0, 0.0},
        {"step mid", Interpolation::Step, 1.0, 0.0},
        {"step just before the end", Interpolation::Step, 1.999, 0.0},
        {"step at the end", Interpolation::Step, 2.0, 10.0},
        {"bezier at the start", Interpolation::Bezier, 0.0, 0.0},
        {"bezier at a quarter", Interpolation::Bezier, 0.5, 1.5625},
        {"bezier mid", Interpolation::Bezier, 1.0, 5.0},
        {"bezier at the end", Interpolation::Bezier, 2.0, 10.0},
        {"hermite at a quarter", Interpolation::Hermite, 0.5, 1.5625},
        {"before the first key", Interpolation::Linear, -1.0, 0.0},
        {"after the last key", Interpolation::Bezier, 3.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so a call that left the value unwritten would fail.
        double value = -1.0;
        sampleChannel(twoKeys(c.interpolation), c.time, &value);
        EXPECT_NEAR(value, c.expected, 1e-9);
    }
}

TEST(AnimationSampling, EachStretchTakesItsFirstKeysInterpolation)
{
    // 0, 10, 20 at t = 0, 1, 2: a step, then a line.
    SceneAnimationChannel channel;
    // The channel's own interpolation differs from the second key's on purpose: a sampler that
    // ignored the list by key would hold 10 at t = 1.5, where the line gives 10 + 0.5 * 10 = 15.
    channel.interpolation = Interpolation::Step;
    // The last key begins no stretch, but the list still has one entry for each key.
    channel.keyInterpolations = {Interpolation::Step, Interpolation::Linear, Interpolation::Step};
    channel.times = {0.0, 1.0, 2.0};
    channel.values = {0.0, 10.0, 20.0};
    const double times[] = {0.5, 0.999, 1.0, 1.5};
    const double expected[] = {0.0, 0.0, 10.0, 15.0};
    for (int i = 0; i < 4; ++i) {
        double value = -1.0;
        sampleChannel(channel, times[i], &value);
        EXPECT_NEAR(value, expected[i], 1e-9) << "at " << times[i];
    }
}

// --- Documents ---

const std::string kLooks = test::redMaterialLibraries();

// These strings are built during static initialisation by functions of another source file, which
// works because those functions use only their arguments and literals.
const std::string kGeometry = test::oneTriangleGeometry();

// Node "a" with a translation, node "b" with a matrix and under it node "c"
// (sid "sub") with a translation of its own.
const std::string kScene = colladaLibrary(
    "visual_scenes",
    "    <visual_scene id=\"s\">\n"
    "      <node id=\"a\">\n        <translate sid=\"loc\">0 0 0</translate>\n"
    "        <instance_geometry url=\"#g\"/>\n      </node>\n"
    "      <node id=\"b\">\n        <matrix sid=\"xf\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>\n"
    "        <instance_geometry url=\"#g\"/>\n"
    "        <node id=\"c\" sid=\"sub\">\n          <translate sid=\"loc\">0 0 0</translate>\n"
    "          <instance_geometry url=\"#g\"/>\n        </node>\n      </node>\n"
    "    </visual_scene>\n");

// An animation of that id driving `target` from 0 at t = 0 to 10 at t = 2.
std::string animation(const std::string& id, const std::string& target,
                      const std::string& interpolation = "LINEAR", const std::string& nested = "")
{
    // This piece ends a source whose opening tag and array the caller has already written, so it
    // must follow each array directly.
    const std::string source = "          <technique_common>\n            <accessor count=\"2\"/>\n"
                               "          </technique_common>\n        </source>\n";
    // All ids derive from the animation's id, so several animations can share a document, and the
    // sampler's entries in the error log read as id plus "-s". The interpolation is written once
    // for each of the two keys. The nested text goes in before the closing tag, which makes it a
    // child of this animation.
    return "    <animation id=\"" + id + "\">\n" +
           "        <source id=\"" + id + "-in\">\n          <float_array id=\"" + id + "-in-a\" count=\"2\">0 2</float_array>\n" +
           source + "        <source id=\"" + id + "-out\">\n          <float_array id=\"" + id +
           "-out-a\" count=\"2\">0 10</float_array>\n" + source + "        <source id=\"" + id +
           "-ip\">\n          <Name_array id=\"" + id + "-ip-a\" count=\"2\">" + interpolation + " " + interpolation +
           "</Name_array>\n" + source + "        <sampler id=\"" + id + "-s\">\n" +
           "          <input semantic=\"INPUT\" source=\"#" + id + "-in\"/>\n" +
           "          <input semantic=\"OUTPUT\" source=\"#" + id + "-out\"/>\n" +
           "          <input semantic=\"INTERPOLATION\" source=\"#" + id + "-ip\"/>\n" +
           "        </sampler>\n        <channel source=\"#" + id + "-s\" target=\"" + target + "\"/>\n" + nested +
           "    </animation>\n";
}

std::string document(const std::string& animations, const std::string& clips = "")
{
    // The animations are wrapped in their library here, while the clips must come as a complete
    // library element or as nothing.
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n" + kLooks + kGeometry + kScene +
           colladaLibrary("animations", animations) + clips + "</COLLADA>\n";
}

SceneModel& loadText(const std::string& text)
{
    // Each call overwrites the same file and loads it into the one shared renderer. The model
    // returned is borrowed from that renderer, so the tests finish with one model before they load
    // the next.
    Renderer& renderer = test::engine();
    renderer.setTextureDirectory(".");
    test::writeFile("animated.dae", text);
    EXPECT_TRUE(renderer.loadColladaDocument("animated.dae"));
    return *renderer.sceneModel();
}

// Where the scene's walk puts the origin of the node of this id.
std::array<double, 3> placedOrigin(const SceneModel& model, const std::string& id)
{
    // The start value is far from any place a test expects, so a node that the walk never reaches
    // fails the comparison.
    std::array<double, 3> origin{-1e9, -1e9, -1e9};
    model.forEachPlacedEntry([&](const PlacedEntry& entry) {
        // The matrices are stored by columns, so elements 12 to 14 are the translation, which is
        // where the origin lands.
        if (entry.node->name() == id) origin = {(*entry.world)[12], (*entry.world)[13], (*entry.world)[14]};
    });
    return origin;
}

// Where the base transform alone puts the point.
std::array<double, 3> underBase(const SceneModel& model, double x, double y, double z)
{
    // Expected points go through the base transform because the walk's world matrices include it.
    // The tests can then state positions in the document's own coordinates, whatever that
    // transform is.
    const SceneNode::Matrix& m = model.baseTransform();
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

void expectPlaced(const SceneModel& model, const std::string& id, double x, double y, double z)
{
    SCOPED_TRACE("node " + id);
    const std::array<double, 3> placed = placedOrigin(model, id);
    const std::array<double, 3> expected = underBase(model, x, y, z);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(placed[k], expected[k], 1e-9);
}

TEST(AnimationDocument, ChannelsMoveTheNodesTheyAddress)
{
    // The recorder is not read; it keeps a message box from being shown while the test runs.
    test::MessageRecorder boxes;
    std::string mixed = animation("mixed", "c/loc.X");
    // The 13 is the length of "LINEAR LINEAR". Giving the two keys different interpolations is
    // what makes this channel need a list by key.
    mixed.replace(mixed.find("LINEAR LINEAR"), 13, "LINEAR STEP");
    // The order of the animations fixes the channel indices checked below: 2 is the Bezier one and
    // 3 the mixed one. Both move node "c", one reaching it through the sid "sub" under "b", the
    // other by its id, and each drives a different member of the same translation.
    SceneModel& model = loadText(document(animation("move-x", "a/loc.X") +
                                          animation("matrix-y", "b/xf(3)(1)", "STEP") +
                                          animation("sub-z", "b/sub/loc.Z", "BEZIER") + mixed));
    // The log belongs to the whole process, so an empty table here relies on a load clearing what
    // earlier documents recorded.
    EXPECT_EQ(errorEntries(), std::vector<std::string>{});
    ASSERT_EQ(model.animationChannels().size(), 4u);
    EXPECT_EQ(model.animationChannels()[2].interpolation, Interpolation::Bezier);
    // Keys that all share one interpolation leave this list empty; the channel's single value then
    // stands for all of them.
    EXPECT_TRUE(model.animationChannels()[2].keyInterpolations.empty());
    EXPECT_EQ(model.animationChannels()[3].keyInterpolations,
              (std::vector<Interpolation>{Interpolation::Linear, Interpolation::Step}));

    // Loaded, the nodes hold the scene's own pose.
    expectPlaced(model, "a", 0, 0, 0);
    expectPlaced(model, "b", 0, 0, 0);

    AnimationPlayer player;
    player.start(&model);
    ASSERT_TRUE(player.playing());
    // The document has no clips, so the player offers the whole timeline as one.
    EXPECT_EQ(player.clipName(), AnimationPlayer::kTimelineName);
    // The player's time is in seconds. Advancing is followed by a pose before the nodes are looked
    // at.
    player.advance(1.0);
    player.pose();
    EXPECT_EQ(player.statusText(), "animation 1.00 / 2.00 s");
    expectPlaced(model, "a", 5, 0, 0);
    expectPlaced(model, "b", 0, 0, 0);  // a step holds the first key to the next
    // The Bezier without tangents blends as a line; c stands under b.
    expectPlaced(model, "c", 5, 0, 5);

    // At t = 1.999 the step still holds its first value, since the next key stands at 2.
    player.advance(0.999);
    player.pose();
    expectPlaced(model, "b", 0, 0, 0);
    // The time becomes 2.001 and wraps to 0.001, where the line gives 10 * 0.001 / 2 = 0.005.
    player.advance(0.002);  // past the end: the loop starts over
    player.pose();
    expectPlaced(model, "a", 0.005, 0, 0);

    player.restoreScenePose();
    expectPlaced(model, "a", 0, 0, 0);
    // The comparison is exact: the scene's own matrix must come back without rounding left over
    // from the animation.
    EXPECT_EQ(model.rootNodeAt(0)->localTransform(), (SceneNode::Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(AnimationDocument, MatrixChannelSetsItsColumnAndRow)
{
    test::MessageRecorder boxes;
    // Column 3, row 1: the matrix's y translation.
    SceneModel& model = loadText(document(animation("matrix-y", "b/xf(3)(1)")));
    EXPECT_EQ(errorEntries(), std::vector<std::string>{});
    AnimationPlayer player;
    player.start(&model);
    player.advance(1.5);
    player.pose();
    // At t = 1.5 the line gives 10 * 1.5 / 2 = 7.5. Column 3, row 1 is element 3 * 4 + 1 = 13 of
    // the stored matrix. Node "c" has no offset of its own here, so it follows its parent exactly.
    expectPlaced(model, "b", 0, 7.5, 0);
    expectPlaced(model, "c", 0, 7.5, 0);
}

TEST(AnimationDocument, ClipsPlayTheirAnimationsAndSwitch)
{
    test::MessageRecorder boxes;
    // The first clip has an id and a name and is shown by its name; the second has only an id,
    // which then serves as the name. The second also leaves out its end, so that has to come from
    // its channels.
    const std::string clips = colladaLibrary(
        "animation_clips",
        "    <animation_clip id=\"walk-id\" name=\"walk\" start=\"0\" end=\"2\">\n"
        "      <instance_animation url=\"#move-x\"/>\n    </animation_clip>\n"
        "    <animation_clip id=\"jump\" start=\"1\">\n"
        "      <instance_animation url=\"#outer\"/>\n    </animation_clip>\n");
    // The second clip names an animation whose channel stands in one nested in it.
    SceneModel& model =
        loadText(document(animation("move-x", "a/loc.X") + animation("outer", "a/loc.Y", "LINEAR",
                                                                      animation("inner", "b/xf(3)(1)")),
                          clips));
    EXPECT_EQ(errorEntries(), std::vector<std::string>{});
    ASSERT_EQ(model.animationClips().size(), 2u);

    AnimationPlayer player;
    player.start(&model);
    // With clips in the document, the whole timeline is not counted as one more.
    EXPECT_EQ(player.clipCount(), 2);
    player.advance(0.5);
    player.pose();
    EXPECT_EQ(player.statusText(), "walk 0.50 / 2.00 s");
    expectPlaced(model, "a", 2.5, 0, 0);
    expectPlaced(model, "b", 0, 0, 0);

    // The jump runs from t = 1 to its channels' end, 2; what it does not
    // drive goes back to the scene's pose.
    player.nextClip();
    // Clip time starts at 0 for the new clip, so 0.5 s into it is t = 1.5 on the keys, where both
    // of its channels give 7.5. Node "a" also loses the 2.5 in x that the walk had given it.
    player.advance(0.5);
    player.pose();
    EXPECT_EQ(player.statusText(), "jump 0.50 / 1.00 s");
    expectPlaced(model, "a", 0, 7.5, 0);
    expectPlaced(model, "b", 0, 7.5, 0);

    // After the last clip the player returns to the first one and begins it anew.
    player.nextClip();
    EXPECT_EQ(player.clipName(), "walk");
    EXPECT_EQ(player.clipTime(), 0.0);
}

TEST(AnimationDocument, WhatCannotBePlayedIsRecordedOnce)
{
    test::MessageRecorder boxes;
    struct Case {
        const char* name;
        std::string animations;
        std::size_t channels;
        std::vector<std::string> errors;
    };
    // Only the array of key times contains this text, as the values read "0 10", so the
    // replacement leaves the values alone.
    std::string backwards = animation("x", "a/loc.X");
    backwards.replace(backwards.find(">0 2<"), 5, ">2 0<");
    // An unknown interpolation keeps its channels, played as lines, and is recorded once however
    // many channels use it. A bad target or sampler costs only its own channel, as the second case
    // shows with one of two left. The entry names the target when that cannot be found, and the
    // sampler when its data does not fit: a whole translation needs three numbers a key, and this
    // sampler has one.
    const Case cases[] = {
        {"two channels of an unknown interpolation",
         animation("x", "a/loc.X", "CARDINAL") + animation("y", "a/loc.Y", "CARDINAL"),
         2,
         {"3 Interpolation unsupported. Linear used. CARDINAL"}},
        {"a node that is not there", animation("x", "nowhere/loc.X") + animation("y", "a/loc.Y"), 1,
         {"2 Animation target not found nowhere/loc.X"}},
        {"a sid that is not there", animation("x", "a/rot.ANGLE"), 0, {"2 Animation target not found a/rot.ANGLE"}},
        {"a member a translation has not", animation("x", "a/loc.ANGLE"), 0,
         {"2 Animation target not found a/loc.ANGLE"}},
        {"a whole translation from one value a key", animation("x", "a/loc"), 0,
         {"2 Animation sampler invalid x-s"}},
        {"times that go back", backwards, 0, {"2 Animation sampler invalid x-s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneModel& model = loadText(document(c.animations));
        EXPECT_EQ(model.animationChannels().size(), c.channels);
        EXPECT_EQ(errorEntries(), c.errors);
        // One triangle drawn by each of the three nodes.
        EXPECT_EQ(model.drawnTriangles(), 3);  // the scene itself is read
    }
}

TEST(AnimationDocument, ChannelsBeyondTheBudgetAreRefusedWithOneEntry)
{
    test::MessageRecorder boxes;
    // 600 channels that share one sampler of 1000 keys: 1.2 million
    // numbers to keep, from a document of a few tens of kilobytes.
    std::string keys;
    // The same rising numbers serve as times and as values, so they are valid key times.
    for (int i = 0; i < 1000; ++i) keys += std::to_string(i) + " ";
    std::string channels;
    // Every line is identical, which lets the code below take the length of one as the total
    // divided by 600.
    for (int i = 0; i < 600; ++i) channels += "      <channel source=\"#s\" target=\"a/loc.X\"/>\n";
    const std::string animations =
        "    <animation id=\"many\">\n      <source id=\"t\">\n        <float_array id=\"ta\" count=\"1000\">" + keys +
        "</float_array>\n      </source>\n      <source id=\"v\">\n        <float_array id=\"va\" count=\"1000\">" +
        keys + "</float_array>\n      </source>\n      <sampler id=\"s\">\n"
               "        <input semantic=\"INPUT\" source=\"#t\"/>\n        <input semantic=\"OUTPUT\" source=\"#v\"/>\n"
               "      </sampler>\n" + channels + "    </animation>\n";
    SceneModel& model = loadText(document(animations));
    // Going over the budget drops all the channels, including those that would have fitted, but
    // the scene is still drawn.
    EXPECT_EQ(model.animationChannels().size(), 0u);
    EXPECT_EQ(errorEntries(), std::vector<std::string>{"2 Animation limit reached animated.dae"});
    EXPECT_EQ(model.drawnTriangles(), 3);

    // Half as many fit.
    std::string fewer = animations;
    // Each pass cuts out the first remaining channel line, leaving 300 channels and 300 * 1000 * 2
    // = 600000 numbers.
    for (int i = 0; i < 300; ++i) fewer.erase(fewer.find("      <channel"), channels.size() / 600);
    SceneModel& fitting = loadText(document(fewer));
    EXPECT_EQ(fitting.animationChannels().size(), 300u);
    EXPECT_EQ(errorEntries(), std::vector<std::string>{});

    // 4000 clips that each name those 300 channels would list 1.2 million:
    // the channels stay, the clips go.
    std::string clips;
    // The clips are counted by the channel indices they list: 4000 * 300 = 1.2 million.
    for (int i = 0; i < 4000; ++i)
        clips += "    <animation_clip id=\"c" + std::to_string(i) + "\">\n      <instance_animation url=\"#many\"/>\n"
                 "    </animation_clip>\n";
    SceneModel& clipped = loadText(document(fewer, colladaLibrary("animation_clips", clips)));
    EXPECT_EQ(clipped.animationChannels().size(), 300u);
    EXPECT_EQ(clipped.animationClips().size(), 0u);
    EXPECT_EQ(errorEntries(), std::vector<std::string>{"2 Animation limit reached animated.dae"});
}

TEST(AnimationLibrary, MorphWeightTargetsFindTheirMorph)
{
    ErrorLog& log = test::ownLog();
    // Other tests write to this log too, so it is emptied before its entries are compared.
    log.reset();
    SceneModel model(log);
    SceneMorph* morph = model.newMorph();
    // The part of a target before the parenthesis is matched with this id. With two weights, index
    // 1 exists and index 9 does not.
    morph->weightsId = "morph-weights";
    morph->weights = {0.0f, 0.0f};

    test::writeFile("weights.dae",
                    "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n" +
                        colladaLibrary("animations", animation("w1", "morph-weights(1)") +
                                                         animation("w9", "morph-weights(9)")) +
                        "</COLLADA>\n");
    XmlReader reader;
    ASSERT_TRUE(reader.open("weights.dae"));
    collada::NumberTable numbers;
    collada::AnimationLibrary library;
    while (reader.nextElement()) library.take(reader, numbers);
    collada::AnimationLibrary::Lookup lookup;
    // The lookup finds no node and no sid, so a target can resolve only through the morphs of the
    // model.
    lookup.nodeById = [](const std::string&) { return nullptr; };
    lookup.sidOf = [](const SceneNode&) { return nullptr; };
    // Targets are resolved after the whole document has been read, when all the animations have
    // been taken.
    library.resolve(model, lookup, 1000000, log, "weights.dae");

    ASSERT_EQ(model.animationChannels().size(), 1u);
    const SceneAnimationChannel& channel = model.animationChannels()[0];
    EXPECT_EQ(channel.target, SceneAnimationChannel::Target::MorphWeight);
    EXPECT_EQ(channel.morph, morph);
    EXPECT_EQ(channel.component, 1);
    EXPECT_EQ(errorEntries(log), std::vector<std::string>{"2 Animation target not found morph-weights(9)"});

    // At t = 0.5 the line gives 2.5, written to weight 1 only. A float holds 2.5 exactly, so the
    // vectors can be compared for equality.
    applyChannel(channel, 0.5);
    EXPECT_EQ(morph->weights, (std::vector<float>{0.0f, 2.5f}));
}

// Every prefix of an animated document (keys of three interpolations with
// tangents, nested animations, a clip, targets through a child's sid and a
// matrix number) reads through the passes into channels that hold what
// they claim, and plays.
TEST(AnimationDocument, EveryPrefixReadsIntoChannelsThatHoldTheirKeys)
{
    const std::string bytes = test::readFile(test::sourcePath("tests/fuzz/seeds/collada/animated.dae"));
    // A file that cannot be read comes back empty, and the loop below would then test next to
    // nothing.
    ASSERT_GT(bytes.size(), 1000u);
    ColladaLoader loader(test::ownLog());
    loader.setDocumentCheck(false);
    std::size_t whole = 0;
    // The upper bound is included, so the last round writes and loads the complete document.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        test::writeFile("prefix.dae", bytes.substr(0, n));
        SceneModel* model = loader.load("prefix.dae");
        // A prefix may be refused; only a model that was returned has to be consistent.
        if (!model) continue;
        for (const SceneAnimationChannel& channel : model->animationChannels()) {
            // Playing reads the values by key, so the arrays must agree in size: one time or more,
            // valuesPerKey values for each time, and an interpolation for each key or none. A
            // failure prints the prefix length that caused it.
            ASSERT_FALSE(channel.times.empty()) << n;
            ASSERT_EQ(channel.values.size(), channel.times.size() * static_cast<std::size_t>(channel.valuesPerKey)) << n;
            ASSERT_TRUE(channel.keyInterpolations.empty() || channel.keyInterpolations.size() == channel.times.size())
                << n;
        }
        // No result is checked here; the point is that a model with few channels, or none, gets
        // through playing and a change of clip. The player ends with each round, before the next
        // load.
        AnimationPlayer player;
        player.start(model);
        player.advance(0.7);
        player.pose();
        player.nextClip();
        player.advance(1.9);
        player.pose();
        if (n == bytes.size()) whole = model->animationChannels().size();
    }
    // The whole document: all three channels, in their clip.
    EXPECT_EQ(whole, 3u);
    // The last round left the complete document in this file, so loading it again gives the model
    // for the detailed checks.
    SceneModel* model = loader.load("prefix.dae");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->animationClips().size(), 1u);
    // A clip refers to its channels by their index in the model's list.
    EXPECT_EQ(model->animationClips()[0].channels, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(model->animationChannels()[0].keyInterpolations,
              (std::vector<Interpolation>{Interpolation::Bezier, Interpolation::Step, Interpolation::Hermite}));
}

}  // namespace
