// The viewer's command line: `viewer [--help] [--version] [FILE...]` with
// `--octree FILE.obj` and `--max-triangles N`, or `viewer --render OUT.png [--size WxH] FILE` for a
// picture drawn without a window. Each file is opened by its extension, compared without
// regard to case. Parsing is pure: whether a file exists is checked when it
// is opened (FileOpener).
#pragma once

#include <string>
#include <vector>

// What a file is opened as: which command or slot takes it.
enum class FileKind { Unknown, Document, PlainModel, OctreeModel, ActorModel, VehicleModel, Script, PdmsScan };

// The kind of a file named on the command line or dropped on the window:
// .dae, .stl, .ply and .off document (and every other format assimp reads,
// see assimpReads), .obj plain model, .scr script, .pdms PDMS scan; Unknown
// else.
FileKind fileKindForPath(const std::string& path);
// A short word for the kind ("document", "plain", ...), used in saved lists.
const char* fileKindName(FileKind kind);
// The kind named by fileKindName, Unknown for any other text.
FileKind fileKindFromName(const std::string& name);

struct OpenRequest {
    FileKind kind = FileKind::Unknown;
    std::string path;
};

// `--render OUT [--size N|WxH] FILE`: FILE drawn framed into the PNG OUT by
// the offscreen program, at the window's usual size unless --size says.
struct RenderRequest {
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 600;
    static constexpr int kMaxSide = 8192;
    bool requested = false;
    std::string output;
    std::string input;  // of any extension: the offscreen program refuses other kinds
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    unsigned maxTriangles = 0;  // --max-triangles, handed on; 0 when not given
};

struct CommandLine {
    bool help = false;
    bool version = false;
    std::vector<OpenRequest> files;    // in command-line order
    std::vector<std::string> errors;   // one line each, for the standard error
    // An unknown option was given: the program prints the errors and ends
    // with status 2 before any window opens.
    bool usageError = false;
    RenderRequest render;
    // --max-triangles N: the model readers' triangle limit (core/
    // TriangleLimit.h); 0 when not given.
    unsigned maxTriangles = 0;
};

// Parses the arguments after the program name. An unknown option, an unknown
// extension or a missing --octree argument gives one error line; the other
// arguments are still taken. An unknown option also sets `usageError`.
// With --render the arguments must name OUT and exactly one FILE (no
// --octree), and --size one side N (N x N) or WxH, each side 1 to 8192;
// --size without --render is an error too. --max-triangles takes N, 1 to
// 715827882, in either form. Each such mistake gives one line and sets
// `usageError`; FILE's extension is not judged here.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The --help text, ending with a newline.
std::string usageText();
// The --version line, ending with a newline.
std::string versionLine(const char* version);

// The arguments (after the program name) that hand the request on to the
// offscreen program: the file after "--", so that no name reads as an option.
std::vector<std::string> renderArguments(const RenderRequest& request);
