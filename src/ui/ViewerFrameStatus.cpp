// The status bar's texts: the frame statistics line, what is loaded with
// its hints and the animation clip playing, the mouse mode, and the timed
// notices that stand in for what is loaded for a few seconds.
#include "ui/ViewerFrame.h"

#include <cstdio>
#include <string>

#include "core/Viewer.h"
#include "platform/Platform.h"
#include "render/Renderer.h"
#include "ui/MessageTrace.h"
#include "ui/ViewerCanvas.h"
#include "ui/WxText.h"

namespace {

constexpr int kNoticeMs = 6000;
// Shown before the summary while the octree leaves far triangles out.
constexpr const char* kFarDetailHint = "far detail hidden (L)";
// Shown before the summary while what is loaded is out of view or a speck.
constexpr const char* kFrameHint = "Ctrl-F frames the model";
// Shown while nothing is loaded.
constexpr const char* kOpenHint = "Ctrl-O opens a model, or drop one here";
// Smaller than this across, in pixels, a model counts as a speck.
constexpr double kSpeckPixels = 20.0;

}  // namespace

void ViewerFrame::updateStatus()
{
    Viewer& viewer = Viewer::instance();
    const Renderer* renderer = viewer.renderer();
    if (viewer.statusSerial() != shownStatusSerial_) {
        shownStatusSerial_ = viewer.statusSerial();
        const wxString statistics = wxText(viewer.statusText());
        SetStatusText(statistics, 0);
        if (tracingMessages()) std::fprintf(stderr, "status 0: %s\n", shownText(statistics).c_str());
        // Looked at with the statistics (every 30 frames, and when the loop
        // goes idle), not every frame: it walks everything loaded.
        outOfSight_ = renderer && !renderer->loading() &&
                      !renderer->loadedModelsVisible(canvas_->aspect(), canvas_->GetClientSize().GetHeight(),
                                                     kSpeckPixels);
    }
    std::string summary = renderer ? renderer->models().summary() : std::string();
    if (summary.empty()) summary = kOpenHint;
    const std::string clip = renderer ? renderer->models().animation().statusText() : std::string();
    if (!clip.empty()) summary = clip + "  |  " + summary;
    // A document that loads starts playing: the menu item follows.
    if (renderer && renderer->models().animation().playing() != shownPlaying_) syncCheckItems();
    // Said first, where a narrow window still shows it.
    if (renderer && renderer->farDetailHidden()) summary = std::string(kFarDetailHint) + "  |  " + summary;
    if (outOfSight_) summary = std::string(kFrameHint) + "  |  " + summary;
    const std::string mode = canvas_->examineMode() ? "examine (E: fly)" : "fly (E: examine)";
    if (mode != shownMode_) {
        shownMode_ = mode;
        SetStatusText(wxText(mode), 2);
        if (tracingMessages()) std::fprintf(stderr, "status 2: %s\n", mode.c_str());
    }
    if (!notice_.empty() && static_cast<int>(platform::tick() - noticeUntil_) > 0) {
        notice_.clear();
        shownSummary_ = "\x01";  // shows the summary again
    }
    if (notice_.empty() && summary != shownSummary_) {
        shownSummary_ = summary;
        const wxString shown = wxText(summary);
        SetStatusText(shown, 1);
        if (tracingMessages()) std::fprintf(stderr, "status 1: %s\n", shownText(shown).c_str());
    }
}

void ViewerFrame::showNotice(const std::string& text)
{
    notice_ = wxText(text);
    const int shown = testNoticeMs() > 0 ? testNoticeMs() : kNoticeMs;
    noticeUntil_ = platform::tick() + static_cast<unsigned>(shown);
    // Just past the notice's end, so that the status update takes it down.
    noticeTimer_.StartOnce(shown + 1);
    SetStatusText(notice_, 1);
    if (tracingMessages()) std::fprintf(stderr, "status 1: %s\n", shownText(notice_).c_str());
}

void ViewerFrame::onNoticeTimer(wxTimerEvent&)
{
    const int left = static_cast<int>(noticeUntil_ - platform::tick());
    // The clock may stand a millisecond short of the end: wait for it.
    if (!notice_.empty() && left >= 0) noticeTimer_.StartOnce(left + 1);
    updateStatus();
}
