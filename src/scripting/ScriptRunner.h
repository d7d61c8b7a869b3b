// Waypoint scripts: reads a .scr file into time actions and the scripted
// object's waypoints, logs what it read to "scriptLogFile.txt", names the
// object's model for the caller to load as the actor, and plays the
// waypoints back in real time.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "base/LoadOutcome.h"
#include "navigation/Entity.h"
#include "platform/Platform.h"

// Why a script did not load, after its file's name (its box says more).
inline constexpr const char* kUnreadScriptReason = "not a script this viewer can read";

struct TimeAction {
    int dateField1 = 0;
    int dateField2 = 0;
    int dateField3 = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    char objectName[20] = {};
    float speed = 0.0f;
};

// The file to load as a script's actor model: the name as given when that
// opens (relative to the working directory); else, for a relative name, the
// same name in the script's folder when that opens; else the name as given.
std::string actorModelPath(const std::string& scriptPath, const std::string& modelName);

enum class ScriptSection { None = 0, TimeActions = 1, WaypointActions = 2 };

// The script clock, kept by the runner's owner: `restart` is called once a
// script has been read (the clock stops and starts again from zero, and the
// object goes back to its start through ScriptRunner::restart); `running`
// tells whether playback may move the object. Without a clock the runner
// restarts its object itself and never moves it.
struct ScriptClock {
    std::function<void()> restart;
    std::function<bool()> running;
};

class ScriptRunner {
public:
    static constexpr int kMaxTimeActions = 100;
    // A line holds at most this many characters; a longer one is read as
    // several lines.
    static constexpr std::size_t kMaxLineLength = 255;

    ScriptRunner();
    virtual ~ScriptRunner();

    void setClock(ScriptClock clock) { clock_ = std::move(clock); }

    // Reads the script at path (tables emptied first), writes the log, and
    // restarts the clock. 1 when the script was read and its model named:
    // the caller then loads actorModelPath() as the actor. 0 otherwise (with
    // a message box saying why). Time actions and waypoints beyond the
    // hundredth are ignored with one line on the standard error.
    int load(const char* path);
    // load with its outcome: loaded; failed when the script or its log
    // cannot be opened or memory ran out; refused when it names no model.
    // Its box is shown whenever it does not load; the reason is
    // kUnreadScriptReason.
    LoadOutcome read(const char* path);
    // The file the last script's model is read from (actorModelPath of the
    // script and the name it gives).
    std::string actorModelPath() const;
    ScriptedObject* getObject() { return object_.get(); }
    // One step of playback over the ticks since the previous step; moves the
    // object only while the script clock runs. Returns 1.
    int playStep();
    // The object back at its start (waypoint 0 facing waypoint 1). Returns 1.
    int restart();

    int timeCount() const { return timeCount_; }
    const TimeAction& timeAction(int index) const { return timeActions_.at(index); }

private:
    LoadOutcome loadScript(const char* path);
    // Parses every line, then writes the log.
    void readAndLog();
    // Reads and applies one line.
    void parseLine();
    // The next line into line_: up to kMaxLineLength characters, through
    // its line end when there is one. Sets atEnd_ once a read meets the end.
    void readLine();
    void applyHeader(const std::string& word);
    void applyBody();
    void writeLog();

    std::FILE* logFile_ = nullptr;
    // The script's text, read at once, with CR LF pairs turned into LF.
    std::string text_;
    std::size_t readPos_ = 0;
    bool atEnd_ = false;
    std::string line_;
    std::array<TimeAction, kMaxTimeActions> timeActions_{};
    int timeIndex_ = -1;
    int timeCount_ = 0;
    ScriptSection section_ = ScriptSection::None;
    std::unique_ptr<ScriptedObject> object_;
    ScriptClock clock_;
    std::string scriptPath_;
    bool timeLimitReported_ = false;
    bool waypointLimitReported_ = false;

    platform::Tick lastTick_ = 0;
    float timeStep_ = 0.0f;
    float stepDistance_ = 0.0f;
};
