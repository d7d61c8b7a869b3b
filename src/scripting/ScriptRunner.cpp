// STUB
#include "scripting/ScriptRunner.h"
ScriptRunner::ScriptRunner() : object_(std::make_unique<ScriptedObject>()) {}
ScriptRunner::~ScriptRunner() = default;
int ScriptRunner::load(const char*) { return 0; }
int ScriptRunner::playStep() { return 1; }
int ScriptRunner::restart() { object_->resetToStart(); return 1; }
void ScriptRunner::readAndLog() {}
void ScriptRunner::parseLine() {}
