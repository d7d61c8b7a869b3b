// The OpenGL canvas that fills the main window. It sets up GL state and the
// projection once it is on screen (when the main loop starts, or else at its
// first paint), keeps viewport and projection equal to its
// client size, and turns keyboard, mouse and joystick input into moves of
// the Navigator. The frame step draws; the canvas does not.
#pragma once

#include <memory>

#include <wx/glcanvas.h>
#include <wx/joystick.h>

#include "core/InputMapping.h"
#include "navigation/Framing.h"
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

    // GL state and projection are set up.
    bool glReady() const { return needsGlInit_ == 0; }
    // Sets up GL state and projection now, once the window is on screen
    // (otherwise the first paint does); true when they are set up.
    bool setUpGl();
    // Draws one frame now, when GL is ready (before a load, before a box).
    void drawNow();
    // Width / height of the client area.
    double aspect() const;

    // Examine mode: drags orbit and pan about the orbit's centre, the wheel
    // moves toward it. Off: the drag rules of the flight view.
    void setExamineMode(bool on);
    bool examineMode() const { return examine_; }
    ExamineOrbit& orbit() { return orbit_; }
    // Arrow and page key steps times `scale`; 1 gives the flight view's own
    // steps. A wheel notch in fly mode moves `wheelKeySteps` of those steps.
    void setStepScale(double scale, double wheelKeySteps = kWheelKeySteps)
    {
        stepScale_ = scale > 0.0 ? scale : 1.0;
        wheelKeySteps_ = wheelKeySteps > 0.0 ? wheelKeySteps : kWheelKeySteps;
    }
    double stepScale() const { return stepScale_; }
    // Key steps per wheel notch of the flight view's own steps.
    static constexpr double kWheelKeySteps = 10.0;
    // While a modal box or dialog is up, paints redraw the frame.
    static void setModal(bool modal);

    // Counts what may change the view: wake() is called for every input
    // event (the application's event filter) and by repaints after commands
    // and loads. The frame loop draws again when it grows, and sleeps once
    // nothing has changed for a few frames.
    unsigned activity() const { return activity_; }
    void wake() { ++activity_; }
    // While the loop sleeps, a paint (the window uncovered) draws the frame.
    void setSleeping(bool sleeping) { sleeping_ = sleeping; }
    // A joystick is read every frame: with one, the loop never sleeps.
    bool readsJoystick() const { return joystickCaptured_; }

private:
    void onSize(wxSizeEvent& event);
    void onPaint(wxPaintEvent& event);
    void onEraseBackground(wxEraseEvent& event);
    void onMouse(wxMouseEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void pollJoystick();
    void setProjection();
    // One-time GL state and projection; the context is current.
    void initGl();

    std::unique_ptr<wxGLContext> context_;
    std::unique_ptr<WxGlSurface> surface_;
    int needsGlInit_ = 1;
    double stepScale_ = 1.0;
    double wheelKeySteps_ = kWheelKeySteps;
    float fieldOfView_ = 45.0f;

    void onExamineMouse(wxMouseEvent& event);
    // Before an examine drag or wheel turn: the orbit about the loaded
    // model's centre (ExamineOrbit::syncToEye).
    void syncOrbit();

    MouseDrag mouse_;
    bool examine_ = false;
    ExamineOrbit orbit_;
    int examineLastX_ = 0;
    int examineLastY_ = 0;
    std::unique_ptr<wxJoystick> joystick_;
    bool joystickCaptured_ = false;
    unsigned activity_ = 0;
    bool sleeping_ = false;
    Navigator* navigator_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
