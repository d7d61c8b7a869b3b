// Reading script files: the log text, the rules for headers and body lines,
// the limits, the messages and where the actor model is looked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "core/Viewer.h"
#include "scripting/ScriptRunner.h"

namespace {

// What one load leaves behind, held as copies, so that a check can still read the log text and
// messages after a later load has rewritten the log file.
struct Loaded {
    int result = 0;
    std::string log;
    std::string out;
    std::string err;
    std::vector<platform::Message> messages;
};

// Goes through test::engine() on every use and then asks the Viewer for its runner. The tests rely
// on getting the same runner that loadFile used, because they inspect its state after the load,
// and that state carries over from one test to the next.
ScriptRunner& runner()
{
    test::engine();
    return *Viewer::instance().scriptRunner();
}

// Loads an existing script and gathers all its effects. The log is read back from disk once load
// has returned. When the script cannot be opened the log file is left untouched, so `log` would
// then hold older text.
Loaded loadFile(const std::string& path)
{
    // Fetched before the capture starts, so that anything printed while the engine is set up stays
    // out of `out`, which is compared as a whole.
    ScriptRunner& r = runner();
    test::MessageRecorder recorder;
    Loaded loaded;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loaded.result = r.load(path.c_str());
    loaded.err = testing::internal::GetCapturedStderr();
    loaded.out = testing::internal::GetCapturedStdout();
    loaded.log = test::readFile("scriptLogFile.txt");
    loaded.messages = recorder.messages();
    return loaded;
}

// Goes through a real file, so the tests cover line reading as well as parsing. The default path
// is the same for each call, and the next script overwrites the one before it.
Loaded loadScript(const std::string& text, const std::string& path = "script.scr")
{
    test::writeFile(path, text);
    return loadFile(path);
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
int countOf(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// Ten lines. The first object and speed belong to the time action, the later body lines to the
// waypoint header above them. The second and third waypoints give no object, and the third gives
// no speed.
const char kExample[] =
    "[T][010207][14:30:00]\n"
    "object glider\n"
    "speed 120\n"
    "[W][0,50,0]\n"
    "objectFile glider.obj\n"
    "object glider\n"
    "speed 100\n"
    "[W][0,50,-1000]\n"
    "speed 150\n"
    "[W][500,80,-1500]\n";

// Each count comes after its own entries, and the text has no line end at its close. Date digits
// are read in pairs and lose their leading zeros, so 010207 becomes 1/2/7. The object name belongs
// to the whole script, so it is repeated at waypoints that do not set it; a speed that was not
// given shows as 0.
const char kExampleLog[] =
    "\n\n\nDate: 1/2/7\nTime: 14:30:0\nobject: glider\nspeed: 120"
    "\n\nNumber of timeActions: 1"
    "\n\n\nPosition: 0.0/50.0/0.0\nobject: glider\nspeed: 100\ndistance: 0\nheading: 0"
    "\n\n\nPosition: 0.0/50.0/-1000.0\nobject: glider\nspeed: 150\ndistance: 0\nheading: 0"
    "\n\n\nPosition: 500.0/80.0/-1500.0\nobject: glider\nspeed: 0\ndistance: 0\nheading: 0"
    "\n\nNumber of waypointActions: 3";

// Expects bare LF line ends; a CR already in the text would be kept and doubled.
std::string withCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The loader prints "Hello" once for each read, with nothing in between, so comparing the whole of
// stdout with this text checks the exact number of reads.
std::string hellos(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += "Hello";
    return out;
}

// The three spellings must give the same log and state and may differ only in the number of reads.
// Ten lines that each end in a line end take 10 + 1 = 11 reads; without the last line end the
// tenth read already meets the end of the file, which leaves 10.
TEST(ScriptReader, ExampleFileGivesTheExactLog)
{
    std::string lf = kExample;
    struct Case { const char* name; std::string text; int lines; };
    // A read that ends on a line end is followed by one more, empty read.
    const Case cases[] = {
        {"LF line ends", lf, 11},
        {"CR LF line ends", withCrLf(lf), 11},
        {"no line end after the last line", lf.substr(0, lf.size() - 1), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = loadScript(c.text);
        // A result of 1 does not need the model file to exist; naming one in the script is enough.
        EXPECT_EQ(loaded.result, 1);
        EXPECT_EQ(loaded.log, kExampleLog);
        EXPECT_EQ(loaded.out, hellos(c.lines));
        for (const platform::Message& m : loaded.messages) {
            // Only the model loader may speak: glider.obj is not here.
            EXPECT_NE(m.caption, "Script Error");
            EXPECT_EQ(m.text.find("Cannot open script"), std::string::npos);
        }

        ScriptRunner& r = runner();
        ASSERT_EQ(r.timeCount(), 1);
        EXPECT_STREQ(r.timeAction(0).objectName, "glider");
        ScriptedObject* o = r.getObject();
        EXPECT_EQ(o->waypointCount, 3);
        EXPECT_STREQ(o->name(), "glider");
        EXPECT_STREQ(o->modelFileName(), "glider.obj");
        // Restarted: at waypoint 0 facing waypoint 1, waiting to start.
        EXPECT_EQ(o->getY(), 50.0f);
        EXPECT_EQ(o->getZ(), 0.0f);
        // Waypoint 1 lies straight along negative z from waypoint 0, and that direction is heading
        // 0.
        EXPECT_EQ(o->getHeading(), 0.0);
        EXPECT_EQ(o->currentWaypoint, -1);
        // The first leg runs from (0, 50, 0) to (0, 50, -1000), so all 1000 units are still ahead.
        EXPECT_FLOAT_EQ(o->remainingDistance, 1000.0f);
        EXPECT_EQ(Viewer::instance().isScriptClockRunning(), 0);
    }
}

TEST(ScriptReader, LoadingStopsTheScriptClock)
{
    runner();
    // The clock can only be toggled here, so its state is checked first: a blind toggle would stop
    // a clock that an earlier test left running.
    if (Viewer::instance().isScriptClockRunning() == 0) Viewer::instance().toggleScriptClock();
    ASSERT_EQ(Viewer::instance().isScriptClockRunning(), 1);
    loadScript(kExample);
    EXPECT_EQ(Viewer::instance().isScriptClockRunning(), 0);
}

// Each case loads its own script into the shared runner and then looks at the result. The cases
// are independent only because a load clears what the last one stored.
TEST(ScriptReader, LineRules)
{
    using Check = std::function<void(ScriptRunner&, const Loaded&)>;
    // Builds a check for the first waypoint's speed. The expected value is captured by copy
    // because the check outlives this call. A failing ASSERT_GE leaves just the inner lambda, so
    // the remaining cases still run.
    auto waypointSpeed = [](float expected) -> Check {
        return [expected](ScriptRunner& r, const Loaded&) {
            ASSERT_GE(r.getObject()->waypointCount, 1);
            EXPECT_EQ(r.getObject()->waypoints[0].speed, expected);
        };
    };
    // 255 characters fill one read, so the "speed 9" that follows them on the same line arrives as
    // a read of its own and is taken for a line.
    const std::string longLine(255, 'x');
    struct Case { const char* name; std::string text; Check check; };
    const Case cases[] = {
        {"no header stores nothing", "object glider\nspeed 10\nobjectFile a.obj\n",
         [](ScriptRunner& r, const Loaded& l) {
             EXPECT_EQ(l.log, "\n\nNumber of timeActions: 0\n\nNumber of waypointActions: 0");
             // The objectFile line stood before any header and was dropped with the others, so the
             // load ends without a model name and fails.
             EXPECT_EQ(l.result, 0);
             ASSERT_EQ(l.messages.size(), 1u);
             EXPECT_EQ(l.messages[0].text, "No object file name !");
             EXPECT_EQ(l.messages[0].caption, "Script Error");
             EXPECT_STREQ(r.getObject()->name(), "");
         }},
        {"keys are case-sensitive", "[W][0,0,0]\nSpeed 10\n", waypointSpeed(0)},
        {"a leading space leaves an empty key", "[W][0,0,0]\n speed 10\n", waypointSpeed(0)},
        {"a tab is no separator", "[W][0,0,0]\nspeed 5\nspeed\t10\n", waypointSpeed(5)},
        {"whole numbers only", "[W][0,0,0]\nspeed 12.7\n", waypointSpeed(12)},
        {"two spaces", "[W][0,0,0]\nspeed  30\n", waypointSpeed(30)},
        {"key, space, line end stores 0", "[W][0,0,0]\nspeed 5\nspeed \n", waypointSpeed(0)},
        {"key alone is ignored", "[W][0,0,0]\nspeed 5\nspeed\n", waypointSpeed(5)},
        {"last line without line end keeps its last character", "[W][0,0,0]\nspeed 100", waypointSpeed(100)},
        {"negative and signed numbers", "[W][0,0,0]\nspeed -40\nheading +90\n",
         [](ScriptRunner& r, const Loaded& l) {
             EXPECT_EQ(r.getObject()->waypoints[0].speed, -40.0f);
             EXPECT_EQ(r.getObject()->waypoints[0].heading, 90.0f);
             EXPECT_NE(l.log.find("\nspeed: -40\ndistance: 0\nheading: 90"), std::string::npos);
         }},
        {"a longer line is read in pieces", "[W][0,0,0]\n" + longLine + "speed 9\n", waypointSpeed(9)},
        {"object two words", "[W][0,0,0]\nobject two words\n",
         [](ScriptRunner& r, const Loaded& l) {
             // The value runs from the first space to the line end, so later spaces are part of
             // it.
             EXPECT_STREQ(r.getObject()->name(), "two words");
             EXPECT_NE(l.log.find("\nobject: two words\n"), std::string::npos);
         }},
        {"a [T header after waypoints switches back", "[W][1,2,3]\n[T][010207][14:30:00]\n[X][020308][01:02:03]\nspeed 7\nobject late\n",
         [](ScriptRunner& r, const Loaded&) {
             // Going back to the time section keeps the waypoints already stored.
             EXPECT_EQ(r.getObject()->waypointCount, 1);
             // Inside the time section the [X] line counts as one more time action, so its 020308
             // and 01:02:03 fill the second entry.
             ASSERT_EQ(r.timeCount(), 2);
             const TimeAction& t = r.timeAction(1);
             EXPECT_EQ(t.dateField1, 2);
             EXPECT_EQ(t.dateField2, 3);
             EXPECT_EQ(t.dateField3, 8);
             EXPECT_EQ(t.hour, 1);
             EXPECT_EQ(t.minute, 2);
             EXPECT_EQ(t.second, 3);
             EXPECT_EQ(t.speed, 7.0f);
             EXPECT_STREQ(t.objectName, "late");
             // In the time section an object line names the time action and leaves the scripted
             // object's name alone.
             EXPECT_STREQ(r.getObject()->name(), "");
         }},
        {"an unknown header outside a section does nothing", "[X][1,2,3]\nspeed 4\n",
         [](ScriptRunner& r, const Loaded&) {
             // The [X] line opens no section here, so the speed line after it has nowhere to go
             // either.
             EXPECT_EQ(r.timeCount(), 0);
             EXPECT_EQ(r.getObject()->waypointCount, 0);
         }},
        {"missing header pieces read as 0", "[T][0102]\n[W][1.5,-2]\n[W]\n[W][,,7]\n",
         [](ScriptRunner& r, const Loaded& l) {
             ASSERT_EQ(r.timeCount(), 1);
             const TimeAction& t = r.timeAction(0);
             EXPECT_EQ(t.dateField1, 1);
             EXPECT_EQ(t.dateField2, 2);
             // 0102 supplies two pairs of digits; the third pair and the whole time piece are
             // absent.
             EXPECT_EQ(t.dateField3 + t.hour + t.minute + t.second, 0);
             ScriptedObject* o = r.getObject();
             ASSERT_EQ(o->waypointCount, 3);
             EXPECT_EQ(o->waypoints[0].x, 1.5f);
             EXPECT_EQ(o->waypoints[0].y, -2.0f);
             EXPECT_EQ(o->waypoints[0].z, 0.0f);
             // A bare [W] still adds a waypoint, at the origin.
             EXPECT_EQ(o->waypoints[1].x + o->waypoints[1].y + o->waypoints[1].z, 0.0f);
             // Empty pieces are skipped: the 7 is the first number.
             EXPECT_EQ(o->waypoints[2].x, 7.0f);
             EXPECT_NE(l.log.find("\nPosition: 1.5/-2.0/0.0\n"), std::string::npos);
         }},
        {"long values are kept up to their field", "[T][010207][14:30:00]\nobject " + std::string(30, 't') +
         "\n[W][0,0,0]\nobject " + std::string(100, 'n') + "\nobjectFile " + std::string(60, 'f') + ".obj\n",
         [](ScriptRunner& r, const Loaded&) {
             // 30 letters are cut to 19 and 100 to 79, one less than 20 and 80, which leaves room
             // for the closing zero. The model name of 60 + 4 = 64 characters is kept whole.
             EXPECT_EQ(std::string(r.timeAction(0).objectName), std::string(19, 't'));
             EXPECT_EQ(std::string(r.getObject()->name()), std::string(79, 'n'));
             EXPECT_EQ(std::string(r.getObject()->modelFileName()), std::string(60, 'f') + ".obj");
         }},
        {"a key longer than any key matches none", "[W][0,0,0]\nspeedspeedspeedspeedspeed 5\n", waypointSpeed(0)},
        {"CR LF values end before the CR", "[W][0,0,0]\r\nobjectFile a.obj\r\nobject x\r\n",
         [](ScriptRunner& r, const Loaded& l) {
             EXPECT_STREQ(r.getObject()->modelFileName(), "a.obj");
             EXPECT_STREQ(r.getObject()->name(), "x");
             EXPECT_EQ(l.result, 1);
         }},
        {"two time actions and three waypoints", "[T][010101][00:00:00]\n[T][020202][00:00:00]\n[W][0,0,0]\n[W][1,0,0]\n[W][2,0,0]\n",
         [](ScriptRunner&, const Loaded& l) {
             EXPECT_NE(l.log.find("\n\nNumber of timeActions: 2\n"), std::string::npos);
             EXPECT_NE(l.log.find("\n\nNumber of waypointActions: 3"), std::string::npos);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = loadScript(c.text);
        c.check(runner(), loaded);
    }
}

TEST(ScriptReader, ASecondLoadStartsEmpty)
{
    // Leaves three waypoints, an object name and a model name behind, so that anything the second
    // load fails to clear shows up.
    loadScript(kExample);
    Loaded second = loadScript("[W][5,5,5]\n");
    EXPECT_EQ(second.log,
              "\n\nNumber of timeActions: 0"
              "\n\n\nPosition: 5.0/5.0/5.0\nobject: \nspeed: 0\ndistance: 0\nheading: 0"
              "\n\nNumber of waypointActions: 1");
    EXPECT_EQ(second.result, 0);  // the first script's model is not reused
    ASSERT_EQ(second.messages.size(), 1u);
    EXPECT_EQ(second.messages[0].text, "No object file name !");
    // The first script put -1000 here. Slots beyond the new count must be cleared as well, not
    // just hidden by the count.
    EXPECT_EQ(runner().getObject()->waypoints[1].z, 0.0f);
}

// Runs past both limits in one script, with the two kinds of action alternating, so that a full
// list of one kind cannot be mistaken for the other.
TEST(ScriptReader, ActionsBeyondTheHundredthAreIgnored)
{
    // This waypoint takes index 0, so the loop's waypoint i lands at index i + 1, while time
    // action i lands at index i.
    std::string text = "[W][0,0,0]\nobjectFile a.obj\n";
    for (int i = 0; i < 120; ++i) {
        text += "[T][010101][00:00:00]\nspeed " + std::to_string(i) + "\n";
        text += "[W][" + std::to_string(i) + ",0,0]\nspeed " + std::to_string(i) + "\n";
    }
    Loaded loaded = loadScript(text);
    ScriptRunner& r = runner();
    EXPECT_EQ(r.timeCount(), 100);
    EXPECT_EQ(r.timeAction(99).speed, 99.0f);
    ScriptedObject* o = r.getObject();
    EXPECT_EQ(o->waypointCount, 100);
    // Index 99 holds the loop's i = 98. Its speed must stay 98 too: the speed lines under ignored
    // headers may not overwrite the last stored waypoint with values up to 119.
    EXPECT_EQ(o->waypoints[99].x, 98.0f);
    EXPECT_EQ(o->waypoints[99].speed, 98.0f);
    EXPECT_NE(loaded.log.find("Number of timeActions: 100\n"), std::string::npos);
    EXPECT_NE(loaded.log.find("Number of waypointActions: 100"), std::string::npos);
    // 20 time actions and 21 waypoints are too many, yet each kind is reported once.
    EXPECT_EQ(countOf(loaded.err, "more than 100 time actions"), 1);
    EXPECT_EQ(countOf(loaded.err, "more than 100 waypoints"), 1);
    EXPECT_EQ(loaded.result, 1);
}

TEST(ScriptReader, UnopenableFilesAreReported)
{
    // Fills the runner first, so that the zeros checked below prove that a failed load clears the
    // old script.
    loadScript(kExample);
    test::writeFile("scriptLogFile.txt", "previous log");
    test::MessageRecorder recorder;
    int result = runner().load("no/such/script.scr");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "Cannot open script file!");
    EXPECT_EQ(recorder.messages()[0].caption, "Error");
    EXPECT_EQ(recorder.messages()[0].owner, platform::MessageOwner::Focus);
    ScriptedObject* o = runner().getObject();
    EXPECT_EQ(o->waypointCount, 0);
    EXPECT_EQ(o->getY(), 0.0f);
    // The log is not emptied until the script itself has been opened.
    EXPECT_EQ(test::readFile("scriptLogFile.txt"), "previous log");

    // The log cannot be created where a folder of its name stands.
    test::writeFile("script.scr", kExample);
    ::unlink("scriptLogFile.txt");
    ASSERT_EQ(::mkdir("scriptLogFile.txt", 0755), 0);
    // Drops the first message, so that the count of one below belongs to the second load alone.
    recorder.clear();
    // The folder is removed directly after this call, ahead of the checks: a failing ASSERT leaves
    // the test at once, and a folder left behind would break the log of later loads.
    result = runner().load("script.scr");
    ::rmdir("scriptLogFile.txt");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "Cannot open scriptLogFile.txt!");
    EXPECT_EQ(recorder.messages()[0].caption, "Error");
    // The script itself was readable, but nothing of it is stored when the log cannot be created.
    EXPECT_EQ(runner().getObject()->waypointCount, 0);
}

TEST(ScriptReader, ActorModelIsFoundBesideTheScript)
{
    ::mkdir("beside", 0755);
    // m.obj is written to the script's folder alone, while here.obj stands in both places, which
    // shows which place wins.
    test::writeFile("beside/m.obj", "v 0 0 0\n");
    test::writeFile("beside/here.obj", "v 0 0 0\n");
    test::writeFile("here.obj", "v 0 0 0\n");
    const std::string absolute = test::sourcePath("no/such/model.obj");
    struct Case { const char* script; std::string model; std::string expected; };
    // A name that exists as given is used unchanged, then the script's folder is tried, and a
    // model found in neither place keeps its given name. The folder is taken as written in the
    // script path, so "./beside/" keeps its "./". The scripts are not created, since the path
    // alone decides.
    const Case cases[] = {
        {"beside/s.scr", "m.obj", "beside/m.obj"},
        {"beside/s.scr", "here.obj", "here.obj"},
        {"beside/s.scr", "missing.obj", "missing.obj"},
        {"s.scr", "m.obj", "m.obj"},
        {"beside/s.scr", absolute, absolute},
        {"./beside/s.scr", "m.obj", "./beside/m.obj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.model);
        EXPECT_EQ(actorModelPath(c.script, c.model), c.expected);
    }
}

// Checks the sample by ranges and not by exact positions. It reads the file in data/samples
// directly through loadFile, so the working directory must make that relative path valid.
TEST(ScriptReader, SampleFlightStartsInFrontOfTheEye)
{
    Loaded loaded = loadFile("data/samples/flight.scr");
    EXPECT_EQ(loaded.result, 1);
    ScriptedObject* o = runner().getObject();
    ASSERT_GE(o->waypointCount, 5);
    EXPECT_STREQ(o->modelFileName(), "glider.obj");
    // Waiting at the first waypoint, ahead of the default eye at (0, 30, 100).
    EXPECT_GE(o->getZ(), 0.0f);
    // With the eye at z = 100, a z from 0 to 40 puts the object 60 to 100 units in front of it.
    EXPECT_LE(o->getZ(), 40.0f);
    float lowest = o->waypoints[0].y, highest = lowest;
    for (int i = 0; i < o->waypointCount; ++i) {
        const WaypointAction& w = o->waypoints[i];
        // The speed of waypoint i drives the leg to waypoint i + 1. The last waypoint has no leg
        // after it, so its speed may be 0.
        if (i + 1 < o->waypointCount) {
            EXPECT_GT(w.speed, 0.0f) << "leg " << i;
        }
        EXPECT_LE(std::fabs(w.x), 150.0f);
        EXPECT_LE(std::fabs(w.z), 150.0f);
        lowest = std::min(lowest, w.y);
        highest = std::max(highest, w.y);
    }
    EXPECT_GT(highest - lowest, 20.0f);  // it climbs
}

// Every prefix of a valid file, so that a sanitizer build catches over-reads.
TEST(ScriptReader, EveryPrefixReadsSafely)
{
    const std::string full = kExample;
    int lastCount = 0;
    // Runs from the empty file up to and including the whole one.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        Loaded loaded = loadScript(full.substr(0, n));
        int count = runner().getObject()->waypointCount;
        // Adding a character may complete another waypoint header but can never take one away.
        EXPECT_GE(count, lastCount);
        EXPECT_NE(loaded.log.find("Number of waypointActions: " + std::to_string(count)), std::string::npos);
        lastCount = count;
    }
    EXPECT_EQ(lastCount, 3);
}

}  // namespace
