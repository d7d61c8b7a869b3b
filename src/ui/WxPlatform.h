// The application's side of the platform seam: message boxes through wx,
// and the GL canvas with its one context as the Renderer's surface.
#pragma once

#include <functional>

#include <wx/glcanvas.h>

#include "platform/Platform.h"

class wxFrame;
class ViewerCanvas;

// Routes platform::showMessage to wxMessageBox, owned as the message asks:
// the window with the keyboard focus, the main frame, or none.
// `repaint` draws the canvas before each box; while a box is up the canvas
// redraws on every paint; `closed` runs after each box (the view takes the
// keyboard focus back).
void installWxMessageHandler(wxFrame* mainFrame, std::function<void()> repaint,
                             std::function<void()> closed);

class WxGlSurface : public platform::GlSurface {
public:
    WxGlSurface(ViewerCanvas* canvas, wxGLContext* context) : canvas_(canvas), context_(context) {}

    bool choosePixelFormat() override;
    bool setPixelFormat() override;
    bool createContext() override;
    bool makeCurrent() override;
    void swapBuffers() override;

private:
    ViewerCanvas* canvas_;
    wxGLContext* context_;
};
