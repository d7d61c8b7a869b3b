// The main window: menus, the command table and the GL canvas that fills it,
// with a status bar for the frame statistics.
#pragma once

#include <wx/frame.h>

class ViewerCanvas;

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
    About = 5013,
};
}  // namespace CommandId

class ViewerFrame : public wxFrame {
public:
    ViewerFrame(const wxString& title, const wxPoint& pos, const wxSize& size,
                long style = wxDEFAULT_FRAME_STYLE);
    ~ViewerFrame() override;

    ViewerCanvas* canvas() { return canvas_; }
    // Shows the latest frame statistics line when it changed.
    void updateStatus();

private:
    // A file-open dialog owned by the frame; the chosen full path, or empty
    // when cancelled. The caller requests the repaint either way.
    wxString chooseFile(const wxString& message, const wxString& wildcard, wxString* directory = nullptr);
    void repaint();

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

    ViewerCanvas* canvas_ = nullptr;
    unsigned shownStatusSerial_ = 0;

    wxDECLARE_EVENT_TABLE();
};
