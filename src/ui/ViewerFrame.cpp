#include "ui/ViewerFrame.h"

#include <cstdio>

#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "core/Viewer.h"
#include "navigation/Navigator.h"
#include "platform/Platform.h"
#include "render/Renderer.h"
#include "scripting/ScriptRunner.h"
#include "ui/ViewerCanvas.h"

wxBEGIN_EVENT_TABLE(ViewerFrame, wxFrame)
    EVT_CLOSE(ViewerFrame::onClose)
    EVT_MENU(CommandId::Exit, ViewerFrame::onExit)
    EVT_MENU(CommandId::OpenObjModel, ViewerFrame::onOpenObjModel)
    EVT_MENU(CommandId::ShowStatistics, ViewerFrame::onShowStatistics)
    EVT_MENU(CommandId::ToggleWireframe, ViewerFrame::onToggleWireframe)
    EVT_MENU(CommandId::ToggleOctreeBoxes, ViewerFrame::onToggleOctreeBoxes)
    EVT_MENU(CommandId::OpenPdmsFile, ViewerFrame::onOpenPdmsFile)
    EVT_MENU(CommandId::ToggleGroundMode, ViewerFrame::onToggleGroundMode)
    EVT_MENU(CommandId::OpenScript, ViewerFrame::onOpenScript)
    EVT_MENU(CommandId::OpenObjModelPlain, ViewerFrame::onOpenObjModelPlain)
    EVT_MENU(CommandId::ClearModels, ViewerFrame::onClearModels)
    EVT_MENU(CommandId::OpenActor, ViewerFrame::onOpenActor)
    EVT_MENU(CommandId::ToggleFreeze, ViewerFrame::onToggleFreeze)
    EVT_MENU(CommandId::OpenVehicle, ViewerFrame::onOpenVehicle)
    EVT_MENU(CommandId::OpenColladaModel, ViewerFrame::onOpenColladaModel)
    EVT_MENU(CommandId::ZoomIn, ViewerFrame::onZoomIn)
    EVT_MENU(CommandId::ZoomOut, ViewerFrame::onZoomOut)
    EVT_MENU(CommandId::ZoomReset, ViewerFrame::onZoomReset)
    EVT_MENU(CommandId::Brighten, ViewerFrame::onBrighten)
    EVT_MENU(CommandId::Darken, ViewerFrame::onDarken)
    EVT_MENU(CommandId::PlayPauseScript, ViewerFrame::onPlayPauseScript)
    EVT_MENU(CommandId::About, ViewerFrame::onAbout)
wxEND_EVENT_TABLE()

namespace {

const char* const kObjWildcard = "Wavefront Files(*.obj)|*.obj";

Renderer& renderer()
{
    return *Viewer::instance().renderer();
}

std::string toPath(const wxString& path)
{
    return std::string(path.utf8_str());
}

}  // namespace

ViewerFrame::ViewerFrame(const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, style)
{
    canvas_ = new ViewerCanvas(this, wxID_ANY, wxPoint(0, 0), wxSize(200, 200), wxSUNKEN_BORDER,
                               "TestGLCanvas");
    canvas_->resetView();
    Viewer::instance().setDeviceContext(canvas_->surface());
    CreateStatusBar();

    // The menus' shortcuts do not reach their items while the GL canvas has
    // the focus on GTK (plain keys never, and under a bare X server none at
    // all); a frame-level table makes every one of them work there.
    wxAcceleratorEntry entries[] = {
        {wxACCEL_CTRL, 'O', CommandId::OpenColladaModel},
        {wxACCEL_CTRL, 'X', CommandId::Exit},
        {wxACCEL_NORMAL, WXK_F1, CommandId::About},
        {wxACCEL_CTRL, 'M', CommandId::OpenObjModel},
        {wxACCEL_CTRL, 'L', CommandId::OpenObjModelPlain},
        {wxACCEL_CTRL, 'T', CommandId::OpenActor},
        {wxACCEL_CTRL, 'K', CommandId::OpenVehicle},
        {wxACCEL_CTRL, 'J', CommandId::OpenScript},
        {wxACCEL_CTRL, 'D', CommandId::OpenPdmsFile},
        {wxACCEL_NORMAL, 'W', CommandId::ToggleWireframe},
        {wxACCEL_NORMAL, '+', CommandId::ZoomIn},
        {wxACCEL_SHIFT, '=', CommandId::ZoomIn},
        {wxACCEL_NORMAL, WXK_NUMPAD_ADD, CommandId::ZoomIn},
        {wxACCEL_NORMAL, '-', CommandId::ZoomOut},
        {wxACCEL_NORMAL, WXK_NUMPAD_SUBTRACT, CommandId::ZoomOut},
        {wxACCEL_NORMAL, 'R', CommandId::ZoomReset},
        {wxACCEL_NORMAL, 'G', CommandId::ToggleGroundMode},
        {wxACCEL_NORMAL, 'O', CommandId::ToggleOctreeBoxes},
        {wxACCEL_NORMAL, 'B', CommandId::Brighten},
        {wxACCEL_NORMAL, 'D', CommandId::Darken},
        {wxACCEL_NORMAL, 'I', CommandId::ShowStatistics},
        {wxACCEL_NORMAL, 'F', CommandId::ToggleFreeze},
        {wxACCEL_NORMAL, 'P', CommandId::PlayPauseScript},
        {wxACCEL_NORMAL, WXK_DELETE, CommandId::ClearModels},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(entries)), entries));
}

ViewerFrame::~ViewerFrame() = default;

void ViewerFrame::updateStatus()
{
    const Viewer& viewer = Viewer::instance();
    if (viewer.statusSerial() == shownStatusSerial_) return;
    shownStatusSerial_ = viewer.statusSerial();
    SetStatusText(wxString::FromUTF8(viewer.statusText().c_str()));
}

wxString ViewerFrame::chooseFile(const wxString& message, const wxString& wildcard, wxString* directory)
{
    wxString path;
    auto* dialog = new wxFileDialog(this, message, "", "", wildcard, wxFD_OPEN);
    if (dialog->ShowModal() == wxID_OK) {
        path = dialog->GetPath();
        if (directory) *directory = dialog->GetDirectory();
    }
    dialog->Destroy();
    return path;
}

void ViewerFrame::repaint()
{
    canvas_->Refresh(false);
}

void ViewerFrame::onClose(wxCloseEvent&)
{
    platform::exitProcess(1);
}

void ViewerFrame::onExit(wxCommandEvent&)
{
    platform::exitProcess(1);
}

void ViewerFrame::onOpenObjModel(wxCommandEvent&)
{
    wxString path = chooseFile("Open a model file", kObjWildcard);
    if (!path.empty()) renderer().loadModel(toPath(path));
    repaint();
}

void ViewerFrame::onShowStatistics(wxCommandEvent&)
{
    char text[64];
    std::snprintf(text, sizeof text, "Triangles in model = %d", renderer().triangleCount());
    platform::showMessage(text, "Statistics", platform::MessageIcon::Information,
                          platform::MessageOwner::MainWindow);
}

void ViewerFrame::onToggleWireframe(wxCommandEvent&)
{
    renderer().toggleWireframe();
    repaint();
}

void ViewerFrame::onToggleOctreeBoxes(wxCommandEvent&)
{
    renderer().toggleOctreeBoxes();
    repaint();
}

void ViewerFrame::onOpenPdmsFile(wxCommandEvent&)
{
    wxString path = chooseFile("Open a pdms file", "Pdms model file (*.*)|*.*");
    if (!path.empty()) renderer().loadPdmsFile(toPath(path));
    repaint();
}

void ViewerFrame::onToggleGroundMode(wxCommandEvent&)
{
    renderer().toggleGroundMode();
    repaint();
}

void ViewerFrame::onOpenScript(wxCommandEvent&)
{
    wxString path = chooseFile("Open a script file", "Script file (*.scr)|*.*");
    if (!path.empty()) Viewer::instance().scriptRunner()->load(toPath(path).c_str());
    repaint();
}

void ViewerFrame::onOpenObjModelPlain(wxCommandEvent&)
{
    wxString path = chooseFile("Open a model file (non optimized)", kObjWildcard);
    if (!path.empty()) renderer().loadPlainModel(toPath(path));
    repaint();
}

void ViewerFrame::onClearModels(wxCommandEvent&)
{
    renderer().clearModels();
    repaint();
}

void ViewerFrame::onOpenActor(wxCommandEvent&)
{
    wxString path = chooseFile("Open an actor file", kObjWildcard);
    if (!path.empty()) renderer().loadActorModel(toPath(path));
    repaint();
}

void ViewerFrame::onToggleFreeze(wxCommandEvent&)
{
    Viewer::instance().navigator()->toggleFreeze();
    repaint();
}

void ViewerFrame::onOpenVehicle(wxCommandEvent&)
{
    wxString path = chooseFile("Open a vehicle file", kObjWildcard);
    if (!path.empty()) renderer().loadVehicleModel(toPath(path));
    repaint();
}

void ViewerFrame::onOpenColladaModel(wxCommandEvent&)
{
    wxString directory;
    wxString path = chooseFile("Open a collada model file", "Collada Files(*.dae)|*.dae", &directory);
    if (!path.empty()) {
        renderer().setTextureDirectory(toPath(directory));
        renderer().loadColladaDocument(toPath(path));
    }
    repaint();
}

void ViewerFrame::onZoomIn(wxCommandEvent&)
{
    renderer().zoomIn();
}

void ViewerFrame::onZoomOut(wxCommandEvent&)
{
    renderer().zoomOut();
}

void ViewerFrame::onZoomReset(wxCommandEvent&)
{
    renderer().resetZoom();
}

void ViewerFrame::onBrighten(wxCommandEvent&)
{
    renderer().brighten();
}

void ViewerFrame::onDarken(wxCommandEvent&)
{
    renderer().darken();
}

void ViewerFrame::onPlayPauseScript(wxCommandEvent&)
{
    Viewer::instance().toggleScriptClock();
    repaint();
}

void ViewerFrame::onAbout(wxCommandEvent&)
{
    const Viewer& viewer = Viewer::instance();
    char text[256];
    std::snprintf(text, sizeof text,
                  "Quorvant Collada Viewer %s\nRelease %s\nQuorvant Software. All rights reserved."
                  "\nhttps://www.quorvant.example",
                  viewer.versionText(), viewer.releaseText());
    platform::showMessage(text, "About", platform::MessageIcon::Information,
                          platform::MessageOwner::MainWindow);
}
