#include "ui/ViewerFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <wx/accel.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "base/ErrorLog.h"
#include "base/TextFile.h"
#include "core/DataFolder.h"
#include "core/FileOpener.h"
#include "core/InputMapping.h"
#include "core/Viewer.h"
#include "navigation/Framing.h"
#include "navigation/Navigator.h"
#include "platform/Platform.h"
#include "render/Renderer.h"
#include "scripting/ScriptRunner.h"
#include "ui/HelpText.h"
#include "ui/LoadReport.h"
#include "ui/TextDialog.h"
#include "ui/ViewerCanvas.h"

wxBEGIN_EVENT_TABLE(ViewerFrame, wxFrame)
    EVT_CLOSE(ViewerFrame::onClose)
    EVT_MENU(CommandId::Exit, ViewerFrame::onExit)
    EVT_MENU(CommandId::OpenObjModel, ViewerFrame::onOpenObjModel)
    EVT_MENU(CommandId::ShowStatistics, ViewerFrame::onShowStatistics)
    EVT_MENU(CommandId::ToggleWireframe, ViewerFrame::onToggleWireframe)
    EVT_MENU(CommandId::ToggleOctreeBoxes, ViewerFrame::onToggleOctreeBoxes)
    EVT_MENU(CommandId::ToggleFullDetail, ViewerFrame::onToggleFullDetail)
    EVT_MENU(CommandId::LoadReport, ViewerFrame::onLoadReport)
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
    EVT_MENU(CommandId::KeysAndMouse, ViewerFrame::onKeysAndMouse)
    EVT_MENU(CommandId::FrameModel, ViewerFrame::onFrameModel)
    EVT_MENU(CommandId::ToggleExamine, ViewerFrame::onToggleExamine)
    EVT_MENU(CommandId::SaveScreenshot, ViewerFrame::onSaveScreenshot)
    EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, ViewerFrame::onOpenRecent)
wxEND_EVENT_TABLE()

namespace {

// Each format's filter matches its extension in any case; "All files" follows.
const char* const kAllFiles = "|All files (*)|*";
const char* const kObjWildcard = "Wavefront Files(*.obj)|*.obj;*.OBJ;*.[oO][bB][jJ]";
const char* const kScriptWildcard = "Script file (*.scr)|*.scr;*.SCR;*.[sS][cC][rR]";
const char* const kPdmsWildcard = "Pdms model file (*.*)|*.*";
// File > Open model takes every kind the command line does.
const char* const kAnyModelWildcard =
    "Model files (*.dae, *.obj, *.scr, *.pdms)|*.[dD][aA][eE];*.[oO][bB][jJ];*.[sS][cC][rR];*.[pP][dD][mM][sS]"
    "|Collada Files(*.dae)|*.dae;*.DAE;*.[dD][aA][eE]"
    "|Wavefront Files(*.obj)|*.obj;*.OBJ;*.[oO][bB][jJ]"
    "|Script file (*.scr)|*.scr;*.SCR;*.[sS][cC][rR]"
    "|Pdms model file (*.pdms)|*.pdms;*.PDMS;*.[pP][dD][mM][sS]";
constexpr int kNoticeMs = 6000;
// Shown before the summary while the octree leaves far triangles out.
constexpr const char* kFarDetailHint = "far detail hidden (L)";
// Shown before the summary while what is loaded is out of view or a speck.
constexpr const char* kFrameHint = "Ctrl-F frames the model";
// Smaller than this across, in pixels, a model counts as a speck.
constexpr double kSpeckPixels = 20.0;
// After framing, a key step is this fraction of the framed model's radius.
constexpr double kFramedStepFraction = 1.0 / 200.0;
constexpr platform::Tick kProgressDelayMs = 500;
constexpr platform::Tick kProgressStepMs = 100;

Renderer& renderer()
{
    return *Viewer::instance().renderer();
}

std::string toPath(const wxString& path)
{
    return std::string(path.utf8_str());
}

// Files dropped on the window open by the command line's rules.
class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(ViewerFrame* frame) : frame_(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override
    {
        std::vector<OpenRequest> requests;
        for (const wxString& name : names) {
            const std::string path = toPath(name);
            const FileKind kind = fileKindForPath(path);
            if (kind == FileKind::Unknown) {
                std::fprintf(stderr, "viewer: %s: unknown file type (expected .dae, .obj, .scr or .pdms)\n",
                             path.c_str());
                continue;
            }
            requests.push_back({kind, path});
        }
        // Opened after the drop has finished, outside the toolkit's handler.
        frame_->CallAfter([frame = frame_, requests] { frame->openFiles(requests, true); });
        return true;
    }

private:
    ViewerFrame* frame_;
};

}  // namespace

ViewerFrame::ViewerFrame(const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, style)
{
    canvas_ = new ViewerCanvas(this, wxID_ANY, wxPoint(0, 0), wxSize(200, 200), wxSUNKEN_BORDER,
                               "TestGLCanvas");
    canvas_->resetView();
    Viewer::instance().setDeviceContext(canvas_->surface());
    // Field 0: the frame statistics line; field 1: what is loaded; field 2:
    // the mouse mode and the key that switches it.
    CreateStatusBar(3);
    const int widths[3] = {-1, 280, 150};
    SetStatusWidths(3, widths);
    // The canvas covers the client area: it takes the drops, the frame
    // those on the status bar.
    SetDropTarget(new FileDrop(this));
    canvas_->SetDropTarget(new FileDrop(this));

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
        {wxACCEL_CTRL, 'F', CommandId::FrameModel},
        {wxACCEL_NORMAL, 'E', CommandId::ToggleExamine},
        {wxACCEL_NORMAL, 'L', CommandId::ToggleFullDetail},
        {wxACCEL_CTRL, 'R', CommandId::LoadReport},
        {wxACCEL_NORMAL, WXK_F12, CommandId::SaveScreenshot},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(entries)), entries));
}

ViewerFrame::~ViewerFrame() = default;

void ViewerFrame::updateStatus()
{
    // End-to-end tests read the status bar from standard error, as they
    // read the message boxes.
    static const bool trace = std::getenv("VIEWER_TRACE_MESSAGES") != nullptr;
    Viewer& viewer = Viewer::instance();
    const Renderer* renderer = viewer.renderer();
    if (viewer.statusSerial() != shownStatusSerial_) {
        shownStatusSerial_ = viewer.statusSerial();
        SetStatusText(wxString::FromUTF8(viewer.statusText().c_str()), 0);
        if (trace) std::fprintf(stderr, "status 0: %s\n", viewer.statusText().c_str());
        // Looked at with the statistics (every 30 frames, and when the loop
        // goes idle), not every frame: it walks everything loaded.
        outOfSight_ = renderer && !renderer->loading() &&
                      !renderer->loadedModelsVisible(canvas_->aspect(), canvas_->GetClientSize().GetHeight(),
                                                     kSpeckPixels);
    }
    std::string summary = renderer ? renderer->loadedSummary() : std::string();
    // Said first, where a narrow window still shows it.
    if (renderer && renderer->farDetailHidden()) summary = std::string(kFarDetailHint) + "  |  " + summary;
    if (outOfSight_) summary = std::string(kFrameHint) + "  |  " + summary;
    const std::string mode = canvas_->examineMode() ? "examine (E: fly)" : "fly (E: examine)";
    if (mode != shownMode_) {
        shownMode_ = mode;
        SetStatusText(wxString::FromUTF8(mode.c_str()), 2);
        if (trace) std::fprintf(stderr, "status 2: %s\n", mode.c_str());
    }
    if (!notice_.empty() && static_cast<int>(platform::tick() - noticeUntil_) > 0) {
        notice_.clear();
        shownSummary_ = "\x01";  // shows the summary again
    }
    if (notice_.empty() && summary != shownSummary_) {
        shownSummary_ = summary;
        SetStatusText(wxString::FromUTF8(summary.c_str()), 1);
        if (trace) std::fprintf(stderr, "status 1: %s\n", summary.c_str());
    }
}

void ViewerFrame::openFiles(const std::vector<OpenRequest>& requests, bool frame)
{
    bool opened = false;
    for (const OpenRequest& request : requests) opened = openOne(request) || opened;
    if (opened && frame) frameModel();
    repaint();
}

bool ViewerFrame::openOne(const OpenRequest& request, bool requireReadable)
{
    // The dialog or the old picture must not stay on screen while it loads.
    canvas_->drawNow();
    wxBusyCursor busy;
    SetStatusText("Loading " + wxString::FromUTF8(request.path.c_str()) + " ...", 1);
    shownSummary_ = "\x01";  // the summary comes back after the load
    if (GetStatusBar()) GetStatusBar()->Update();
    // A load that runs longer than half a second shows how far it got.
    const platform::Tick start = platform::tick();
    platform::Tick lastUpdate = start;
    std::unique_ptr<wxProgressDialog> progress;
    platform::setProgressHandler([&](std::uint64_t done, std::uint64_t total) {
        const platform::Tick now = platform::tick();
        if (now - start < kProgressDelayMs || now - lastUpdate < kProgressStepMs || total == 0) return;
        lastUpdate = now;
        const int permille = static_cast<int>(std::min<std::uint64_t>(done, total) * 1000 / total);
        if (!progress)
            progress = std::make_unique<wxProgressDialog>(
                "Loading", wxString::FromUTF8(request.path.c_str()), 1000, this, wxPD_APP_MODAL | wxPD_SMOOTH);
        progress->Update(std::min(permille, 999));
    });
    const OpenOutcome outcome = openFile(request, requireReadable);
    platform::setProgressHandler(nullptr);
    progress.reset();
    // The progress dialog took the focus with it: arrow and Page keys go
    // to the view again.
    canvas_->SetFocus();
    if (!outcome.attempted) {
        // Said in the window too: a viewer started from the desktop has no
        // terminal to read.
        std::fprintf(stderr, "%s\n", outcome.error.c_str());
        const std::string prefix = "viewer: ";
        showNotice(outcome.error.compare(0, prefix.size(), prefix) == 0 ? outcome.error.substr(prefix.size())
                                                                       : outcome.error);
        return false;
    }
    // Kept by full path: the list is reopened from any working folder.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(request.path, error).lexically_normal();
    const OpenRequest remembered{request.kind, error ? request.path : full.string()};
    lastFolder_ = wxString::FromUTF8(folderOfPath(remembered.path).c_str());
    lastLoad_ = remembered;
    if (request.kind == FileKind::Document) {
        // The document's errors report, counted where the eye is.
        const int errors = ErrorLog::instance().entryCount();
        const std::string name = std::filesystem::path(remembered.path).filename().string();
        showNotice(errors == 0 ? name + ": no errors"
                               : name + ": " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                                     " (Ctrl-R: Load report)");
    }
    recent_.add(remembered);
    refreshRecentMenu();
    saveRecentFiles();
    // A script load stops the script clock.
    syncCheckItems();
    return true;
}

void ViewerFrame::openChosen(const wxString& path, FileKind kind)
{
    if (!path.empty()) openOne({kind, toPath(path)}, false);
    repaint();
}

void ViewerFrame::frameModel()
{
    if (!renderer().frameLoadedModels(canvas_->aspect(), &canvas_->orbit())) return;
    // Keys then step through the framed model at its own scale.
    const double radius = sphereAround(renderer().loadedBounds()).radius;
    canvas_->setStepScale(radius * kFramedStepFraction / keyStep(false));
    repaint();
}

void ViewerFrame::attachRecentMenu(wxMenu* menu)
{
    history_ = std::make_unique<wxFileHistory>(RecentFiles::kCapacity);
    history_->UseMenu(menu);
    // The list keeps each file's kind beside the toolkit's history of paths.
    wxConfigBase* config = wxConfigBase::Get();
    std::vector<std::string> lines;
    wxString line;
    for (int i = 1; i <= static_cast<int>(RecentFiles::kCapacity); ++i) {
        if (!config->Read(wxString::Format("RecentKinds/File%d", i), &line)) break;
        lines.push_back(toPath(line));
    }
    recent_.fromLines(lines);
    refreshRecentMenu();
}

void ViewerFrame::refreshRecentMenu()
{
    if (!history_) return;
    while (history_->GetCount() > 0) history_->RemoveFileFromHistory(0);
    const std::vector<OpenRequest>& entries = recent_.entries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        history_->AddFileToHistory(wxString::FromUTF8(entry->path.c_str()));
}

void ViewerFrame::saveRecentFiles()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config || !history_) return;
    config->DeleteGroup("RecentKinds");
    const std::vector<std::string> lines = recent_.toLines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        config->Write(wxString::Format("RecentKinds/File%d", static_cast<int>(i + 1)),
                      wxString::FromUTF8(lines[i].c_str()));
    config->DeleteGroup("RecentFiles");
    config->SetPath("/RecentFiles");
    history_->Save(*config);
    config->SetPath("/");
    config->Flush();
}

void ViewerFrame::syncCheckItems()
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    Renderer& r = renderer();
    auto check = [bar](int id, bool on) {
        if (wxMenuItem* item = bar->FindItem(id)) {
            if (item->IsCheckable()) item->Check(on);
        }
    };
    check(CommandId::ToggleWireframe, r.wireframe());
    check(CommandId::ToggleGroundMode, r.groundMode());
    check(CommandId::ToggleOctreeBoxes, r.showOctreeBoxes());
    check(CommandId::ToggleFreeze, !Viewer::instance().navigator()->isFrozen());
    check(CommandId::PlayPauseScript, Viewer::instance().isScriptClockRunning() == 1);
    check(CommandId::ToggleExamine, canvas_->examineMode());
    check(CommandId::ToggleFullDetail, r.fullDetail());
}

void ViewerFrame::onFrameModel(wxCommandEvent&)
{
    frameModel();
}

void ViewerFrame::onToggleExamine(wxCommandEvent&)
{
    canvas_->setExamineMode(!canvas_->examineMode());
    syncCheckItems();
}

void ViewerFrame::onSaveScreenshot(wxCommandEvent&)
{
    std::vector<unsigned char> rgb;
    int width = 0;
    int height = 0;
    renderer().requestCapture();
    canvas_->drawNow();
    if (!renderer().takeCapture(rgb, width, height)) return;
    // GL rows run from the bottom; the image's from the top.
    wxImage image(width, height, false);
    unsigned char* pixels = image.GetData();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int row = 0; row < height; ++row)
        std::copy_n(rgb.data() + rowBytes * (height - 1 - row), rowBytes, pixels + rowBytes * row);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string name = screenshotFileName(local);
    if (image.SaveFile(wxString::FromUTF8(name.c_str()), wxBITMAP_TYPE_PNG))
        showNotice("Saved " + name);
    else
        showNotice("Could not save " + name);
}

void ViewerFrame::showNotice(const std::string& text)
{
    notice_ = wxString::FromUTF8(text.c_str());
    noticeUntil_ = platform::tick() + kNoticeMs;
    SetStatusText(notice_, 1);
    static const bool trace = std::getenv("VIEWER_TRACE_MESSAGES") != nullptr;
    if (trace) std::fprintf(stderr, "status 1: %s\n", text.c_str());
}

void ViewerFrame::onOpenRecent(wxCommandEvent& event)
{
    const std::size_t index = static_cast<std::size_t>(event.GetId() - wxID_FILE1);
    if (index >= recent_.entries().size()) return;
    const OpenRequest request = recent_.entries()[index];
    if (!fileReadable(request.path)) {
        std::fprintf(stderr, "viewer: %s: no such file or not readable\n", request.path.c_str());
        showNotice(request.path + " no longer exists");
        recent_.remove(request.path);
        refreshRecentMenu();
        saveRecentFiles();
        return;
    }
    openFiles({request}, true);
}

wxString ViewerFrame::chooseFile(const wxString& message, const wxString& wildcard)
{
    wxString path;
    // Starts in the folder of the last file opened (the working folder first).
    auto* dialog = new wxFileDialog(this, message, lastFolder_, "", wildcard + kAllFiles, wxFD_OPEN);
    ViewerCanvas::setModal(true);
    if (dialog->ShowModal() == wxID_OK) path = dialog->GetPath();
    ViewerCanvas::setModal(false);
    dialog->Destroy();
    canvas_->SetFocus();
    return path;
}

void ViewerFrame::repaint()
{
    canvas_->wake();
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
    openChosen(chooseFile("Open a model file", kObjWildcard), FileKind::OctreeModel);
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
    syncCheckItems();
    repaint();
}

void ViewerFrame::onLoadReport(wxCommandEvent&)
{
    std::error_code error;
    const std::filesystem::path log = std::filesystem::absolute("viewer_log.txt", error);
    showTextDialog(this, "Load report", loadReportText(lastLoad_, error ? "viewer_log.txt" : log.string()));
    canvas_->SetFocus();
}

void ViewerFrame::onToggleFullDetail(wxCommandEvent&)
{
    renderer().toggleFullDetail();
    syncCheckItems();
    repaint();
}

void ViewerFrame::onToggleOctreeBoxes(wxCommandEvent&)
{
    renderer().toggleOctreeBoxes();
    syncCheckItems();
    repaint();
}

void ViewerFrame::onOpenPdmsFile(wxCommandEvent&)
{
    openChosen(chooseFile("Open a pdms file", kPdmsWildcard), FileKind::PdmsScan);
}

void ViewerFrame::onToggleGroundMode(wxCommandEvent&)
{
    renderer().toggleGroundMode();
    syncCheckItems();
    repaint();
}

void ViewerFrame::onOpenScript(wxCommandEvent&)
{
    openChosen(chooseFile("Open a script file", kScriptWildcard), FileKind::Script);
}

void ViewerFrame::onOpenObjModelPlain(wxCommandEvent&)
{
    openChosen(chooseFile("Open a model file (non optimized)", kObjWildcard), FileKind::PlainModel);
}

void ViewerFrame::onClearModels(wxCommandEvent&)
{
    renderer().clearModels();
    repaint();
}

void ViewerFrame::onOpenActor(wxCommandEvent&)
{
    openChosen(chooseFile("Open an actor file", kObjWildcard), FileKind::ActorModel);
}

void ViewerFrame::onToggleFreeze(wxCommandEvent&)
{
    Viewer::instance().navigator()->toggleFreeze();
    syncCheckItems();
    repaint();
}

void ViewerFrame::onOpenVehicle(wxCommandEvent&)
{
    openChosen(chooseFile("Open a vehicle file", kObjWildcard), FileKind::VehicleModel);
}

void ViewerFrame::onOpenColladaModel(wxCommandEvent&)
{
    // Opened by its extension, as from the command line; a document (or a
    // file of no known extension) gets the texture folder of its own folder
    // (FileOpener), also when a path was typed into the dialog.
    const wxString path = chooseFile("Open a collada model file", kAnyModelWildcard);
    const FileKind kind = fileKindForPath(toPath(path));
    openChosen(path, kind == FileKind::Unknown ? FileKind::Document : kind);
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
    canvas_->setStepScale(1.0);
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
    syncCheckItems();
    repaint();
}

void ViewerFrame::onKeysAndMouse(wxCommandEvent&)
{
    canvas_->drawNow();
    ViewerCanvas::setModal(true);
    showKeysAndMouse(this, *GetMenuBar());
    ViewerCanvas::setModal(false);
    canvas_->SetFocus();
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
