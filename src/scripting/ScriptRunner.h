// Waypoint scripts: reads a .scr file into time actions and the scripted
// object's waypoints, logs what it read to "scriptLogFile.txt", loads the
// object's model as the actor, and plays the waypoints back in real time.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "navigation/Entity.h"
#include "platform/Platform.h"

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

enum class ScriptSection { None = 0, TimeActions = 1, WaypointActions = 2 };

class ScriptRunner {
public:
    static constexpr int kMaxTimeActions = 100;

    ScriptRunner();
    virtual ~ScriptRunner();

    // 1 when the script was read and its model named, 0 otherwise.
    int load(const char* path);
    ScriptedObject* getObject() { return object_.get(); }
    // One step of playback. Returns 1.
    int playStep();
    // The object back at its start. Returns 1.
    int restart();

    int timeCount() const { return timeCount_; }
    const TimeAction& timeAction(int index) const { return timeActions_.at(index); }

private:
    void readAndLog();
    void parseLine();

    std::FILE* scriptFile_ = nullptr;
    std::FILE* logFile_ = nullptr;
    std::array<TimeAction, kMaxTimeActions> timeActions_{};
    int timeIndex_ = -1;
    int timeCount_ = 0;
    ScriptSection section_ = ScriptSection::None;
    std::unique_ptr<ScriptedObject> object_;
    std::string scriptPath_;

    platform::Tick lastTick_ = 0;
    float timeStep_ = 0.0f;
    float stepDistance_ = 0.0f;
};
