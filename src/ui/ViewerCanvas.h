// The OpenGL canvas that fills the main window. It sets up GL state and the
// projection at its first paint, keeps viewport and projection equal to its
// client size, and turns keyboard, mouse and joystick input into moves of
// the Navigator. The frame step draws; the canvas does not.
#pragma once

#include <memory>

#include <wx/glcanvas.h>
#include <wx/joystick.h>

#include "core/InputMapping.h"
#include "ui/WxPlatform.h"

class Navigator;

class ViewerCanvas : public wxGLCanvas {
public:
    ViewerCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 long style, const wxString& name);
    ~ViewerCanvas() override;

    // First-paint initialisation pending, mouse position 0, field of view 45.
    void resetView();
    platform::GlSurface* surface() { return surface_.get(); }

private:
    void onSize(wxSizeEvent& event);
    void onPaint(wxPaintEvent& event);
    void onEraseBackground(wxEraseEvent& event);
    void onMouse(wxMouseEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void pollJoystick();
    void setProjection();

    std::unique_ptr<wxGLContext> context_;
    std::unique_ptr<WxGlSurface> surface_;
    int needsGlInit_ = 1;
    float fieldOfView_ = 45.0f;

    MouseDrag mouse_;
    std::unique_ptr<wxJoystick> joystick_;
    bool joystickCaptured_ = false;
    Navigator* navigator_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
