#include "ui/ViewerApp.h"

#include <clocale>
#include <cstdio>

#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "base/TextFile.h"
#include "core/CommandLine.h"
#include "core/DataFolder.h"
#include "core/FileOpener.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "platform/Platform.h"
#include "render/MovingDrawing.h"
#include "render/Renderer.h"
#include "render/SkyBox.h"
#include "ui/GlWarmUp.h"
#include "ui/MessageTrace.h"
#include "ui/RenderLaunch.h"
#include "ui/StartupTrace.h"
#include "ui/ViewerCanvas.h"
#include "ui/ViewerFrame.h"
#include "ui/WxPlatform.h"

wxIMPLEMENT_APP_NO_MAIN(ViewerApp);

namespace {

void printAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                 const wxString& msg)
{
    // A modal assertion dialog would hang a headless run: report and go on.
    std::fprintf(stderr, "wx assertion %s failed in %s (%s:%d): %s\n",
                 static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(func.utf8_str()),
                 static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(msg.utf8_str()));
}

wxMenu* fileMenu(wxMenu* recent)
{
    auto* menu = new wxMenu;
    menu->Append(CommandId::OpenColladaModel, "&Open model\tCtrl-O", "");
    menu->AppendSubMenu(recent, "Open &recent");
    menu->Append(CommandId::SaveScreenshot, "&Save screenshot\tF12", "Save the view as a PNG in the working folder");
    menu->Append(CommandId::Exit, "E&xit\tCtrl-X", "Quit this program");
    return menu;
}

wxMenu* viewMenu()
{
    auto* menu = new wxMenu;
    menu->AppendCheckItem(CommandId::ToggleWireframe, "&Wireframe toggle\tW", "");
    menu->Append(CommandId::ZoomIn, "Zoom increase 10X\t+", "");
    menu->Append(CommandId::ZoomOut, "Zoom decrease 10X\t-", "");
    menu->Append(CommandId::ZoomReset, "Zoom reset\tR", "");
    menu->Append(CommandId::FrameModel, "&Frame model\tCtrl-F", "Bring everything loaded into view");
    menu->AppendCheckItem(CommandId::ToggleExamine, "&Examine mode\tE",
                          "Drag to orbit, right-drag to pan, wheel to move closer");
    menu->AppendCheckItem(CommandId::ToggleFullDetail, "Full &detail\tL",
                          "Draw every triangle of an octree model, however far away");
    menu->AppendCheckItem(CommandId::ToggleFastMoving, "Fast drawing while moving",
                          "While the view moves, draw a simplified copy of a large model");
    menu->Check(CommandId::ToggleFastMoving, true);
    menu->Append(CommandId::LoadReport, "Load &report...\tCtrl-R",
                 "What the last load reported, with the file's and the log's full paths");
    menu->AppendCheckItem(CommandId::PlayAnimation, "&Play animation\tSpace",
                          "Pause or go on with the document's animation");
    menu->Append(CommandId::NextAnimationClip, "&Next animation clip\tN",
                 "Play the document's next animation clip from its start");
    return menu;
}

wxMenu* modelsMenu()
{
    auto* menu = new wxMenu;
    menu->Append(CommandId::OpenObjModel, "Open OBJ model (&octree)...\tCtrl-M", "");
    menu->Append(CommandId::OpenObjModelPlain, "Open OBJ model (&plain)...\tCtrl-L", "");
    menu->Append(CommandId::OpenActor, "Open &actor model...\tCtrl-T", "");
    menu->Append(CommandId::OpenVehicle, "Open &vehicle model...\tCtrl-K", "");
    menu->Append(CommandId::OpenScript, "Open &script...\tCtrl-J", "");
    menu->Append(CommandId::OpenPdmsFile, "Scan P&DMS file...\tCtrl-D", "");
    menu->Append(CommandId::ClearModels, "&Clear OBJ models\tDelete", "");
    return menu;
}

wxMenu* toolsMenu()
{
    auto* menu = new wxMenu;
    menu->AppendCheckItem(CommandId::ToggleGroundMode, "&Ground and water\tG", "");
    menu->AppendCheckItem(CommandId::ToggleOctreeBoxes, "&Octree boxes\tO", "");
    menu->Append(CommandId::Brighten, "&Brighten\tB", "");
    menu->Append(CommandId::Darken, "&Darken\tD", "");
    menu->Append(CommandId::ShowStatistics, "Model s&tatistics...\tI", "");
    menu->AppendCheckItem(CommandId::ToggleFreeze, "&Flight model on/off\tF", "");
    menu->AppendCheckItem(CommandId::PlayPauseScript, "&Play/pause script\tP", "");
    return menu;
}

wxMenu* helpMenu()
{
    auto* menu = new wxMenu;
    menu->Append(CommandId::KeysAndMouse, "&Keys and mouse...", "List every key, mouse action and mode");
    menu->Append(CommandId::About, "&About...\tF1", "Show about dialog");
    return menu;
}

}  // namespace

bool ViewerApp::OnInit()
{
    platform::keepLargeBlocks();
    wxSetAssertHandler(printAssert);
    // The image decoders' complaints (a PNG colour profile, say) are no
    // reason for a box: every toolkit log message goes to standard error.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    SetAppName("quorvant-viewer");
    SetVendorName("Quorvant");
    wxString title = wxString::Format("Quorvant Collada Viewer %s", Viewer::instance().versionText());
    // The menus are built before the window, whose canvas waits for the GL
    // driver's load (GlWarmUp): they are built meanwhile.
    auto* menuBar = new wxMenuBar;
    auto* recent = new wxMenu;
    menuBar->Append(fileMenu(recent), "&File");
    menuBar->Append(viewMenu(), "&View");
    menuBar->Append(modelsMenu(), "&Models");
    menuBar->Append(toolsMenu(), "&Tools");
    menuBar->Append(helpMenu(), "&Help");
    frame_ = new ViewerFrame(title, wxPoint(0, 0), wxSize(800, 600));
    frame_->SetMenuBar(menuBar);

    frame_->attachRecentMenu(recent);
    installWxMessageHandler(frame_, [frame = frame_] { frame->canvas()->drawNow(); },
                            [frame = frame_] { frame->canvas()->SetFocus(); });
    frame_->Show(true);
    startupMark("window shown");
    SetTopWindow(frame_);
    return true;
}

namespace {
// Bounds the messages handled between two frames, should the toolkit keep
// some always pending.
constexpr int kMaxMessagesPerTurn = 256;
// Frames drawn after the last input before the loop sleeps.
constexpr int kStillFramesBeforeSleep = 3;
}  // namespace

int ViewerApp::FilterEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    const bool input = type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_CHAR_HOOK ||
                       type == wxEVT_MENU || type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP ||
                       type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP || type == wxEVT_MIDDLE_DOWN ||
                       type == wxEVT_MIDDLE_UP || type == wxEVT_MOUSEWHEEL || type == wxEVT_SIZE ||
                       (type == wxEVT_MOTION && static_cast<wxMouseEvent&>(event).ButtonIsDown(wxMOUSE_BTN_ANY));
    if (input && frame_ && frame_->canvas()) frame_->canvas()->wake();
    return Event_Skip;
}

int ViewerApp::MainLoop()
{
    // The toolkit's own loop never runs: this one dispatches the messages
    // that came in since the last turn (all of them, so that keys, drags and
    // menus never queue behind slow frames: a key released stops the eye at
    // the next frame), asks for a repaint (so a paint is always pending and
    // the wait in Dispatch ends promptly) and runs one frame step.
    auto* loop = new wxGUIEventLoop;
    m_mainLoop = loop;
    wxEventLoopActivator activate(loop);
    OnLaunched();
    if (Renderer* renderer = Viewer::instance().renderer()) {
        renderer->setDataFolder(dataFolder_);
        // The window draws large models from simplified copies while the
        // view moves (the View menu switches it).
        MovingDrawing& moving = renderer->movingDrawing();
        moving.setEnabled(true);
        moving.setAssumeSlowFrames(testSlowFrames());
        if (testCopyTriangles() > 0) moving.setBudget(testCopyTriangles());
    }
    // The window is on screen: set GL up now rather than at the first paint,
    // which the toolkit sends only after a few turns of the loop, so that
    // the first frame drawn is already the full picture.
    frame_->canvas()->setUpGl();

    ViewerCanvas& canvas = *frame_->canvas();
    Viewer& viewer = Viewer::instance();
    // Nothing changes by itself when no script plays, the flight model is
    // off, nothing moves on its own and no joystick is read: after a few
    // frames without input the loop then sleeps in Dispatch until the next
    // message, and draws again when one brings input.
    const auto still = [&] {
        const Renderer* renderer = viewer.renderer();
        // A frame that drew a simplified copy is followed by more until one
        // draws in full again (MovingDrawing::kHoldMs after the last move).
        return canvas.glReady() && startupFiles_.empty() && startupNotices_.empty() && !viewer.animating() &&
               !canvas.readsJoystick() &&
               !(renderer && (renderer->loading() || renderer->wantsFullFrame()));
    };
    // End-to-end tests follow the eye frame by frame on standard error.
    int stillFrames = 0;
    unsigned seenActivity = canvas.activity();
    bool idleShown = false;
    bool drewCopy = false;  // the last frame traced
    bool warmUpEnded = false;
    running_ = true;
    while (running_) {
        ProcessIdle();
        const bool sleeping = stillFrames >= kStillFramesBeforeSleep;
        canvas.setSleeping(sleeping);
        if (sleeping && !idleShown) {
            viewer.enterIdle();
            frame_->updateStatus();
            idleShown = true;
        }
        loop->Dispatch();
        for (int i = 0; i < kMaxMessagesPerTurn && running_ && loop->Pending(); ++i) loop->Dispatch();
        // Work posted by handlers for later (a drop is opened once the
        // toolkit's drag exchange has finished) runs here: with the loop
        // asleep, no idle time of the toolkit's would run it.
        ProcessPendingEvents();
        if (canvas.activity() != seenActivity) {
            seenActivity = canvas.activity();
            stillFrames = 0;
        }
        if (stillFrames >= kStillFramesBeforeSleep && still()) continue;
        canvas.setSleeping(false);
        idleShown = false;
        canvas.Refresh(true);
        viewer.frameStep();
        // The canvas's context holds the driver now: the warm-up ends.
        if (!warmUpEnded && canvas.glReady()) {
            endGlWarmUp();
            warmUpEnded = true;
        }
        if (testFrameDelayMs() > 0) wxMilliSleep(static_cast<unsigned long>(testFrameDelayMs()));
        frame_->updateStatus();
        stillFrames = still() ? stillFrames + 1 : 0;
        if (tracingMessages()) {
            const Viewpoint& eye = *viewer.navigator()->getViewpoint();
            std::fprintf(stderr, "frame eye %.3f %.3f %.3f\n", eye.getX(), eye.getY(), eye.getZ());
            const bool copy = viewer.renderer()->movingDrawing().lastFrameDrewCopy();
            if (copy || drewCopy) std::fprintf(stderr, copy ? "frame drew the moving copy\n" : "frame drew in full\n");
            drewCopy = copy;
        }
        // Loads need the GL state of the first paint (texture names).
        if ((!startupFiles_.empty() || !startupNotices_.empty()) && frame_->canvas()->glReady() &&
            Viewer::instance().renderer()->frameNumber() > 0) {
            // Said first: a file that opens afterwards puts its own word over it.
            for (const std::string& notice : startupNotices_) frame_->showNotice(withoutProgramName(notice));
            startupNotices_.clear();
            std::vector<OpenRequest> files;
            files.swap(startupFiles_);
            frame_->openFiles(files, true);
        }
    }
    return 0;
}

int main(int argc, char** argv)
{
    // Options are answered before the toolkit starts: --help needs no display.
    startupMark("main entered");
    const CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::fputs(versionLine(Viewer::instance().versionText()).c_str(), stdout);
        return 0;
    }
    for (const std::string& error : commandLine.errors) std::fprintf(stderr, "%s\n", error.c_str());
    // A mistyped option is a mistake in the call, not in a file: no window.
    if (commandLine.usageError) return 2;
    // A picture without a window: the offscreen program takes over.
    if (commandLine.render.requested) return launchRenderProgram(commandLine.render);

    // First: it sets the environment while no other thread reads it.
    prepareGlWarmUp();
    // The sky images are read while the toolkit and GL start; the GL set-up
    // only uploads them.
    const std::string dataFolder =
        findDataFolder({"data", installedDataFolder(platform::executablePath()), VIEWER_SOURCE_DATA_DIR},
                       fileReadable);
    SkyBox::prefetch(dataFolder);

    // GTK would take our file arguments for its own: hand it the program name.
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv)) return 1;
    startupMark("toolkit started");
    // Files are read with locale-free number parsing; pin the C runtime's
    // numeric locale too, which GTK set from the user's settings.
    std::setlocale(LC_NUMERIC, "C");
    // The GL driver loads on a thread of its own while the window is built.
    warmUpGl();
    if (!wxTheApp || !wxTheApp->CallOnInit()) return 1;

    ViewerApp& app = wxGetApp();
    if (commandLine.maxTriangles != 0 && app.frame()) app.frame()->keepTriangleLimit(commandLine.maxTriangles);
    app.setStartupFiles(commandLine.files);
    app.setStartupNotices(commandLine.errors);
    app.setDataFolder(dataFolder);
    Viewer::instance().setApplicationHooks([&app] { if (app.frame()) app.frame()->Show(true); },
                                           [&app] { return app.MainLoop(); });
    Viewer::instance().start();
    wxEntryCleanup();
    return 0;
}
