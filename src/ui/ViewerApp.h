// The application object: builds the main window and its menus, and runs
// the application's own main loop (one message, one repaint request and one
// frame step per turn) in place of the toolkit's.
#pragma once

#include <wx/app.h>

class ViewerFrame;

class ViewerApp : public wxApp {
public:
    bool OnInit() override;
    int MainLoop() override;
    ViewerFrame* frame() { return frame_; }

private:
    ViewerFrame* frame_ = nullptr;
    bool running_ = false;
};

wxDECLARE_APP(ViewerApp);
