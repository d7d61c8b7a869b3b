/*
 * Turns the argument list into a CommandLine, and a RenderRequest back into arguments.
 * parseCommandLine first asks asksForPicture which of the two forms it reads, then walks the
 * arguments once, letting an option that takes a value step over it. Mistakes are collected as
 * lines in the result and the walk goes on, so one run can report several. In the window form
 * files are sorted by fileKindForPath; in the picture form one file is kept with its extension
 * unjudged. One table of kind names serves both directions of the name lookup.
 */
#include "core/CommandLine.h"

#include <algorithm>
#include <cctype>

#include "assimp/AssimpReader.h"
#include "core/TriangleLimit.h"

namespace {

std::string lowerExtension(const std::string& path)
{
    // A dot before the last slash belongs to a folder: "/a.b/model" gives "", while "/a.b/M.OBJ"
    // gives ".obj". The dot is part of the result, so callers compare with ".obj", not "obj".
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

struct KindName {
    FileKind kind;
    const char* name;
};

// A side of --size: decimal digits only, 1 to RenderRequest::kMaxSide.
bool parseSide(const std::string& text, int& side)
{
    // Five characters hold at most 99999, so the sum below cannot overflow an int. Leading zeros
    // count towards the five: "00800" is read as 800, "000800" is refused.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > RenderRequest::kMaxSide) return false;
    side = value;
    return true;
}

// "N" (N x N, as a thumbnailer's %s gives it) or "WxH"; the sides are set
// only when the whole text is good.
bool parseSize(const std::string& text, int& width, int& height)
{
    // The text is split at the first x: "800x600" gives 800 and 600. "800x" fails on its empty
    // second side, and "1x2x3" fails because "2x3" holds a character that is not a digit.
    const std::size_t x = text.find_first_of("xX");
    int w = 0;
    int h = 0;
    if (x == std::string::npos) {
        if (!parseSide(text, w)) return false;
        h = w;
    } else if (!parseSide(text.substr(0, x), w) || !parseSide(text.substr(x + 1), h)) {
        return false;
    }
    // Both sides are parsed into locals first, so a good width followed by a bad height leaves the
    // caller's values as they were.
    width = w;
    height = h;
    return true;
}

// Whether --render comes before any "--": the other arguments are then read
// as a render request's.
bool asksForPicture(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--") return false;
        if (arguments[i] == "--render") return true;
        // The value of these options is stepped over just as parseCommandLine does it, so in
        // "--size --render" the second word is a value and no request. An option that takes a
        // value must be added in both places, or the two walks disagree.
        if (arguments[i] == "--octree" || arguments[i] == "--size" || arguments[i] == "--max-triangles") ++i;
    }
    return false;
}

// Unknown has no entry: fileKindName falls back to "unknown", and fileKindFromName turns that
// word, like other unlisted text, into Unknown. The words end up in saved lists, so renaming one
// makes older entries read as Unknown.
const KindName kKindNames[] = {
    {FileKind::Document, "document"}, {FileKind::PlainModel, "plain"},
    {FileKind::OctreeModel, "octree"}, {FileKind::ActorModel, "actor"},
    {FileKind::VehicleModel, "vehicle"}, {FileKind::Script, "script"},
    {FileKind::PdmsScan, "pdms"},
};

}  // namespace

FileKind fileKindForPath(const std::string& path)
{
    const std::string extension = lowerExtension(path);
    if (extension == ".dae" || extension == ".stl" || extension == ".ply" || extension == ".off" || extension == ".gltf" ||
        extension == ".glb")
        return FileKind::Document;
    // Asked before the checks below, so an extension that assimpReads accepts becomes a Document
    // even if a later line names it. Actor and vehicle models are not told by extension and never
    // come from this function.
    if (assimpReads(path)) return FileKind::Document;
    if (extension == ".obj") return FileKind::PlainModel;
    if (extension == ".scr") return FileKind::Script;
    if (extension == ".pdms") return FileKind::PdmsScan;
    return FileKind::Unknown;
}

const char* fileKindName(FileKind kind)
{
    for (const KindName& entry : kKindNames)
        if (entry.kind == kind) return entry.name;
    return "unknown";
}

FileKind fileKindFromName(const std::string& name)
{
    for (const KindName& entry : kKindNames)
        if (name == entry.name) return entry.kind;
    return FileKind::Unknown;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine result;
    RenderRequest& render = result.render;
    // Settled before the loop because a file may stand ahead of the option: in "a.obj --render
    // out.png" the first argument must already be taken as the picture's input.
    render.requested = asksForPicture(arguments);
    auto usageError = [&result](const std::string& line) {
        result.errors.push_back("viewer: " + line);
        result.usageError = true;
    };
    bool optionsEnded = false;
    bool sizeGiven = false;
    bool outputGiven = false;
    bool inputGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            result.help = true;
        } else if (!optionsEnded && (argument == "--version" || argument == "-v")) {
            result.version = true;
        } else if (!optionsEnded && argument == "--render") {
            if (i + 1 >= arguments.size()) {
                usageError("--render needs an output file (OUT.png)");
                continue;
            }
            // A repeated --render is reported, but its value is still consumed and replaces the
            // earlier output, so it is not mistaken for the input file.
            if (outputGiven) usageError("--render is given twice");
            render.output = arguments[++i];
            outputGiven = true;
        } else if (!optionsEnded && argument == "--size") {
            // Set before the value is looked at, so the check after the loop reports --size
            // without --render even when the value is missing or bad.
            sizeGiven = true;
            if (i + 1 >= arguments.size()) {
                usageError("--size needs N or WxH");
                continue;
            }
            const std::string& size = arguments[++i];
            // A refused size leaves the width and height at their earlier values, the defaults if
            // none was accepted before.
            if (!parseSize(size, render.width, render.height))
                usageError("--size takes N or WxH, each side 1 to " + std::to_string(RenderRequest::kMaxSide) +
                           ", not " + size);
        } else if (!optionsEnded && argument == "--max-triangles") {
            if (i + 1 >= arguments.size()) {
                usageError("--max-triangles needs a number of triangles");
                continue;
            }
            const std::string& count = arguments[++i];
            unsigned limit = 0;
            if (parseTriangleLimit(count, limit)) {
                // Kept in both places: result.maxTriangles for the viewer itself, and the
                // request's copy for renderArguments to hand on.
                result.maxTriangles = limit;
                render.maxTriangles = limit;
            } else {
                usageError("--max-triangles takes a number from 1 to 715827882, not " + count);
            }
        } else if (render.requested && !optionsEnded && argument == "--octree") {
            // Its file is still the one to draw: one mistake, one line.
            usageError("--render draws one .dae or .obj file as the plain reader reads it: no --octree");
            if (i + 1 < arguments.size()) {
                const std::string& path = arguments[++i];
                // The path counts as the input only if none was named yet. Marking it given also
                // keeps the check after the loop from adding a second line about a missing FILE.
                if (!inputGiven) render.input = path;
                inputGiven = true;
            }
        } else if (!optionsEnded && argument == "--octree") {
            if (i + 1 >= arguments.size()) {
                // Unlike the mistakes that go through usageError, a missing or wrong --octree file
                // leaves the flag unset here, so it is reported without counting as a usage error.
                result.errors.push_back("viewer: --octree needs an .obj file");
                continue;
            }
            const std::string& path = arguments[++i];
            if (lowerExtension(path) != ".obj")
                result.errors.push_back("viewer: " + path + ": --octree takes an .obj file");
            else
                result.files.push_back({FileKind::OctreeModel, path});
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            // Reached only after the known options have been tried. A lone "-" is too short for
            // this branch and is taken as a file name, as is anything after "--".
            result.errors.push_back("viewer: unknown option " + argument + " (see --help)");
            result.usageError = true;
        } else if (render.requested) {
            if (inputGiven) {
                usageError("--render draws one file: " + argument + " is one too many");
                continue;
            }
            render.input = argument;
            inputGiven = true;
        } else {
            const FileKind kind = fileKindForPath(argument);
            if (kind == FileKind::Unknown)
                result.errors.push_back("viewer: " + argument +
                                        ": unknown file type (expected .dae, .obj, .stl, .ply, .off, .gltf, .glb, .scr, .pdms or a format assimp reads)");
            else
                result.files.push_back({kind, argument});
        }
    }
    // Asked only when an output was given, since a bare --render already has its own line.
    // "--render a.obj" ends here: a.obj was taken as the output, and no input is left.
    if (render.requested && outputGiven && !inputGiven) usageError("--render needs a FILE to draw");
    if (sizeGiven && !render.requested) usageError("--size goes with --render OUT");
    return result;
}

std::string usageText()
{
    // The default size and the largest side are written out here, not built from RenderRequest's
    // constants, so a change to those must be repeated in this text.
    return "Usage: viewer [OPTION]... [FILE]...\n"
           "Opens each FILE by its extension (any case):\n"
           "  .dae   COLLADA document\n"
           "  .obj   Wavefront OBJ model (plain reader)\n"
           "  .stl .ply .off  STL, PLY or OFF model (into the document's place)\n"
           "  .gltf .glb      glTF 2.0 document (into the document's place)\n"
           "  .3ds .fbx .x ...  any other format assimp reads (into the document's place)\n"
           "  .scr   waypoint script\n"
           "  .pdms  PDMS model file (structure written to pdmsLog.txt)\n"
           "Options:\n"
           "  --octree FILE.obj  open FILE.obj through the octree reader\n"
           "  --render OUT.png FILE\n"
           "                     draw FILE (.dae, .obj, .stl, .ply, .off, .gltf, .glb\n"
           "                     or a format assimp reads) framed under the sky into\n"
           "                     the PNG OUT.png without a window, print one line\n"
           "                     \"NAME: N triangles read, M drawn\" and exit\n"
           "  --size N|WxH       the picture's size for --render (default 800x600;\n"
           "                     N alone is N x N), each side 1 to 8192\n"
           "  --max-triangles N  read OBJ models of up to N triangles (default 500000)\n"
           "                     and give documents room to match; kept for later\n"
           "                     sessions with the recent files\n"
           "  --help             show this text and exit\n"
           "  --version          show the version and exit\n"
           "After loading files named here the view is framed on them.\n";
}

std::string versionLine(const char* version)
{
    // The version must not be null, because it is appended as a C string.
    return std::string("Quorvant Collada Viewer ") + version + "\n";
}

std::vector<std::string> renderArguments(const RenderRequest& request)
{
    // The size is passed even when it is the default. An input "-a.obj" gives --render out.png
    // --size 800x600 -- -a.obj, which parseCommandLine reads back as the same request.
    std::vector<std::string> arguments = {"--render", request.output, "--size",
                                          std::to_string(request.width) + "x" + std::to_string(request.height)};
    // Zero means not given and lies outside the range --max-triangles accepts, so the option is
    // left out.
    if (request.maxTriangles != 0) {
        arguments.push_back("--max-triangles");
        arguments.push_back(std::to_string(request.maxTriangles));
    }
    arguments.push_back("--");
    arguments.push_back(request.input);
    return arguments;
}
