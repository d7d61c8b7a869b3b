// Shared helpers for the engine tests: the engine started without a window,
// a fake millisecond clock, a recorder of message boxes that never blocks,
// and paths into the repository.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "obj/ObjModel.h"
#include "platform/Platform.h"

class Renderer;

class ErrorLog;

namespace test {

// Starts the Viewer once per process (no window, no main loop) so that the
// Renderer exists, and returns it.
Renderer& engine();

// While alive, platform::tick() returns `now` (set or advance it at will).
class FakeClock {
public:
    explicit FakeClock(platform::Tick start = 1000);
    ~FakeClock();
    void set(platform::Tick t) { now_ = t; }
    void advance(platform::Tick ms) { now_ += ms; }
    platform::Tick now() const { return now_; }

private:
    platform::Tick now_;
};

// While alive, every message box is recorded instead of shown.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    const std::vector<platform::Message>& messages() const { return messages_; }
    void clear() { messages_.clear(); }

private:
    std::vector<platform::Message> messages_;
};

// A file of the repository, by path relative to its root.
std::string sourcePath(const std::string& relative);
// Writes the text to the file (relative to the working directory) and
// returns the path.
std::string writeFile(const std::string& path, const std::string& text);
// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);

// The entries of the error log's table as "level message name" lines: of
// the process log, or of the log given.
std::vector<std::string> errorEntries();
std::vector<std::string> errorEntries(const ErrorLog& log);

// A log of the test's own, on "test_own_log.txt" in the working folder,
// for the parts a test builds without the Viewer.
ErrorLog& ownLog();

// An OBJ model that frees itself with glmFreeModel.
struct ModelFree {
    void operator()(ObjModel* model) const { glmFreeModel(model); }
};
using ModelPtr = std::unique_ptr<ObjModel, ModelFree>;

// What a call printed on the standard output and the standard error.
struct Output {
    std::string out;
    std::string err;
};

// Runs `call` with both streams captured.
template <typename Call>
Output captureOutput(Call&& call)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    std::fflush(stdout);
    std::fflush(stderr);
    Output output;
    output.out = testing::internal::GetCapturedStdout();
    output.err = testing::internal::GetCapturedStderr();
    return output;
}

// A COLLADA library element of `kind` ("geometries", ...) around `content`,
// laid out one element a line as the test documents are.
std::string colladaLibrary(const std::string& kind, const std::string& content);
// The effect and material libraries of one red phong material "Red" (id
// "red-id").
std::string redMaterialLibraries();
// A geometry library of one triangle (0,0,0) (1,0,0) (0,1,0), geometry "g",
// material symbol "Red".
std::string oneTriangleGeometry();

// Sets LC_NUMERIC to German (decimal comma), as GTK does from a user's
// settings; builds the locale under ./locale when the machine has only its
// sources. False when it cannot be had (the caller skips its test).
bool setDecimalCommaLocale();

}  // namespace test
