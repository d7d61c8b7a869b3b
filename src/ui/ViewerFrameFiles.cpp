// Opening files: the file dialogs of the open commands, loading with its
// progress dialog and its notice, the "Open recent" menu and its saved
// list, and files dropped on the window.
#include "ui/ViewerFrame.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "assimp/AssimpReader.h"
#include "base/TextFile.h"
#include "core/DataFolder.h"
#include "core/FileOpener.h"
#include "core/TriangleLimit.h"
#include "core/Viewer.h"
#include "platform/Platform.h"
#include "render/Renderer.h"
#include "ui/MessageTrace.h"
#include "ui/ViewerCanvas.h"
#include "ui/WxFileName.h"
#include "ui/WxText.h"

namespace {

// Each format's filter matches its extension in any case; "All files" follows.
const char* const kAllFiles = "|All files (*)|*";
const char* const kObjWildcard = "Wavefront Files(*.obj)|*.obj;*.OBJ;*.[oO][bB][jJ]";
const char* const kScriptWildcard = "Script file (*.scr)|*.scr;*.SCR;*.[sS][cC][rR]";
const char* const kPdmsWildcard = "Pdms model file (*.*)|*.*";
// "*.3ds;*.fbx;...": the endings assimp's formats take, each in any case.
std::string assimpPatterns()
{
    std::string patterns;
    for (const std::string& extension : assimpExtensions()) {
        patterns += patterns.empty() ? "*" : ";*";
        for (char c : extension) {
            const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            patterns += upper == c ? std::string(1, c) : std::string{'[', c, upper, ']'};
        }
    }
    return patterns;
}

// File > Open model takes every kind the command line does.
std::string anyModelWildcard()
{
    std::string names;
    for (const std::string& extension : assimpExtensions()) names += (names.empty() ? "*" : ", *") + extension;
    const std::string patterns = assimpPatterns();
    return "Model files (*.dae, *.obj, *.stl, *.ply, *.off, *.gltf, *.glb, *.scr, *.pdms and assimp's formats)|"
           "*.[dD][aA][eE];*.[oO][bB][jJ];*.[sS][tT][lL];*.[pP][lL][yY];*.[oO][fF][fF];*.[gG][lL][tT][fF];"
           "*.[gG][lL][bB];*.[sS][cC][rR];*.[pP][dD][mM][sS];" +
           patterns +
           "|Collada Files(*.dae)|*.dae;*.DAE;*.[dD][aA][eE]"
           "|Wavefront Files(*.obj)|*.obj;*.OBJ;*.[oO][bB][jJ]"
           "|STL, PLY and OFF models (*.stl, *.ply, *.off)|*.[sS][tT][lL];*.[pP][lL][yY];*.[oO][fF][fF]"
           "|glTF documents (*.gltf, *.glb)|*.[gG][lL][tT][fF];*.[gG][lL][bB]"
           "|Other formats assimp reads (" + names + ")|" + patterns +
           "|Script file (*.scr)|*.scr;*.SCR;*.[sS][cC][rR]"
           "|Pdms model file (*.pdms)|*.pdms;*.PDMS;*.[pP][dD][mM][sS]";
}
constexpr platform::Tick kProgressDelayMs = 500;
constexpr platform::Tick kProgressStepMs = 100;
// Longer paths are shortened in the middle in the Open recent menu.
constexpr std::size_t kRecentLabelChars = 70;
// The triangle limit's place in the settings, beside the recent files.
const char* const kTriangleLimitKey = "Limits/MaxTriangles";

std::string toPath(const wxString& path)
{
    return std::string(path.utf8_str());
}

// The toolkit reads its settings file whole, at some 24 bytes of memory a
// byte, before a value can be looked at: lines longer than any the viewer
// writes (a recent entry with every byte escaped, and the toolkit's own
// escapes) are taken out of a large file first. The file is the viewer's
// own, and the toolkit writes it back whole at the next save anyway.
void dropOverlongSettings()
{
    constexpr off_t kCheckedSize = 1 << 20;
    constexpr std::size_t kMaxLine = 2 * RecentFiles::kMaxLineBytes + 64;
    const std::string path = toPath(wxFileConfig::GetLocalFileName(wxTheApp->GetAppName()));
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= kCheckedSize) return;
    std::string text;
    if (!readTextFile(path, text)) return;
    std::string kept;
    std::size_t dropped = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
        if (end - start <= kMaxLine) kept.append(text, start, end - start);
        else ++dropped;
        start = end;
    }
    if (dropped == 0) return;
    const std::string temporary = path + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return;
    const bool written = std::fwrite(kept.data(), 1, kept.size(), file) == kept.size();
    if (std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0) {
        std::fprintf(stderr, "viewer: %s: %zu settings line(s) longer than %zu bytes dropped\n", path.c_str(), dropped,
                     kMaxLine);
    } else {
        std::remove(temporary.c_str());
    }
}

// Files dropped on the window open by the command line's rules.
class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(ViewerFrame* frame) : frame_(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override
    {
        if (tracingMessages()) std::fprintf(stderr, "drop of %zu file(s)\n", names.size());
        // A file of no kind the viewer reads is refused by the opener,
        // which names it with the reason.
        std::vector<OpenRequest> requests;
        for (const wxString& name : names) {
            const std::string path = fileNameBytes(name);
            requests.push_back({fileKindForPath(path), path});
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

void ViewerFrame::openFiles(const std::vector<OpenRequest>& requests, bool requireReadable)
{
    bool framable = false;
    for (const OpenRequest& request : requests) {
        // A script's actor stands where the script puts it, and a vehicle
        // sits around the eye: neither moves the view.
        const bool model = request.kind == FileKind::Document || request.kind == FileKind::PlainModel ||
                           request.kind == FileKind::OctreeModel || request.kind == FileKind::ActorModel;
        const bool opened = openOne(request, requireReadable);
        if (opened && model) framable = true;
        // A model opened into the octree slot shows every triangle, however
        // far; L gives the octree's distance rule.
        Renderer* renderer = Viewer::instance().renderer();
        if (opened && request.kind == FileKind::OctreeModel && renderer) {
            renderer->setFullDetail(true);
            syncCheckItems();
        }
    }
    if (framable) frameModel();
    repaint();
}

bool ViewerFrame::openOne(const OpenRequest& request, bool requireReadable)
{
    // The dialog or the old picture must not stay on screen while it loads.
    canvas_->drawNow();
    wxBusyCursor busy;
    SetStatusText(wxText("Loading " + request.path + " ..."), 1);
    shownSummary_ = "\x01";  // the summary comes back after the load
    if (GetStatusBar()) GetStatusBar()->Update();
    // A load that runs longer than half a second shows how far it got.
    const platform::Tick start = platform::tick();
    platform::Tick lastUpdate = start;
    std::unique_ptr<wxProgressDialog> progress;
    platform::setProgressHandler([&](std::uint64_t done, std::uint64_t total) {
        if (testProgressDelayMs() > 0) wxMilliSleep(static_cast<unsigned long>(testProgressDelayMs()));
        const platform::Tick now = platform::tick();
        if (now - start < kProgressDelayMs || now - lastUpdate < kProgressStepMs || total == 0) return;
        lastUpdate = now;
        const int permille = static_cast<int>(std::min<std::uint64_t>(done, total) * 1000 / total);
        if (!progress) {
            const wxString shown = wxText(request.path);
            if (tracingMessages()) std::fprintf(stderr, "dialog [Loading] %s\n", shownText(shown).c_str());
            progress = std::make_unique<wxProgressDialog>("Loading", shown, 1000, this, wxPD_APP_MODAL | wxPD_SMOOTH);
        }
        progress->Update(std::min(permille, 999));
    });
    const OpenOutcome outcome = openFile(request, requireReadable);
    platform::setProgressHandler(nullptr);
    progress.reset();
    // The progress dialog took the focus with it: arrow and Page keys go
    // to the view again.
    canvas_->SetFocus();
    // Kept by full path: the list is reopened from any working folder.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(request.path, error).lexically_normal();
    const OpenRequest remembered{request.kind, error ? request.path : full.string()};
    if (outcome.attempted) {
        lastFolder_ = wxFileNameText(folderOfPath(remembered.path));
        lastLoad_ = remembered;
        lastLoadOutcome_ = outcome.load;
    }
    // A script load stops the script clock.
    syncCheckItems();
    if (!outcome.loaded()) {
        // Said in the window too: a viewer started from the desktop has no
        // terminal to read. A file that was refused is not remembered.
        std::fprintf(stderr, "%s\n", outcome.error.c_str());
        showNotice(withoutProgramName(outcome.error));
        return false;
    }
    if (request.kind == FileKind::Document) {
        // The document's errors report, counted where the eye is.
        const int errors = outcome.load.logEntries;
        const std::string name = fileBaseName(remembered.path);
        showNotice(errors == 0 ? name + ": no errors"
                               : name + ": " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                                     " (Ctrl-R: Load report)");
    } else if (!outcome.note.empty()) {
        showNotice(outcome.note);
    }
    rememberIfLoaded(recent_, remembered, outcome);
    refreshRecentMenu();
    saveRecentFiles();
    return true;
}

void ViewerFrame::openChosen(const std::string& path, FileKind kind)
{
    if (!path.empty()) openFiles({{kind, path}}, false);
    repaint();
}

void ViewerFrame::attachRecentMenu(wxMenu* menu)
{
    recentMenu_ = menu;
    dropOverlongSettings();  // before the toolkit reads the file
    // The list keeps each file's kind beside the toolkit's history of paths.
    wxConfigBase* config = wxConfigBase::Get();
    // A path is read back as it was written: "$NAME" in a file name is no
    // variable to expand.
    config->SetExpandEnvVars(false);
    std::vector<std::string> lines;
    wxString line;
    for (int i = 1; i <= static_cast<int>(RecentFiles::kCapacity); ++i) {
        // A number may be missing: its line was dropped from the file.
        if (!config->Read(wxString::Format("RecentKinds/File%d", i), &line)) continue;
        // Too long for any path (at least as many bytes as characters): not
        // worth converting, fromLines would drop it.
        if (line.length() > RecentFiles::kMaxLineBytes) continue;
        lines.push_back(toPath(line));
    }
    recent_.fromLines(lines);
    refreshRecentMenu();
    // A limit the viewer did not write (no number, out of range) leaves the
    // usual one.
    wxString limitText;
    unsigned limit = 0;
    if (config->Read(kTriangleLimitKey, &limitText) && parseTriangleLimit(toPath(limitText), limit))
        applyTriangleLimit(limit);
}

void ViewerFrame::keepTriangleLimit(unsigned limit)
{
    applyTriangleLimit(limit);
    wxConfigBase* config = wxConfigBase::Get();
    if (!config) return;
    config->Write(kTriangleLimitKey, wxString::Format("%u", limit));
    config->Flush();
}

void ViewerFrame::refreshRecentMenu()
{
    if (!recentMenu_) return;
    while (recentMenu_->GetMenuItemCount() > 0) recentMenu_->Destroy(recentMenu_->FindItemByPosition(0));
    // Each entry by its full path, shortened in the middle when long; "&"
    // in a path is doubled, or it would mark a mnemonic. A name that is not
    // UTF-8 shows U+FFFD for its other bytes (the entry keeps them).
    const std::vector<OpenRequest>& entries = recent_.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string path = validUtf8(entries[i].path);
        wxString label = wxText(shortenMiddle(path, kRecentLabelChars));
        label.Replace("&", "&&");
        label = wxString::Format("&%d %s", static_cast<int>(i + 1), label);
        recentMenu_->Append(wxID_FILE1 + static_cast<int>(i), label, wxText(path));
        if (tracingMessages()) std::fprintf(stderr, "recent %zu: %s\n", i + 1, shownText(label).c_str());
    }
}

void ViewerFrame::saveRecentFiles()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config) return;
    config->DeleteGroup("RecentKinds");
    const std::vector<std::string> lines = recent_.toLines();
    for (std::size_t i = 0; i < lines.size(); ++i)  // valid UTF-8 each
        config->Write(wxString::Format("RecentKinds/File%d", static_cast<int>(i + 1)), wxText(lines[i]));
    // The toolkit's own history list of older versions: the kinds' list
    // above is the one read back.
    config->DeleteGroup("RecentFiles");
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

std::string ViewerFrame::chooseFile(const wxString& message, const wxString& wildcard)
{
    std::string path;
    // Starts in the folder of the last file opened (the working folder first).
    auto* dialog = new wxFileDialog(this, message, lastFolder_, "", wildcard + kAllFiles, wxFD_OPEN);
    ViewerCanvas::setModal(true);
    if (dialog->ShowModal() == wxID_OK) path = chosenFileBytes(*dialog);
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
    const std::string path = chooseFile("Open a collada model file", anyModelWildcard());
    const FileKind kind = fileKindForPath(path);
    openChosen(path, kind == FileKind::Unknown ? FileKind::Document : kind);
}
