#include "ui/WxPlatform.h"

#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include <cstdio>

#include "ui/MessageTrace.h"
#include "ui/StartupTrace.h"
#include "ui/ViewerCanvas.h"
#include "ui/WxText.h"

void installWxMessageHandler(wxFrame* mainFrame, std::function<void()> repaint,
                             std::function<void()> closed)
{
    // End-to-end tests cannot read a dialog's text off the screen: with this
    // variable set, every box's caption and text also go to standard error.
    const bool trace = tracingMessages();
    platform::setMessageHandler([mainFrame, trace, repaint, closed](const platform::Message& message) {
        const wxString text = wxText(message.text);
        const wxString caption = wxText(message.caption);
        if (trace)
            std::fprintf(stderr, "message box [%s] %s\n", shownText(caption).c_str(), shownText(text).c_str());
        wxWindow* owner = nullptr;
        switch (message.owner) {
        case platform::MessageOwner::Focus: owner = wxWindow::FindFocus(); break;
        case platform::MessageOwner::MainWindow: owner = mainFrame; break;
        case platform::MessageOwner::None: owner = nullptr; break;
        }
        long icon = wxICON_ERROR;
        if (message.icon == platform::MessageIcon::Information) icon = wxICON_INFORMATION;
        if (message.icon == platform::MessageIcon::Warning) icon = wxICON_WARNING;
        if (repaint) repaint();
        ViewerCanvas::setModal(true);
        wxMessageBox(text, caption, wxOK | icon, owner);
        ViewerCanvas::setModal(false);
        if (closed) closed();
    });
}

bool WxGlSurface::choosePixelFormat()
{
    // The canvas was created with a double-buffered RGBA format with depth.
    return canvas_ != nullptr;
}

bool WxGlSurface::setPixelFormat()
{
    return canvas_ != nullptr;
}

bool WxGlSurface::createContext()
{
    // One context serves the canvas and the Renderer; the canvas made it.
    return context_ != nullptr && context_->IsOK();
}

bool WxGlSurface::makeCurrent()
{
    if (!canvas_->IsShownOnScreen()) return false;
    return canvas_->SetCurrent(*context_);
}

void WxGlSurface::swapBuffers()
{
    if (!canvas_->IsShownOnScreen()) return;
    canvas_->SwapBuffers();
    if (canvas_->glReady()) startupFrameSwapped();
}
