// The view and model commands of the menus and keys: wireframe, detail,
// octree boxes, ground, zoom, brightness, framing, examine mode, flight
// model, script clock, animation, clearing, statistics and the screenshot;
// and the check marks of the menu items that show their state.
#include "ui/ViewerFrame.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/menu.h>

#include "core/DataFolder.h"
#include "core/InputMapping.h"
#include "core/Viewer.h"
#include "navigation/Framing.h"
#include "navigation/Navigator.h"
#include "platform/Platform.h"
#include "render/MovingDrawing.h"
#include "render/Renderer.h"
#include "ui/ViewerCanvas.h"

namespace {

// After framing, a wheel notch in fly mode moves this many key steps: a
// twentieth of the way in.
constexpr double kFramedWheelKeySteps = 2.0;

// Dereferences the viewer's pointer without a test, so a command may use this only once the
// Renderer exists.
Renderer& renderer()
{
    return *Viewer::instance().renderer();
}

}  // namespace

void ViewerFrame::frameModel()
{
    if (!renderer().frameLoadedModels(canvas_->aspect(), &canvas_->orbit())) return;
    // Keys then step at the model's own scale: holding one carries the eye
    // in to the model in about two seconds, whatever its size.
    canvas_->setStepScale(framedKeyStep(canvas_->orbit().distance()) / keyStep(false), kFramedWheelKeySteps);
    repaint();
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
    shownPlaying_ = r.models().animation().playing();
    check(CommandId::PlayAnimation, shownPlaying_);
    check(CommandId::ToggleFastMoving, r.movingDrawing().enabled());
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
    // The order matters: the request comes first, the draw then serves it, and takeCapture
    // collects the pixels. Without a capture the command ends with no file and no notice.
    renderer().requestCapture();
    canvas_->drawNow();
    if (!renderer().takeCapture(rgb, width, height)) return;
    // GL rows run from the bottom; the image's from the top.
    wxImage image(width, height, false);
    unsigned char* pixels = image.GetData();
    // Rows are packed at three bytes a pixel with no padding; widening before the multiplication
    // keeps the offsets out of int arithmetic.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // With a height of 3, row 0 is read from source row 2 and row 2 from source row 0.
    for (int row = 0; row < height; ++row)
        std::copy_n(rgb.data() + rowBytes * (height - 1 - row), rowBytes, pixels + rowBytes * row);
    // Added only when no PNG handler is registered yet, so later saves reuse it; wxImage owns it
    // from here on.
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

void ViewerFrame::onShowStatistics(wxCommandEvent&)
{
    // What each path holds, one line each under the total: the renderer's
    // triangle count names only the last document or octree model.
    platform::showMessage(renderer().models().statistics(), "Statistics", platform::MessageIcon::Information,
                          platform::MessageOwner::MainWindow);
}

void ViewerFrame::onToggleWireframe(wxCommandEvent&)
{
    renderer().toggleWireframe();
    syncCheckItems();
    repaint();
}

void ViewerFrame::onToggleFullDetail(wxCommandEvent&)
{
    renderer().toggleFullDetail();
    syncCheckItems();
    repaint();
}

void ViewerFrame::onToggleFastMoving(wxCommandEvent&)
{
    MovingDrawing& moving = renderer().movingDrawing();
    moving.setEnabled(!moving.enabled());
    syncCheckItems();
    repaint();
}

void ViewerFrame::onToggleOctreeBoxes(wxCommandEvent&)
{
    renderer().toggleOctreeBoxes();
    syncCheckItems();
    repaint();
}

void ViewerFrame::onToggleGroundMode(wxCommandEvent&)
{
    renderer().toggleGroundMode();
    syncCheckItems();
    repaint();
}

void ViewerFrame::onClearModels(wxCommandEvent&)
{
    renderer().clearModels();
    repaint();
}

void ViewerFrame::onToggleFreeze(wxCommandEvent&)
{
    Viewer::instance().navigator()->toggleFreeze();
    syncCheckItems();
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
    // Undoes the scale frameModel set, so keys step by keyStep(false) again.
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

void ViewerFrame::onPlayAnimation(wxCommandEvent&)
{
    AnimationPlayer& player = renderer().models().animation();
    player.setPlaying(!player.playing());
    syncCheckItems();
    repaint();
}

void ViewerFrame::onNextAnimationClip(wxCommandEvent&)
{
    renderer().models().animation().nextClip();
    repaint();
}

void ViewerFrame::onPlayPauseScript(wxCommandEvent&)
{
    Viewer::instance().toggleScriptClock();
    syncCheckItems();
    repaint();
}
