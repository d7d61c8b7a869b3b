// Opening files: the file dialogs of the open commands, loading with its
// progress dialog and its notice, the "Open recent" menu and its saved
// list, and files dropped on the window.
#include "ui/ViewerFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "base/ErrorLog.h"
#include "base/TextFile.h"
#include "core/DataFolder.h"
#include "core/FileOpener.h"
#include "platform/Platform.h"
#include "ui/MessageTrace.h"
#include "ui/ViewerCanvas.h"

namespace {

// Each format's filter matches its extension in any case; "All files" follows.
const char* const kAllFiles = "|All files (*)|*";
const char* const kObjWildcard = "Wavefront Files(*.obj)|*.obj;*.OBJ;*.[oO][bB][jJ]";
const char* const kScriptWildcard = "Script file (*.scr)|*.scr;*.SCR;*.[sS][cC][rR]";
const char* const kPdmsWildcard = "Pdms model file (*.*)|*.*";
// File > Open model takes every kind the command line does.
const char* const kAnyModelWildcard =
    "Model files (*.dae, *.obj, *.scr, *.pdms)|*.[dD][aA][eE];*.[oO][bB][jJ];*.[sS][cC][rR];*.[pP][dD][mM][sS]"
    "|Collada Files(*.dae)|*.dae;*.DAE;*.[dD][aA][eE]"
    "|Wavefront Files(*.obj)|*.obj;*.OBJ;*.[oO][bB][jJ]"
    "|Script file (*.scr)|*.scr;*.SCR;*.[sS][cC][rR]"
    "|Pdms model file (*.pdms)|*.pdms;*.PDMS;*.[pP][dD][mM][sS]";
constexpr platform::Tick kProgressDelayMs = 500;
constexpr platform::Tick kProgressStepMs = 100;

std::string toPath(const wxString& path)
{
    return std::string(path.utf8_str());
}

// Files dropped on the window open by the command line's rules.
class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(ViewerFrame* frame) : frame_(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override
    {
        std::vector<OpenRequest> requests;
        for (const wxString& name : names) {
            const std::string path = toPath(name);
            const FileKind kind = fileKindForPath(path);
            if (kind == FileKind::Unknown) {
                std::fprintf(stderr, "viewer: %s: unknown file type (expected .dae, .obj, .scr or .pdms)\n",
                             path.c_str());
                continue;
            }
            requests.push_back({kind, path});
        }
        // Opened after the drop has finished, outside the toolkit's handler.
        frame_->CallAfter([frame = frame_, requests] { frame->openFiles(requests, true); });
        return true;
    }

private:
    ViewerFrame* frame_;
};

}  // namespace

void ViewerFrame::acceptFileDrops()
{
    // The canvas covers the client area: it takes the drops, the frame
    // those on the status bar.
    SetDropTarget(new FileDrop(this));
    canvas_->SetDropTarget(new FileDrop(this));
}

void ViewerFrame::openFiles(const std::vector<OpenRequest>& requests, bool frame)
{
    bool opened = false;
    for (const OpenRequest& request : requests) opened = openOne(request) || opened;
    if (opened && frame) frameModel();
    repaint();
}

bool ViewerFrame::openOne(const OpenRequest& request, bool requireReadable)
{
    // The dialog or the old picture must not stay on screen while it loads.
    canvas_->drawNow();
    wxBusyCursor busy;
    SetStatusText("Loading " + wxString::FromUTF8(request.path.c_str()) + " ...", 1);
    shownSummary_ = "\x01";  // the summary comes back after the load
    if (GetStatusBar()) GetStatusBar()->Update();
    // A load that runs longer than half a second shows how far it got.
    const platform::Tick start = platform::tick();
    platform::Tick lastUpdate = start;
    std::unique_ptr<wxProgressDialog> progress;
    platform::setProgressHandler([&](std::uint64_t done, std::uint64_t total) {
        const platform::Tick now = platform::tick();
        if (now - start < kProgressDelayMs || now - lastUpdate < kProgressStepMs || total == 0) return;
        lastUpdate = now;
        const int permille = static_cast<int>(std::min<std::uint64_t>(done, total) * 1000 / total);
        if (!progress) {
            if (tracingMessages()) std::fprintf(stderr, "dialog [Loading] %s\n", request.path.c_str());
            progress = std::make_unique<wxProgressDialog>(
                "Loading", wxString::FromUTF8(request.path.c_str()), 1000, this, wxPD_APP_MODAL | wxPD_SMOOTH);
        }
        progress->Update(std::min(permille, 999));
    });
    const OpenOutcome outcome = openFile(request, requireReadable);
    platform::setProgressHandler(nullptr);
    progress.reset();
    // The progress dialog took the focus with it: arrow and Page keys go
    // to the view again.
    canvas_->SetFocus();
    if (!outcome.attempted) {
        // Said in the window too: a viewer started from the desktop has no
        // terminal to read.
        std::fprintf(stderr, "%s\n", outcome.error.c_str());
        const std::string prefix = "viewer: ";
        showNotice(outcome.error.compare(0, prefix.size(), prefix) == 0 ? outcome.error.substr(prefix.size())
                                                                       : outcome.error);
        return false;
    }
    // Kept by full path: the list is reopened from any working folder.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(request.path, error).lexically_normal();
    const OpenRequest remembered{request.kind, error ? request.path : full.string()};
    lastFolder_ = wxString::FromUTF8(folderOfPath(remembered.path).c_str());
    lastLoad_ = remembered;
    if (request.kind == FileKind::Document) {
        // The document's errors report, counted where the eye is.
        const int errors = ErrorLog::instance().entryCount();
        const std::string name = std::filesystem::path(remembered.path).filename().string();
        showNotice(errors == 0 ? name + ": no errors"
                               : name + ": " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                                     " (Ctrl-R: Load report)");
    }
    recent_.add(remembered);
    refreshRecentMenu();
    saveRecentFiles();
    // A script load stops the script clock.
    syncCheckItems();
    return true;
}

void ViewerFrame::openChosen(const wxString& path, FileKind kind)
{
    if (!path.empty()) openOne({kind, toPath(path)}, false);
    repaint();
}

void ViewerFrame::attachRecentMenu(wxMenu* menu)
{
    history_ = std::make_unique<wxFileHistory>(RecentFiles::kCapacity);
    history_->UseMenu(menu);
    // The list keeps each file's kind beside the toolkit's history of paths.
    wxConfigBase* config = wxConfigBase::Get();
    std::vector<std::string> lines;
    wxString line;
    for (int i = 1; i <= static_cast<int>(RecentFiles::kCapacity); ++i) {
        if (!config->Read(wxString::Format("RecentKinds/File%d", i), &line)) break;
        lines.push_back(toPath(line));
    }
    recent_.fromLines(lines);
    refreshRecentMenu();
}

void ViewerFrame::refreshRecentMenu()
{
    if (!history_) return;
    while (history_->GetCount() > 0) history_->RemoveFileFromHistory(0);
    const std::vector<OpenRequest>& entries = recent_.entries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        history_->AddFileToHistory(wxString::FromUTF8(entry->path.c_str()));
}

void ViewerFrame::saveRecentFiles()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config || !history_) return;
    config->DeleteGroup("RecentKinds");
    const std::vector<std::string> lines = recent_.toLines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        config->Write(wxString::Format("RecentKinds/File%d", static_cast<int>(i + 1)),
                      wxString::FromUTF8(lines[i].c_str()));
    config->DeleteGroup("RecentFiles");
    config->SetPath("/RecentFiles");
    history_->Save(*config);
    config->SetPath("/");
    config->Flush();
}

void ViewerFrame::onOpenRecent(wxCommandEvent& event)
{
    const std::size_t index = static_cast<std::size_t>(event.GetId() - wxID_FILE1);
    if (index >= recent_.entries().size()) return;
    const OpenRequest request = recent_.entries()[index];
    if (!fileReadable(request.path)) {
        std::fprintf(stderr, "viewer: %s: no such file or not readable\n", request.path.c_str());
        showNotice(request.path + " no longer exists");
        recent_.remove(request.path);
        refreshRecentMenu();
        saveRecentFiles();
        return;
    }
    openFiles({request}, true);
}

wxString ViewerFrame::chooseFile(const wxString& message, const wxString& wildcard)
{
    wxString path;
    // Starts in the folder of the last file opened (the working folder first).
    auto* dialog = new wxFileDialog(this, message, lastFolder_, "", wildcard + kAllFiles, wxFD_OPEN);
    ViewerCanvas::setModal(true);
    if (dialog->ShowModal() == wxID_OK) path = dialog->GetPath();
    ViewerCanvas::setModal(false);
    dialog->Destroy();
    canvas_->SetFocus();
    return path;
}

void ViewerFrame::onOpenObjModel(wxCommandEvent&)
{
    openChosen(chooseFile("Open a model file", kObjWildcard), FileKind::OctreeModel);
}

void ViewerFrame::onOpenPdmsFile(wxCommandEvent&)
{
    openChosen(chooseFile("Open a pdms file", kPdmsWildcard), FileKind::PdmsScan);
}

void ViewerFrame::onOpenScript(wxCommandEvent&)
{
    openChosen(chooseFile("Open a script file", kScriptWildcard), FileKind::Script);
}

void ViewerFrame::onOpenObjModelPlain(wxCommandEvent&)
{
    openChosen(chooseFile("Open a model file (non optimized)", kObjWildcard), FileKind::PlainModel);
}

void ViewerFrame::onOpenActor(wxCommandEvent&)
{
    openChosen(chooseFile("Open an actor file", kObjWildcard), FileKind::ActorModel);
}

void ViewerFrame::onOpenVehicle(wxCommandEvent&)
{
    openChosen(chooseFile("Open a vehicle file", kObjWildcard), FileKind::VehicleModel);
}

void ViewerFrame::onOpenColladaModel(wxCommandEvent&)
{
    // Opened by its extension, as from the command line; a document (or a
    // file of no known extension) gets the texture folder of its own folder
    // (FileOpener), also when a path was typed into the dialog.
    const wxString path = chooseFile("Open a collada model file", kAnyModelWildcard);
    const FileKind kind = fileKindForPath(toPath(path));
    openChosen(path, kind == FileKind::Unknown ? FileKind::Document : kind);
}
