// The main window: menus, the command table and the GL canvas that fills it,
// with a status bar for the frame statistics. Its definitions are kept by
// concern: ViewerFrame.cpp (construction, event table, accelerators),
// ViewerFrameCommands.cpp (view and model commands), ViewerFrameFiles.cpp
// (opening, recent files, drops), ViewerFrameStatus.cpp (status bar texts)
// and ViewerFrameDialogs.cpp (load report, keys and mouse, about).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "base/LoadOutcome.h"
#include "core/CommandLine.h"
#include "core/RecentFiles.h"

class ViewerCanvas;
class wxMenu;

// The commands the main window answers.
namespace CommandId {
enum : int {
    Exit = 1,
    OpenObjModel = 3,
    ShowStatistics = 4,
    ToggleWireframe = 5,
    ToggleOctreeBoxes = 6,
    OpenPdmsFile = 7,
    ToggleGroundMode = 8,
    OpenScript = 9,
    OpenObjModelPlain = 11,
    ClearModels = 12,
    OpenActor = 13,
    ToggleFreeze = 14,
    OpenVehicle = 15,
    OpenColladaModel = 16,
    ZoomIn = 17,
    ZoomOut = 18,
    ZoomReset = 19,
    Brighten = 20,
    Darken = 21,
    PlayPauseScript = 22,
    FrameModel = 23,
    ToggleExamine = 24,
    SaveScreenshot = 25,
    ToggleFullDetail = 26,
    LoadReport = 27,
    PlayAnimation = 28,
    NextAnimationClip = 29,
    ToggleFastMoving = 31,
    KeysAndMouse = 30,
    About = 5013,
};
}  // namespace CommandId

class ViewerFrame : public wxFrame {
public:
    ViewerFrame(const wxString& title, const wxPoint& pos, const wxSize& size,
                long style = wxDEFAULT_FRAME_STYLE);
    ~ViewerFrame() override;

    ViewerCanvas* canvas() { return canvas_; }
    // Shows the latest frame statistics line when it changed, and what is
    // loaded in the second field (after the animation clip and its time
    // when the document has an animation).
    void updateStatus();
    // Shows a timed notice (a saved screenshot, a gone recent file) in the
    // second field for a few seconds; a timer takes it down, so no frame
    // needs to be drawn for it while the loop sleeps.
    void showNotice(const std::string& text);
    // Opens each file by its kind: canvas repainted first, busy cursor; a
    // file that does not load is named with the reason on the standard
    // error and in the status bar, and is not remembered. When a model
    // (document, plain, octree or actor) loaded, the view is framed on what
    // is loaded. `requireReadable` as for openFile.
    void openFiles(const std::vector<OpenRequest>& requests, bool requireReadable = true);
    // The "Open recent" submenu, filled from the saved list.
    void attachRecentMenu(wxMenu* menu);
    // The triangle limit kept with the recent files: set for this and later
    // sessions (`--max-triangles`), and read back at the start.
    void keepTriangleLimit(unsigned limit);

private:
    // A file-open dialog owned by the frame; the chosen full path (its bytes), or empty
    // when cancelled. The caller requests the repaint either way.
    std::string chooseFile(const wxString& message, const wxString& wildcard);
    void repaint();
    // Dropped files open as from the command line, on the canvas and on the
    // rest of the frame.
    void acceptFileDrops();
    // The file chosen through a dialog (empty: cancelled) opened as `kind`.
    void openChosen(const std::string& path, FileKind kind);
    bool openOne(const OpenRequest& request, bool requireReadable = true);
    void frameModel();
    void refreshRecentMenu();
    void saveRecentFiles();
    void syncCheckItems();

    void onClose(wxCloseEvent& event);
    void onExit(wxCommandEvent& event);
    void onOpenObjModel(wxCommandEvent& event);
    void onShowStatistics(wxCommandEvent& event);
    void onToggleWireframe(wxCommandEvent& event);
    void onToggleOctreeBoxes(wxCommandEvent& event);
    void onOpenPdmsFile(wxCommandEvent& event);
    void onToggleGroundMode(wxCommandEvent& event);
    void onOpenScript(wxCommandEvent& event);
    void onOpenObjModelPlain(wxCommandEvent& event);
    void onClearModels(wxCommandEvent& event);
    void onOpenActor(wxCommandEvent& event);
    void onToggleFreeze(wxCommandEvent& event);
    void onOpenVehicle(wxCommandEvent& event);
    void onOpenColladaModel(wxCommandEvent& event);
    void onZoomIn(wxCommandEvent& event);
    void onZoomOut(wxCommandEvent& event);
    void onZoomReset(wxCommandEvent& event);
    void onBrighten(wxCommandEvent& event);
    void onDarken(wxCommandEvent& event);
    void onPlayPauseScript(wxCommandEvent& event);
    void onAbout(wxCommandEvent& event);
    void onKeysAndMouse(wxCommandEvent& event);
    void onFrameModel(wxCommandEvent& event);
    void onToggleExamine(wxCommandEvent& event);
    void onToggleFullDetail(wxCommandEvent& event);
    void onPlayAnimation(wxCommandEvent& event);
    void onNextAnimationClip(wxCommandEvent& event);
    void onToggleFastMoving(wxCommandEvent& event);
    void onLoadReport(wxCommandEvent& event);
    void onSaveScreenshot(wxCommandEvent& event);
    void onOpenRecent(wxCommandEvent& event);
    void onNoticeTimer(wxTimerEvent& event);

    ViewerCanvas* canvas_ = nullptr;
    unsigned shownStatusSerial_ = 0;
    std::string shownSummary_;
    std::string shownMode_;
    bool shownPlaying_ = false;  // the Play animation item's check
    bool outOfSight_ = false;  // what is loaded is out of view or a speck
    OpenRequest lastLoad_;  // by full path; empty before the first load
    LoadOutcome lastLoadOutcome_;  // what that load did
    wxString notice_;
    wxTimer noticeTimer_;
    unsigned noticeUntil_ = 0;
    wxString lastFolder_;
    RecentFiles recent_;
    wxMenu* recentMenu_ = nullptr;  // owned by the menu bar

    wxDECLARE_EVENT_TABLE();
};
