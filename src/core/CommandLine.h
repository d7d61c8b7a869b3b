// The viewer's command line: `viewer [--help] [--version] [FILE...]` with
// `--octree FILE.obj`. Each file is opened by its extension, compared without
// regard to case. Parsing is pure: whether a file exists is checked when it
// is opened (FileOpener).
#pragma once

#include <string>
#include <vector>

// What a file is opened as: which command or slot takes it.
enum class FileKind { Unknown, Document, PlainModel, OctreeModel, ActorModel, VehicleModel, Script, PdmsScan };

// The kind of a file named on the command line or dropped on the window:
// .dae document, .obj plain model, .scr script, .pdms PDMS scan; Unknown else.
FileKind fileKindForPath(const std::string& path);
// A short word for the kind ("document", "plain", ...), used in saved lists.
const char* fileKindName(FileKind kind);
// The kind named by fileKindName, Unknown for any other text.
FileKind fileKindFromName(const std::string& name);

struct OpenRequest {
    FileKind kind = FileKind::Unknown;
    std::string path;
};

struct CommandLine {
    bool help = false;
    bool version = false;
    std::vector<OpenRequest> files;    // in command-line order
    std::vector<std::string> errors;   // one line each, for the standard error
    // An unknown option was given: the program prints the errors and ends
    // with status 2 before any window opens.
    bool usageError = false;
};

// Parses the arguments after the program name. An unknown option, an unknown
// extension or a missing --octree argument gives one error line; the other
// arguments are still taken. An unknown option also sets `usageError`.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The --help text, ending with a newline.
std::string usageText();
// The --version line, ending with a newline.
std::string versionLine(const char* version);
