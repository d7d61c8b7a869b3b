/*
 * Turns raw arguments into files to open, each tagged with a kind, plus error lines for what could
 * not be taken. parseCommandLine walks the arguments once: a plain file name gets its kind from
 * its extension, while --octree fixes the kind itself and only checks the extension. A table
 * translates kinds to words and back for saved lists. Nothing here touches the disk or prints; the
 * caller acts on the returned flags, files and errors.
 */
#include "core/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace {

// The extension with its dot, in lower case, or "" if there is none. A dot counts only after the
// last slash: "v1.2/model" has no extension, while "v1.2/Model.OBJ" gives ".obj".
std::string lowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    // tolower is undefined for negative values other than EOF, which a plain char can hold for
    // non-ASCII bytes, hence the unsigned char parameter.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

struct KindName {
    FileKind kind;
    const char* name;
};

// Both lookups below read this table, so a kind and its word stay in step. Unknown has no row and
// falls through to their defaults. Saved lists hold these words, so entries saved under a renamed
// word would come back as Unknown.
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
    if (extension == ".dae") return FileKind::Document;
    // The other OBJ kinds share this extension, so they have to be asked for by other means than
    // the file name.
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
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only the first "--" is swallowed. After it, "-a.obj" is a file name rather than an
        // unknown option.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            result.help = true;
        } else if (!optionsEnded && (argument == "--version" || argument == "-v")) {
            result.version = true;
        } else if (!optionsEnded && argument == "--octree") {
            if (i + 1 >= arguments.size()) {
                result.errors.push_back("viewer: --octree needs an .obj file");
                continue;
            }
            // The next argument is consumed whatever it looks like: "--octree --help" reports
            // --help as a wrong file and leaves the help flag unset.
            const std::string& path = arguments[++i];
            if (lowerExtension(path) != ".obj")
                result.errors.push_back("viewer: " + path + ": --octree takes an .obj file");
            else
                result.files.push_back({FileKind::OctreeModel, path});
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not get here, as its length is 1; it is taken as a file name and
            // rejected for its missing extension.
            result.errors.push_back("viewer: unknown option " + argument + " (see --help)");
            result.usageError = true;
        } else {
            const FileKind kind = fileKindForPath(argument);
            if (kind == FileKind::Unknown)
                result.errors.push_back("viewer: " + argument +
                                        ": unknown file type (expected .dae, .obj, .scr or .pdms)");
            else
                result.files.push_back({kind, argument});
        }
    }
    return result;
}

std::string usageText()
{
    return "Usage: viewer [OPTION]... [FILE]...\n"
           "Opens each FILE by its extension (any case):\n"
           "  .dae   COLLADA document\n"
           "  .obj   Wavefront OBJ model (plain reader)\n"
           "  .scr   waypoint script\n"
           "  .pdms  PDMS model file (structure written to pdmsLog.txt)\n"
           "Options:\n"
           "  --octree FILE.obj  open FILE.obj through the octree reader\n"
           "  --help             show this text and exit\n"
           "  --version          show the version and exit\n"
           "After loading files named here the view is framed on them.\n";
}

std::string versionLine(const char* version)
{
    return std::string("Quorvant Collada Viewer ") + version + "\n";
}
