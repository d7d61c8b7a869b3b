// The main window's construction: the event table that routes each command
// to its handler, the status bar fields and the frame-level accelerator
// table; the repaint request and closing.
#include "ui/ViewerFrame.h"

#include <iterator>

#include <wx/accel.h>
#include <wx/filehistory.h>

#include "core/Viewer.h"
#include "platform/Platform.h"
#include "ui/GlWarmUp.h"
#include "ui/ViewerCanvas.h"

// Turns menu choices and shortcut keys into calls on one handler per command: both send the same
// CommandId, which wxWidgets looks up in this table, so an id used in a menu or an accelerator
// does nothing without a row here. The constructor creates the canvas first, because the viewer's
// drawing surface and the drop targets come from it, and then sets up the status bar, the notice
// timer and the keys. Handlers that change the picture end in repaint(), which only asks for a
// frame. Recent files share one handler, which takes the list index from the id's distance to
// wxID_FILE1.
wxBEGIN_EVENT_TABLE(ViewerFrame, wxFrame)
    EVT_CLOSE(ViewerFrame::onClose)
    EVT_MENU(CommandId::Exit, ViewerFrame::onExit)
    EVT_MENU(CommandId::OpenObjModel, ViewerFrame::onOpenObjModel)
    EVT_MENU(CommandId::ShowStatistics, ViewerFrame::onShowStatistics)
    EVT_MENU(CommandId::ToggleWireframe, ViewerFrame::onToggleWireframe)
    EVT_MENU(CommandId::ToggleOctreeBoxes, ViewerFrame::onToggleOctreeBoxes)
    EVT_MENU(CommandId::ToggleFullDetail, ViewerFrame::onToggleFullDetail)
    EVT_MENU(CommandId::ToggleFastMoving, ViewerFrame::onToggleFastMoving)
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
    EVT_MENU(CommandId::PlayAnimation, ViewerFrame::onPlayAnimation)
    EVT_MENU(CommandId::NextAnimationClip, ViewerFrame::onNextAnimationClip)
    EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, ViewerFrame::onOpenRecent)
wxEND_EVENT_TABLE()

ViewerFrame::ViewerFrame(const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, style)
{
    waitForGlWarmUp();
    // The size is only a start value: a wxFrame stretches its single child over the client area,
    // and the status bar does not count as that child.
    canvas_ = new ViewerCanvas(this, wxID_ANY, wxPoint(0, 0), wxSize(200, 200), wxSUNKEN_BORDER,
                               "TestGLCanvas");
    canvas_->resetView();
    // The canvas keeps ownership of the surface, so this pointer is good only while the canvas
    // lives.
    Viewer::instance().setDeviceContext(canvas_->surface());
    // Field 0: the frame statistics line; field 1: what is loaded; field 2:
    // the mouse mode and the key that switches it.
    CreateStatusBar(3);
    // A negative width takes what the fixed fields leave: in a bar 1000 pixels wide, field 0 gets
    // about 1000 - 280 - 150 = 570.
    const int widths[3] = {-1, 280, 150};
    SetStatusWidths(3, widths);
    acceptFileDrops();
    // SetOwner without an id gives the timer a fresh one, so it must run before GetId() is read
    // for the Bind below.
    noticeTimer_.SetOwner(this);
    Bind(wxEVT_TIMER, &ViewerFrame::onNoticeTimer, this, noticeTimer_.GetId());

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
        {wxACCEL_NORMAL, WXK_SPACE, CommandId::PlayAnimation},
        {wxACCEL_NORMAL, 'N', CommandId::NextAnimationClip},
    };
    // The table copies the entries, so the local array may go out of scope. Modifiers keep equal
    // letters apart: Ctrl-O opens a model, plain O toggles the octree boxes.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(entries)), entries));
}

ViewerFrame::~ViewerFrame() = default;

void ViewerFrame::repaint()
{
    // Raises the activity count, so a sleeping frame loop sees a change and draws again; Refresh
    // then queues a paint without erasing the background first.
    canvas_->wake();
    canvas_->Refresh(false);
}

// The event is neither skipped nor vetoed, so wxFrame's default handling, which would destroy the
// window, does not run.
void ViewerFrame::onClose(wxCloseEvent&)
{
    platform::exitProcess(1);
}

// Does not go through Close(), so a step added to onClose would not run for the Exit command. The
// recent list needs no saving here, as it is flushed whenever it changes.
void ViewerFrame::onExit(wxCommandEvent&)
{
    platform::exitProcess(1);
}
