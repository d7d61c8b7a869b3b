// The single application-core object: owns the engine objects, performs
// start-up and one frame of work (navigation, statistics, drawing) per turn
// of the application's main loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Platform.h"

class ErrorLog;
class Navigator;
class Renderer;
class Octree;
class Frustum;
class ScriptRunner;

class Viewer {
public:
    // The one Viewer, created on first call with its Navigator, Octree,
    // Frustum and ScriptRunner (in that order). Never destroyed.
    static Viewer& instance();
    virtual ~Viewer();

    // Writes the start-up line, shows the top window, creates the Renderer and
    // runs the main loop (both through the hooks below). Returns 1 when the
    // loop returns; without a main-loop hook it returns at once (tests).
    int start();

    // 0 for the first step, which only creates the GL context; 1 for a
    // drawing step (script playback, navigation, frame statistics, drawFrame).
    int frameStep();

    void setDeviceContext(platform::GlSurface* surface) { deviceContext_ = surface; }

    // Called once a script is loaded: no continuous move, script clock stopped
    // and restarted, the scripted object back at its start.
    void startScript();
    int isScriptClockRunning() const { return scriptClockRunning_; }
    // The play/pause command: 0 becomes 1, 1 becomes 0.
    void toggleScriptClock() { scriptClockRunning_ = scriptClockRunning_ == 1 ? 0 : 1; }

    // The log of the process ("viewer_log.txt"), opened at its first use
    // (the start-up line); the renderer and the file opener are handed it.
    ErrorLog& log();

    Renderer* renderer() { return renderer_.get(); }
    Navigator* navigator() { return navigator_.get(); }
    Octree* octree() { return octree_.get(); }
    Frustum* frustum() { return frustum_.get(); }
    ScriptRunner* scriptRunner() { return scriptRunner_.get(); }

    const char* versionText() const { return "1.0.4"; }
    const char* releaseText() const { return "Jan 29th, 2007"; }

    // The frame statistics line, composed every 30 drawing steps; the serial
    // grows each time it is composed.
    const std::string& statusText() const { return statusText_; }
    unsigned statusSerial() const { return statusSerial_; }

    // True while the view changes without input: a script playing, the
    // flight model on, a continuous move, the document's animation playing.
    bool animating() const;
    // The frame loop stops drawing until the next input: the statistics
    // line says "idle" where it gave the frame rate (the other figures are
    // the last frame's), and the first step after it starts a new
    // measurement instead of counting the pause.
    void enterIdle();

    // Script clock: milliseconds and seconds since the last startScript,
    // advanced only while the clock runs.
    platform::Tick scriptElapsedMs() const { return scriptElapsedMs_; }

    // The application's window services: show the main window, and run the
    // main loop (returns only if the loop ever ends).
    void setApplicationHooks(std::function<void()> showTopWindow,
                             std::function<int()> runMainLoop);

private:
    Viewer();
    void updateFrameStatistics();
    // The statistics line with `rate` ("12.34 fps" or "idle") in front.
    void composeStatus(const std::string& rate);
    void updateScriptClock();
    // Moves the document's animation on by the clock's time since the last
    // drawing step while it plays (a pause is no playing time), and poses
    // the document when its pose is out of date.
    void updateAnimation();

    std::unique_ptr<Navigator> navigator_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Octree> octree_;
    std::unique_ptr<Frustum> frustum_;
    std::unique_ptr<ScriptRunner> scriptRunner_;
    std::unique_ptr<ErrorLog> log_;
    platform::GlSurface* deviceContext_ = nullptr;
    bool rendererInitialised_ = false;
    int scriptClockRunning_ = 0;

    std::function<void()> showTopWindow_;
    std::function<int()> runMainLoop_;

    // Frame statistics.
    platform::Tick lastFrameTick_ = 0;
    double rateSum_ = 0.0;
    int frameCount_ = 0;
    bool idle_ = false;
    std::string statusText_;
    unsigned statusSerial_ = 0;

    // Animation clock: the tick of the last drawing step, and whether the
    // animation (the same one) played then.
    platform::Tick animationLastTick_ = 0;
    bool animationTicking_ = false;
    unsigned animationStarts_ = 0;  // the player's starts then

    // Script clock.
    platform::Tick scriptLastTick_ = 0;
    platform::Tick scriptElapsedMs_ = 0;
    platform::Tick scriptElapsedSeconds_ = 0;
};
