#include "ui/ViewerApp.h"

#include <clocale>
#include <cstdio>

#include <wx/evtloop.h>
#include <wx/menu.h>

#include "core/Viewer.h"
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

wxMenu* fileMenu()
{
    auto* menu = new wxMenu;
    menu->Append(CommandId::OpenColladaModel, "&Open model\tCtrl-O", "");
    menu->Append(CommandId::Exit, "E&xit\tCtrl-X", "Quit this program");
    return menu;
}

wxMenu* viewMenu()
{
    auto* menu = new wxMenu;
    menu->Append(CommandId::ToggleWireframe, "&Wireframe toggle\tW", "");
    menu->Append(CommandId::ZoomIn, "Zoom increase 10X\t+", "");
    menu->Append(CommandId::ZoomOut, "Zoom decrease 10X\t-", "");
    menu->Append(CommandId::ZoomReset, "Zoom reset\tR", "");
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
    menu->Append(CommandId::ToggleGroundMode, "&Ground and water\tG", "");
    menu->Append(CommandId::ToggleOctreeBoxes, "&Octree boxes\tO", "");
    menu->Append(CommandId::Brighten, "&Brighten\tB", "");
    menu->Append(CommandId::Darken, "&Darken\tD", "");
    menu->Append(CommandId::ShowStatistics, "Model s&tatistics...\tI", "");
    menu->Append(CommandId::ToggleFreeze, "&Flight model on/off\tF", "");
    menu->Append(CommandId::PlayPauseScript, "&Play/pause script\tP", "");
    return menu;
}

wxMenu* helpMenu()
{
    auto* menu = new wxMenu;
    menu->Append(CommandId::About, "&About...\tF1", "Show about dialog");
    return menu;
}

}  // namespace

bool ViewerApp::OnInit()
{
    wxSetAssertHandler(printAssert);
    wxString title = wxString::Format("Quorvant Collada Viewer %s", Viewer::instance().versionText());
    frame_ = new ViewerFrame(title, wxPoint(0, 0), wxSize(800, 600));

    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu(), "&File");
    menuBar->Append(viewMenu(), "&View");
    menuBar->Append(modelsMenu(), "&Models");
    menuBar->Append(toolsMenu(), "&Tools");
    menuBar->Append(helpMenu(), "&Help");
    frame_->SetMenuBar(menuBar);

    installWxMessageHandler(frame_);
    frame_->Show(true);
    SetTopWindow(frame_);
    return true;
}

int ViewerApp::MainLoop()
{
    // The toolkit's own loop never runs: this one dispatches one message per
    // turn, asks for a repaint (so a paint is always pending and the wait in
    // Dispatch ends promptly) and runs one frame step.
    auto* loop = new wxGUIEventLoop;
    m_mainLoop = loop;
    wxEventLoopActivator activate(loop);
    OnLaunched();

    running_ = true;
    while (running_) {
        ProcessIdle();
        loop->Dispatch();
        frame_->canvas()->Refresh(true);
        Viewer::instance().frameStep();
        frame_->updateStatus();
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (!wxEntryStart(argc, argv)) return 1;
    // Files are read with locale-free number parsing; pin the C runtime's
    // numeric locale too, which GTK set from the user's settings.
    std::setlocale(LC_NUMERIC, "C");
    if (!wxTheApp || !wxTheApp->CallOnInit()) return 1;

    ViewerApp& app = wxGetApp();
    Viewer::instance().setApplicationHooks([&app] { if (app.frame()) app.frame()->Show(true); },
                                           [&app] { return app.MainLoop(); });
    Viewer::instance().start();
    wxEntryCleanup();
    return 0;
}
