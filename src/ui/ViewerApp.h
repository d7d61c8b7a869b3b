// The application object: builds the main window and its menus, and runs
// the application's own main loop (one message, one repaint request and one
// frame step per turn) in place of the toolkit's.
#pragma once

#include <string>
#include <vector>

#include <wx/app.h>

#include "core/CommandLine.h"

class ViewerFrame;

class ViewerApp : public wxApp {
public:
    bool OnInit() override;
    int MainLoop() override;
    // Every key, menu command, button, wheel turn, drag and resize wakes the
    // frame loop (keys that are shortcuts never reach the canvas).
    int FilterEvent(wxEvent& event) override;
    ViewerFrame* frame() { return frame_; }
    // Files of the command line, opened once the first frame is drawn.
    void setStartupFiles(std::vector<OpenRequest> files) { startupFiles_ = std::move(files); }
    // What the command line could not take (a file of an unknown kind), said
    // in the status bar when the window is up as well as on standard error.
    void setStartupNotices(std::vector<std::string> notices) { startupNotices_ = std::move(notices); }
    void setDataFolder(const std::string& folder) { dataFolder_ = folder; }

private:
    ViewerFrame* frame_ = nullptr;
    bool running_ = false;
    std::vector<OpenRequest> startupFiles_;
    std::vector<std::string> startupNotices_;
    std::string dataFolder_ = "data";
};

wxDECLARE_APP(ViewerApp);
