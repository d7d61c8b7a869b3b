// The one translation unit that compiles tinygltf's implementation, with the
// callbacks it is given: files only beside the document, never a URL, and
// embedded pictures kept undecoded.
#include <fstream>  // tinygltf's writer needs it even without file functions

#define TINYGLTF_IMPLEMENTATION
#include "gltf/GltfFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Files a document may read besides itself: those under its folder.
struct FileRules {
    std::string directory;
    std::vector<std::string>* urls;
};

// What follows the folder, or the whole path when it is not under it.
std::string relativePart(const std::string& path, const std::string& directory)
{
    if (path.compare(0, directory.size(), directory) == 0) return path.substr(directory.size());
    return path;
}

bool fileExists(const std::string& path, void* user)
{
    auto* rules = static_cast<FileRules*>(user);
    // tinygltf also looks in the working folder ("./name"): only the
    // document's own folder counts.
    if (path.compare(0, rules->directory.size(), rules->directory) != 0) return false;
    const std::string uri = relativePart(path, rules->directory);
    if (gltfUriIsUrl(uri)) {
        if (std::find(rules->urls->begin(), rules->urls->end(), uri) == rules->urls->end())
            rules->urls->push_back(uri);
        return false;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string expandPath(const std::string& path, void*) { return path; }

// Reads a regular file whole; at most 4 GiB (a buffer's byteLength is
// checked against what was read).
bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void*)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (err) *err = "cannot be opened";
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > (off_t(4) << 30)) {
        close(fd);
        if (err) *err = "not a regular file of at most 4 GiB";
        return false;
    }
    out->resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < out->size()) {
        const ssize_t n = read(fd, out->data() + got, out->size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    out->resize(got);
    return true;
}

bool writeNothing(std::string* err, const std::string&, const std::vector<unsigned char>&, void*)
{
    if (err) *err = "not written";
    return false;
}

// Embedded pictures stay as their bytes: the viewer's decoders read them
// when a material uses them, within their limits. tinygltf hands a buffer
// view's bytes over without looking at the view's range: it is checked
// here against the buffer (`user`: the model being read, whose buffers and
// views are read before its images), and a picture outside it is kept
// empty (its material is drawn without it).
bool keepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void* user)
{
    image->as_is = true;
    if (size <= 0) return true;
    if (image->bufferView >= 0) {
        const tinygltf::Model& model = *static_cast<const tinygltf::Model*>(user);
        if (static_cast<std::size_t>(image->bufferView) >= model.bufferViews.size()) return true;
        const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(image->bufferView)];
        if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) return true;
        const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
        if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
            std::size_t(size) != view.byteLength)
            return true;
    }
    image->image.assign(bytes, bytes + size);
    return true;
}

// What tinygltf refuses of documents that compress their geometry, made
// acceptable before it parses them (the decoders replace it all later):
//  - Draco primitives may leave their index accessor without a buffer view:
//    it is given the primitive's bitstream view (which exists);
//  - meshopt's fallback buffers (EXT_meshopt_compression, "fallback") have
//    no data: each becomes one byte, so a view that reads one without being
//    decoded is refused as reaching past its buffer.
// The JSON text again when something changed, else empty.
std::string withCompressionStandIns(std::string_view text)
{
    const bool draco = text.find("KHR_draco_mesh_compression") != std::string_view::npos;
    const bool meshopt = text.find("EXT_meshopt_compression") != std::string_view::npos;
    if (!draco && !meshopt) return std::string();
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::string();
    bool changed = false;
    const auto buffers = doc.find("buffers");
    if (meshopt && buffers != doc.end() && buffers->is_array()) {
        for (auto& buffer : *buffers) {
            if (!buffer.is_object() || buffer.contains("uri") || !buffer.contains("extensions") ||
                !buffer["extensions"].is_object())
                continue;
            const auto& extensions = buffer["extensions"];
            const auto ext = extensions.find("EXT_meshopt_compression");
            if (ext == extensions.end() || !ext->is_object()) continue;
            buffer["byteLength"] = 1;
            buffer["uri"] = "data:application/octet-stream;base64,AA==";
            changed = true;
        }
    }
    const auto meshes = doc.find("meshes");
    const auto accessors = doc.find("accessors");
    const auto views = doc.find("bufferViews");
    if (draco && meshes != doc.end() && accessors != doc.end() && views != doc.end() && meshes->is_array() &&
        accessors->is_array() && views->is_array()) {
        for (auto& mesh : *meshes) {
            if (!mesh.is_object() || !mesh.contains("primitives") || !mesh["primitives"].is_array()) continue;
            for (auto& primitive : mesh["primitives"]) {
                if (!primitive.is_object() || !primitive.contains("extensions") || !primitive["extensions"].is_object())
                    continue;
                const auto& extensions = primitive["extensions"];
                const auto compressed = extensions.find("KHR_draco_mesh_compression");
                if (compressed == extensions.end() || !compressed->is_object()) continue;
                const auto view = compressed->find("bufferView");
                const auto indices = primitive.find("indices");
                if (view == compressed->end() || !view->is_number_unsigned() || indices == primitive.end() ||
                    !indices->is_number_unsigned())
                    continue;
                const std::uint64_t v = view->get<std::uint64_t>(), i = indices->get<std::uint64_t>();
                if (v >= views->size() || i >= accessors->size() || !(*accessors)[i].is_object() ||
                    (*accessors)[i].contains("bufferView"))
                    continue;
                (*accessors)[i]["bufferView"] = v;
                changed = true;
            }
        }
    }
    return changed ? doc.dump() : std::string();
}

std::uint32_t readLittle32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

void putLittle32(std::string& out, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// The .glb with its JSON chunk replaced by `json`, or empty when its header
// and first chunk do not hold together (tinygltf then says why).
std::string withJsonChunk(std::string_view glb, const std::string& json)
{
    if (glb.size() < 20) return std::string();
    const std::uint32_t length = readLittle32(glb.data() + 12);
    if (glb.substr(16, 4) != "JSON" || length > glb.size() - 20) return std::string();
    std::string text = json;
    while (text.size() % 4) text.push_back(' ');
    const std::string_view rest = glb.substr(20 + length);
    std::string out(glb.substr(0, 8));
    putLittle32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + rest.size()));
    putLittle32(out, static_cast<std::uint32_t>(text.size()));
    out += "JSON";
    out += text;
    out.append(rest.data(), rest.size());
    return out;
}

std::string firstLine(const std::string& text)
{
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

bool isGltfBinary(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == "glTF"; }

bool gltfUriIsUrl(const std::string& uri)
{
    const std::size_t colon = uri.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(uri[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(uri[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string gltfPercentDecoded(const std::string& uri)
{
    std::string out;
    out.reserve(uri.size());
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 &&
            hex(uri[i + 2]) >= 0) {
            out += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

bool parseGltf(std::string_view bytes, const std::string& directory, GltfFile& file, std::string& why)
{
    FileRules rules{directory, &file.urls};
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&fileExists, &expandPath, &readWholeFile, &writeNothing, &rules});
    loader.SetImageLoader(&keepImageBytes, &file.model);
    std::string err;
    bool parsed = false;
    if (bytes.size() > 0xFFFFFFFFu) {
        why = "larger than 4 GiB";
        return false;
    }
    std::string rewritten;
    if (isGltfBinary(bytes)) {
        if (bytes.size() >= 20) {
            const std::uint32_t length = readLittle32(bytes.data() + 12);
            if (length <= bytes.size() - 20) {
                const std::string json = withCompressionStandIns(bytes.substr(20, length));
                if (!json.empty()) rewritten = withJsonChunk(bytes, json);
            }
        }
    } else {
        rewritten = withCompressionStandIns(bytes);
    }
    if (!rewritten.empty()) bytes = rewritten;
    if (isGltfBinary(bytes))
        parsed = loader.LoadBinaryFromMemory(&file.model, &err, &file.warnings,
                                             reinterpret_cast<const unsigned char*>(bytes.data()),
                                             static_cast<unsigned>(bytes.size()), directory);
    else
        parsed = loader.LoadASCIIFromString(&file.model, &err, &file.warnings, bytes.data(),
                                            static_cast<unsigned>(bytes.size()), directory);
    if (!parsed) why = err.empty() ? std::string("not a glTF document") : firstLine(err);
    return parsed;
}
