// The text boxes the window opens: the last load's report, the list of keys
// and mouse actions, and the about box.
#include "ui/ViewerFrame.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <wx/menu.h>

#include "core/Viewer.h"
#include "platform/Platform.h"
#include "ui/HelpText.h"
#include "ui/LoadReport.h"
#include "ui/TextDialog.h"
#include "ui/ViewerCanvas.h"

// Opens boxes over the main window, filled from what openOne kept of the last load, from the menu
// bar or from the viewer's version texts. The report and the key list hand the focus back to the
// canvas, so that keys steer the view again.
void ViewerFrame::onLoadReport(wxCommandEvent&)
{
    std::error_code error;
    // With an error code, absolute() reports failure instead of throwing; the report then shows
    // the bare file name.
    const std::filesystem::path log = std::filesystem::absolute("viewer_log.txt", error);
    showTextDialog(this, "Load report",
                   loadReportText(lastLoad_, error ? "viewer_log.txt" : log.string(), Viewer::instance().log(),
                                  lastLoadOutcome_.reason));
    canvas_->SetFocus();
}

void ViewerFrame::onKeysAndMouse(wxCommandEvent&)
{
    // Draws a current frame before the box covers it; the modal flag then lets paints redraw it
    // until the box closes.
    canvas_->drawNow();
    ViewerCanvas::setModal(true);
    showKeysAndMouse(this, *GetMenuBar());
    ViewerCanvas::setModal(false);
    canvas_->SetFocus();
}

void ViewerFrame::onAbout(wxCommandEvent&)
{
    const Viewer& viewer = Viewer::instance();
    char text[256];
    std::snprintf(text, sizeof text,
                  "Quorvant Collada Viewer %s\nRelease %s\nQuorvant Software. All rights reserved."
                  "\nhttps://www.quorvant.example",
                  viewer.versionText(), viewer.releaseText());
    platform::showMessage(text, "About", platform::MessageIcon::Information,
                          platform::MessageOwner::MainWindow);
}
