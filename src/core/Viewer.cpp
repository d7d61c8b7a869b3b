/*
 * Ties navigation, script playback, animation and drawing into one step per turn of the main loop.
 * The constructor makes the engine objects, while start() makes the renderer, which borrows
 * pointers to them. Each drawing step first moves the scene on, then draws it. Frame statistics,
 * script clock and animation clock keep separate last ticks, because they pause and restart
 * independently.
 */
#include "core/Viewer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "base/ErrorLog.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"
#include "scripting/ScriptRunner.h"
#include "visibility/Frustum.h"
#include "visibility/Octree.h"

Viewer& Viewer::instance()
{
    // Registered only once the constructor has finished: none of the owned
    // objects' constructors may call instance().
    static Viewer* viewer = new Viewer();
    return *viewer;
}

Viewer::Viewer()
    : navigator_(std::make_unique<Navigator>()),
      octree_(std::make_unique<Octree>()),
      frustum_(std::make_unique<Frustum>()),
      scriptRunner_(std::make_unique<ScriptRunner>())
{
    // The callbacks hold this, which stays valid because instance() does not delete the Viewer.
    scriptRunner_->setClock({[this] { startScript(); }, [this] { return scriptClockRunning_ == 1; }});
}

// Defined here because the unique_ptr members need their complete types to be destroyed.
Viewer::~Viewer() = default;

void Viewer::setApplicationHooks(std::function<void()> showTopWindow,
                                 std::function<int()> runMainLoop)
{
    // Set the hooks before start(), which skips whichever is empty.
    showTopWindow_ = std::move(showTopWindow);
    runMainLoop_ = std::move(runMainLoop);
}

ErrorLog& Viewer::log()
{
    // Never destroyed, as the Viewer is not: the C runtime flushes and
    // closes its file at exit.
    if (!log_) log_ = std::make_unique<ErrorLog>("viewer_log.txt");
    return *log_;
}

int Viewer::start()
{
    log().writeLine(1, "Initializing application");
    if (showTopWindow_) showTopWindow_();
    renderer_ = std::make_unique<Renderer>(
        RendererSources{navigator_->getViewpoint(), octree_.get(), frustum_.get(), scriptRunner_.get()}, log());
    if (runMainLoop_) runMainLoop_();
    return 1;
}

int Viewer::frameStep()
{
    if (!rendererInitialised_) {
        if (renderer_) renderer_->createContext(deviceContext_);
        rendererInitialised_ = true;
        return 0;
    }
    scriptRunner_->playStep();
    navigator_->step();
    // Runs before drawFrame, so the triangle count in the status line is from an earlier frame.
    updateFrameStatistics();
    updateScriptClock();
    updateAnimation();
    renderer_->setAnimating(animating());
    renderer_->drawFrame();
    return 1;
}

void Viewer::startScript()
{
    navigator_->setMovementMode(0);
    scriptClockRunning_ = 0;
    // Taking the tick here keeps the time before the restart out of the script's elapsed time.
    scriptLastTick_ = platform::tick();
    scriptElapsedMs_ = 0;
    scriptElapsedSeconds_ = 0;
    scriptRunner_->restart();
}

bool Viewer::animating() const
{
    return scriptClockRunning_ == 1 || !navigator_->isFrozen() || navigator_->movementMode() != 0 ||
           (renderer_ && renderer_->models().animation().moving());
}

void Viewer::enterIdle()
{
    idle_ = true;
    frameCount_ = 0;
    rateSum_ = 0.0;
    composeStatus("idle");
}

void Viewer::updateFrameStatistics()
{
    platform::Tick now = platform::tick();
    double duration = static_cast<double>(static_cast<platform::Tick>(now - lastFrameTick_));
    lastFrameTick_ = now;
    if (idle_) {
        idle_ = false;  // the pause is no frame time
        return;
    }
    // This sums rates, not times: steps of 10 ms and 40 ms add 100 and 25, a mean of 62.5. Two
    // equal ticks divide by zero and give infinity, which the upper bound below turns into 100000.
    rateSum_ += 1000.0 / duration;
    if (++frameCount_ < 30) return;

    double fps = rateSum_ / 30.0;
    if (std::isnan(fps) || fps < 0.0) fps = 0.0;
    if (fps > 100000.0) fps = 100000.0;
    frameCount_ = 0;
    rateSum_ = 0.0;

    char rate[32];
    std::snprintf(rate, sizeof rate, "%.2f fps", fps);
    composeStatus(rate);
}

void Viewer::composeStatus(const std::string& rate)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s,  %d tri in view,  %d nodes in view,  speed = %.0f    "
                  "pathPitch = %.1f    iAngle = %.1f   alt = %.0f   vs = %.0f",
                  rate.c_str(),
                  renderer_ ? static_cast<int>(std::min<std::int64_t>(renderer_->trianglesInView(), INT_MAX)) : 0,
                  octree_->getNodesInView(),
                  navigator_->getSpeed(), navigator_->getPathPitch(),
                  navigator_->getIncidenceAngle(), navigator_->getViewpoint()->getY(),
                  navigator_->getVerticalSpeed());
    statusText_ = text;
    // A reader can compare serials to notice a new line even when its text is unchanged.
    ++statusSerial_;
}

void Viewer::updateScriptClock()
{
    platform::Tick now = platform::tick();
    if (scriptClockRunning_ == 1) {
        scriptElapsedMs_ += now - scriptLastTick_;
        scriptElapsedSeconds_ = scriptElapsedMs_ / 1000;
    }
    // Kept up to date while the clock is stopped as well, otherwise the first step after resuming
    // would add the whole pause.
    scriptLastTick_ = now;
}

void Viewer::updateAnimation()
{
    const platform::Tick now = platform::tick();
    AnimationPlayer& player = renderer_->models().animation();
    // The first step after a pause (or a load) starts the clock afresh.
    if (player.playing() && animationTicking_ && player.starts() == animationStarts_)
        player.advance(static_cast<double>(static_cast<platform::Tick>(now - animationLastTick_)) / 1000.0);
    // Read after advance, so the next step compares with the state that advance left behind.
    animationTicking_ = player.playing();
    animationStarts_ = player.starts();
    animationLastTick_ = now;
    // Not tied to playing, so an outdated pose is also renewed while the animation stands still.
    if (player.posePending()) player.pose();
}
