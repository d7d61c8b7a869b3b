/*
 * Owns the view's GL context and turns window events into drawing and movement. GL is set up once,
 * by setUpGl or by the first paint that finds a renderer, and again after resetView. Later paints
 * poll the joystick, and draw only when no frame step would. Mouse events go to the orbit in
 * examine mode and to the flight drag otherwise; each path also keeps the other's last position
 * current, so that switching modes causes no jump. Both act on the navigator's one viewpoint,
 * which keys and joystick move too.
 */
#include "ui/ViewerCanvas.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <algorithm>
#include <wx/dcclient.h>

#include "core/InputMapping.h"
#include "core/Viewer.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"
#include "ui/StartupTrace.h"
#include "navigation/Entity.h"
#include "visibility/Frustum.h"

namespace {

// A count rather than a flag, because modal windows can nest: after two setModal(true) and one
// setModal(false) it is 1, and paints still draw the picture themselves.
int modalDepth = 0;
// Degrees of orbit per pixel dragged.
constexpr double kOrbitDegreesPerPixel = 0.4;

// wxGTK's default attributes give no depth buffer: ask for one.
const int kGlAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0};

// The canvas's one context, current on the main thread from the first paint.
platform::GlContextSerial canvasContext = 0;

platform::GlFunction glxFunction(const char* name)
{
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}

}  // namespace

wxBEGIN_EVENT_TABLE(ViewerCanvas, wxGLCanvas)
    EVT_SIZE(ViewerCanvas::onSize)
    EVT_PAINT(ViewerCanvas::onPaint)
    EVT_ERASE_BACKGROUND(ViewerCanvas::onEraseBackground)
    EVT_MOUSE_EVENTS(ViewerCanvas::onMouse)
    EVT_KEY_DOWN(ViewerCanvas::onKeyDown)
wxEND_EVENT_TABLE()

ViewerCanvas::ViewerCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, long style, const wxString& name)
    : wxGLCanvas(parent, id, kGlAttributes, pos, size, style, name)
{
    // Made before the surface, which is given a plain pointer to it; the canvas keeps the
    // ownership.
    context_ = std::make_unique<wxGLContext>(this);
    canvasContext = platform::newGlContextSerial();
    platform::setGlFunctionLookup(glxFunction);
    startupMark("GL context made");
    surface_ = std::make_unique<WxGlSurface>(this, context_.get());

    // Fetched once and used by the handlers without a null test, so it must stay valid as long as
    // the canvas takes input.
    navigator_ = Viewer::instance().navigator();
    joystickCaptured_ = false;

    // The first joystick that answers; device 0 when none does.
    int device = wxJOYSTICK1;
    for (int i = 0; i < wxJoystick::GetNumberJoysticks(); ++i) {
        wxJoystick probe(wxJOYSTICK1 + i);
        if (probe.IsOk()) {
            device = wxJOYSTICK1 + i;
            break;
        }
    }
    joystick_ = std::make_unique<wxJoystick>(device);
    // Without a capture the flag stays false: paints then never poll the stick, and the destructor
    // releases nothing.
    if (joystick_->IsOk()) joystickCaptured_ = joystick_->SetCapture(this, 0);
}

ViewerCanvas::~ViewerCanvas()
{
    if (joystickCaptured_) joystick_->ReleaseCapture();
}

// Makes no GL call itself, so it needs no current context: the next setUpGl or paint repeats the
// set-up and applies the 45 degrees through setProjection.
void ViewerCanvas::resetView()
{
    needsGlInit_ = 1;
    mouse_.reset();
    fieldOfView_ = 45.0f;
}

// Needs the context current. A client area of 800 by 600 gives an aspect of 1.333; a height of 0
// counts as 1, to avoid dividing by zero. The modelview matrix is selected again at the end, so
// that later matrix calls do not change the projection.
void ViewerCanvas::setProjection()
{
    const wxSize size = GetClientSize();
    const int height = size.GetHeight() > 0 ? size.GetHeight() : 1;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView_, static_cast<double>(size.GetWidth()) / height, 0.2, 22000.0);
    glMatrixMode(GL_MODELVIEW);
}

void ViewerCanvas::onSize(wxSizeEvent& event)
{
    event.Skip();
    const wxSize size = GetClientSize();
    // A size that arrives before the canvas is on screen can be dropped here, since initGl reads
    // the client size afresh.
    if (!context_ || !IsShownOnScreen()) return;
    if (!SetCurrent(*context_)) return;
    glViewport(0, 0, size.GetWidth(), size.GetHeight());
    // The picture keeps its proportions: the projection follows the shape.
    if (!needsGlInit_) setProjection();
}

void ViewerCanvas::initGl()
{
    Renderer* renderer = Viewer::instance().renderer();
    if (!renderer) return;  // start() has not created it yet
    // Cleared first: a message box of the set-up (a missing sky image)
    // runs a nested loop that paints again.
    needsGlInit_ = 0;
    // The GL calls from here on need the context current; both callers have made it so with
    // SetCurrent.
    platform::setCurrentGlContext(canvasContext);
    renderer->setupGlState();
    startupMark("GL state set up");
    const wxSize size = GetClientSize();
    glViewport(0, 0, size.GetWidth(), size.GetHeight());
    setProjection();
}

bool ViewerCanvas::setUpGl()
{
    // Once GL is set up the first test fails and nothing is repeated, so a further call just
    // returns the state.
    if (needsGlInit_ == 1 && context_ && IsShownOnScreen() && SetCurrent(*context_)) initGl();
    return glReady();
}

void ViewerCanvas::onPaint(wxPaintEvent&)
{
    // Comes before every early return: wxWidgets requires a paint handler to create its wxPaintDC
    // even when it draws nothing.
    wxPaintDC dc(this);
    if (!context_) return;
    if (!SetCurrent(*context_)) return;
    if (needsGlInit_ == 1) {
        initGl();
        // Still 1 when there was no renderer yet; a later paint tries again.
        if (needsGlInit_ == 1) return;
    }
    if (joystickCaptured_) pollJoystick();
    // No frame step runs while a modal window is up or the loop sleeps:
    // keep the picture.
    if (modalDepth > 0 || sleeping_) drawNow();
}

void ViewerCanvas::setModal(bool modal)
{
    modalDepth += modal ? 1 : -1;
    // A surplus setModal(false) must not leave -1, or the next modal window would bring the count
    // only to 0 and the picture would not be kept.
    if (modalDepth < 0) modalDepth = 0;
}

void ViewerCanvas::drawNow()
{
    Renderer* renderer = Viewer::instance().renderer();
    if (!renderer || !glReady() || !IsShownOnScreen() || !context_) return;
    if (!SetCurrent(*context_)) return;
    renderer->drawFrame();
}

double ViewerCanvas::aspect() const
{
    const wxSize size = GetClientSize();
    return size.GetHeight() > 0 ? static_cast<double>(size.GetWidth()) / size.GetHeight() : 1.0;
}

void ViewerCanvas::setExamineMode(bool on)
{
    examine_ = on;
}

void ViewerCanvas::syncOrbit()
{
    Viewpoint& eye = *navigator_->getViewpoint();
    // While the eye is where the orbit left it the centre stays as it is, so successive drags turn
    // about the same point.
    if (!orbit_.eyeMoved(eye)) return;
    Renderer* renderer = Viewer::instance().renderer();
    const BoundingBox box = renderer ? renderer->loadedBounds() : BoundingBox{};
    // With nothing loaded there is no model to turn about, so the orbit is synchronised from the
    // eye alone.
    if (box.empty) {
        orbit_.syncToEye(eye);
        return;
    }
    const std::array<double, 3> centre = sphereAround(box).centre;
    orbit_.syncToEye(eye, &centre);
}

// Movement is the difference from the previous event's position, which is stored at the end for
// every event, moves without a button included. A press therefore starts a drag from where the
// pointer is. If several buttons are down, the left one wins and the view orbits.
void ViewerCanvas::onExamineMouse(wxMouseEvent& event)
{
    Viewpoint& eye = *navigator_->getViewpoint();
    const int x = event.GetX();
    const int y = event.GetY();
    const int dx = x - examineLastX_;
    const int dy = y - examineLastY_;
    if (event.ButtonDown()) {
        // The eye may have moved by keys since: orbit about the model.
        syncOrbit();
    } else if (event.GetEventType() == wxEVT_MOTION && event.LeftIsDown()) {
        // Ten pixels right and ten down give 4 and -4 degrees.
        orbit_.orbit(eye, dx * kOrbitDegreesPerPixel, -dy * kOrbitDegreesPerPixel);
    } else if (event.GetEventType() == wxEVT_MOTION && (event.RightIsDown() || event.MiddleIsDown())) {
        // Both directions are divided by the height, so a pan is equally fast across and down in a
        // wide window: 60 pixels right in a view 600 high gives -0.1.
        const double height = std::max(1, GetClientSize().GetHeight());
        orbit_.pan(eye, -dx / height, dy / height);
    } else if (event.GetEventType() == wxEVT_MOUSEWHEEL && event.GetWheelDelta() > 0) {
        syncOrbit();
        // Counted in wheel notches: a rotation of 240 with a delta of 120 is 2, and turning the
        // other way gives a negative distance.
        orbit_.dolly(eye, static_cast<double>(event.GetWheelRotation()) / event.GetWheelDelta());
    }
    examineLastX_ = x;
    examineLastY_ = y;
}

void ViewerCanvas::onEraseBackground(wxEraseEvent&)
{
    // Nothing: the GL surface is not cleared between frames.
}

void ViewerCanvas::pollJoystick()
{
    JoystickReading reading;
    const wxPoint position = joystick_->GetPosition();
    reading.x = mapJoystickAxis(position.x, joystick_->GetXMin(), joystick_->GetXMax());
    reading.y = mapJoystickAxis(position.y, joystick_->GetYMin(), joystick_->GetYMax());
    // An absent Z axis or hat gets a fixed reading, which skips the axis mapping.
    reading.z = joystick_->HasZ()
                    ? mapJoystickAxis(joystick_->GetZPosition(), joystick_->GetZMin(), joystick_->GetZMax())
                    : 65000;
    reading.pov = joystick_->HasPOV() ? joystick_->GetPOVPosition() : -1;
    applyJoystick(*navigator_, reading);
}

void ViewerCanvas::onMouse(wxMouseEvent& event)
{
    if (examine_) {
        onExamineMouse(event);
        // The flight view's drag keeps its position, so that leaving the
        // mode does not make the next drag jump.
        mouse_.onEvent(*navigator_, static_cast<float>(event.GetX()), static_cast<float>(event.GetY()), false);
        // Key events go to the window with the focus, so a click brings the arrow keys back to the
        // view.
        if (event.ButtonDown()) SetFocus();
        event.Skip();
        return;
    }
    examineLastX_ = event.GetX();
    examineLastY_ = event.GetY();
    if (event.GetEventType() == wxEVT_MOUSEWHEEL && event.GetWheelDelta() > 0) {
        const double notches = static_cast<double>(event.GetWheelRotation()) / event.GetWheelDelta();
        // The step is the one without Shift, so Shift does not change the wheel's speed. The sign
        // picks the direction below, and the navigator gets a distance that is not negative.
        const double distance = notches * wheelKeySteps_ * keyStep(false) * stepScale_;
        if (distance > 0) navigator_->moveForward(static_cast<float>(distance));
        else navigator_->moveBackward(static_cast<float>(-distance));
        return;
    }
    // The position is passed on even when this is false, so that the next drag starts from the
    // latest pointer position.
    const bool dragging = event.GetEventType() == wxEVT_MOTION &&
                          (event.LeftIsDown() || event.MiddleIsDown() || event.RightIsDown());
    mouse_.onEvent(*navigator_, static_cast<float>(event.GetX()),
                   static_cast<float>(event.GetY()), dragging);
    if (event.ButtonDown()) SetFocus();
    event.Skip();
}

// The event is not skipped, so keys without a case end here too and no wxEVT_CHAR follows them.
void ViewerCanvas::onKeyDown(wxKeyEvent& event)
{
    const double step = keyStep(event.ShiftDown()) * stepScale_;
    switch (event.GetKeyCode()) {
    case WXK_PAGEUP: navigator_->moveUp(step); break;
    case WXK_PAGEDOWN: navigator_->moveDown(step); break;
    case WXK_HOME: Viewer::instance().frustum()->extract(); break;
    case WXK_LEFT: navigator_->strafeLeft(step); break;
    case WXK_UP: navigator_->moveForward(static_cast<float>(step)); break;
    case WXK_RIGHT: navigator_->strafeRight(step); break;
    case WXK_DOWN: navigator_->moveBackward(static_cast<float>(step)); break;
    default: break;
    }
}
