/*
 * Reads a PLY mesh, text or binary, into the scene model. readPly loads the file, readHeader turns
 * the header into a list of elements with typed properties, and walkBody goes over the body twice
 * with the same code: first to check the values and count the triangles, then, once MeshBuilder
 * has allocated for those counts, to fill the shape. Body hides the three formats by handing out
 * each scalar as a double. A LoadOutcome passes from step to step, and a step that does not load
 * stops the ones that depend on it.
 */
#include "ply/PlyReader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/LoadFailure.h"
#include "scene/MeshBuilder.h"
#include "scene/MeshFile.h"
#include "scene/SceneModel.h"

namespace {

enum class Format { Ascii, Little, Big };

enum class Type { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// Matches the whole name exactly as listed. Two names can mean one type: "short" and "int16" both
// give Int16. When nothing matches, type keeps its value.
bool typeNamed(std::string_view name, Type& type)
{
    static const struct {
        const char* name;
        Type type;
    } kTypes[] = {{"char", Type::Int8},     {"int8", Type::Int8},       {"uchar", Type::UInt8},
                  {"uint8", Type::UInt8},   {"short", Type::Int16},     {"int16", Type::Int16},
                  {"ushort", Type::UInt16}, {"uint16", Type::UInt16},   {"int", Type::Int32},
                  {"int32", Type::Int32},   {"uint", Type::UInt32},     {"uint32", Type::UInt32},
                  {"float", Type::Float32}, {"float32", Type::Float32}, {"double", Type::Float64},
                  {"float64", Type::Float64}};
    for (const auto& t : kTypes)
        if (name == t.name) {
            type = t.type;
            return true;
        }
    return false;
}

// Bytes of one value in a binary body. Counts are bounded by dividing by this size, so it must not
// be 0.
std::size_t sizeOf(Type type)
{
    switch (type) {
    case Type::Int8:
    case Type::UInt8: return 1;
    case Type::Int16:
    case Type::UInt16: return 2;
    case Type::Int32:
    case Type::UInt32:
    case Type::Float32: return 4;
    case Type::Float64: return 8;
    }
    return 1;
}

bool isFloat(Type type) { return type == Type::Float32 || type == Type::Float64; }

// What a vertex property is to the mesh.
enum class Role { None, X, Y, Z, NX, NY, NZ, Red, Green, Blue, Indices };

// For a list, type is that of the entries and countType that of the number in front of them;
// otherwise countType has no meaning.
struct Property {
    Role role = Role::None;
    Type type = Type::Float32;
    bool list = false;
    Type countType = Type::UInt8;
};

struct Element {
    std::string name;
    std::int64_t count = 0;
    std::vector<Property> properties;
    bool isVertex = false;
    bool isFace = false;
};

struct Header {
    Format format = Format::Ascii;
    std::vector<Element> elements;
    std::size_t bodyStart = 0;
    std::int64_t vertices = 0;
    // Set when the vertex element has three normal properties; with fewer, the values are read but
    // not used.
    bool normals = false;
    bool colors = false;
};

// The plain and the diffuse_ colour names give the same roles. Any other name gives None: its
// values are still read, to keep the cursor in step, but not used.
Role vertexRole(std::string_view name)
{
    static const struct {
        const char* name;
        Role role;
    } kRoles[] = {{"x", Role::X},   {"y", Role::Y},         {"z", Role::Z},          {"nx", Role::NX},
                  {"ny", Role::NY}, {"nz", Role::NZ},       {"red", Role::Red},      {"green", Role::Green},
                  {"blue", Role::Blue}, {"diffuse_red", Role::Red}, {"diffuse_green", Role::Green},
                  {"diffuse_blue", Role::Blue}};
    for (const auto& r : kRoles)
        if (name == r.name) return r.role;
    return Role::None;
}

// The header's lines, one by one, up to "end_header".
LoadOutcome readHeader(std::string_view bytes, Header& header)
{
    std::size_t pos = 0;
    int lineNumber = 0;
    // Hands out one line without its LF or CR LF; a last line with no LF still counts. pos never
    // passes bytes.size(), which the unsigned subtractions here and in Body rely on.
    auto nextLine = [&](std::string_view& line) {
        if (pos >= bytes.size()) return false;
        const std::size_t end = bytes.find('\n', pos);
        const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
        line = bytes.substr(pos, stop - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end == std::string_view::npos ? bytes.size() : end + 1;
        ++lineNumber;
        return true;
    };
    auto refuse = [&lineNumber](const std::string& what) {
        return LoadOutcome::refused("header line " + std::to_string(lineNumber) + ": " + what);
    };
    std::string_view line;
    if (!nextLine(line) || line != "ply") return LoadOutcome::refused("not a PLY file (no \"ply\" line first)");
    bool formatRead = false;
    for (;;) {
        if (!nextLine(line)) return LoadOutcome::refused("cut short: the header has no \"end_header\" line");
        MeshText words(line);
        std::string_view word;
        if (!words.token(word)) continue;
        if (word == "comment" || word == "obj_info") continue;
        if (word == "end_header") break;
        if (word == "format") {
            std::string_view kind, version;
            words.token(kind);
            words.token(version);
            if (kind == "ascii") header.format = Format::Ascii;
            else if (kind == "binary_little_endian") header.format = Format::Little;
            else if (kind == "binary_big_endian") header.format = Format::Big;
            else return refuse("unknown format \"" + std::string(line.substr(0, 60)) + "\"");
            if (version != "1.0") return refuse("unknown format version \"" + std::string(version.substr(0, 20)) + "\"");
            formatRead = true;
        } else if (word == "element") {
            Element element;
            std::string_view name;
            if (!words.token(name) || !words.readCount(element.count)) return refuse("an element needs a name and a count");
            element.name = std::string(name);
            element.isVertex = name == "vertex";
            element.isFace = name == "face";
            header.elements.push_back(std::move(element));
        } else if (word == "property") {
            if (header.elements.empty()) return refuse("a property before any element");
            Element& element = header.elements.back();
            Property property;
            std::string_view typeName, name;
            words.token(typeName);
            if (typeName == "list") {
                property.list = true;
                std::string_view countName;
                if (!words.token(countName) || !typeNamed(countName, property.countType) ||
                    isFloat(property.countType))
                    return refuse("a list needs an integer count type");
                // The entry type follows the count type: "list uchar int vertex_indices" gives
                // countType UInt8 and type Int32.
                words.token(typeName);
            }
            if (!typeNamed(typeName, property.type)) return refuse("unknown property type \"" + std::string(typeName.substr(0, 20)) + "\"");
            if (!words.token(name)) return refuse("a property needs a name");
            if (element.isVertex && !property.list) property.role = vertexRole(name);
            // Only a list under one of these two names supplies the triangles; walkBody reads past
            // any other face property.
            if (element.isFace && property.list && (name == "vertex_indices" || name == "vertex_index")) {
                if (isFloat(property.type)) return refuse("vertex indices must be integers");
                property.role = Role::Indices;
            }
            element.properties.push_back(property);
        }
        // Any other line is taken as a comment, as exporters write them
        // without the word (Blender 2.47: "Created by Blender3D ...").
    }
    // The format line may stand anywhere in the header, so its absence shows only here.
    if (!formatRead) return LoadOutcome::refused("the header has no format line");
    header.bodyStart = pos;

    // Every element's items against what is left of the file: an item takes
    // at least its fixed properties' bytes and each list's count (binary),
    // or two characters a property (text).
    const std::int64_t left = static_cast<std::int64_t>(bytes.size() - pos);
    std::int64_t used = 0;
    int found = 0;
    for (const Element& element : header.elements) {
        std::int64_t least = 0;
        for (const Property& p : element.properties)
            least += header.format == Format::Ascii ? 2 : static_cast<std::int64_t>(sizeOf(p.list ? p.countType : p.type));
        // Items without properties take no room, so the file's size could not bound their number.
        // This also keeps the division below from dividing by 0.
        if (element.count > 0 && least == 0)
            return LoadOutcome::refused("element \"" + element.name.substr(0, 40) + "\" has items but no properties");
        // Dividing, rather than multiplying the count, keeps a huge count from overflowing. With
        // three binary floats an item takes 12 bytes: 120 bytes left allow 10 items, and a count
        // of 11 is refused.
        if (element.count > 0 && element.count > (left - used) / least)
            return LoadOutcome::refused("element \"" + element.name.substr(0, 40) + "\" claims " +
                                        std::to_string(element.count) + " items, more than the file holds");
        used += element.count * least;
        if (element.isVertex) {
            if (found & 1) return LoadOutcome::refused("more than one \"vertex\" element");
            found |= 1;
            int xyz = 0, normals = 0, colors = 0;
            for (const Property& p : element.properties) {
                if (p.role == Role::X || p.role == Role::Y || p.role == Role::Z) ++xyz;
                if (p.role == Role::NX || p.role == Role::NY || p.role == Role::NZ) ++normals;
                if (p.role == Role::Red || p.role == Role::Green || p.role == Role::Blue) ++colors;
            }
            if (xyz != 3) return LoadOutcome::refused("the vertex element needs x, y and z once each");
            header.vertices = element.count;
            header.normals = normals == 3;
            header.colors = colors == 3;
        }
        if (element.isFace) {
            if (found & 2) return LoadOutcome::refused("more than one \"face\" element");
            found |= 2;
        }
    }
    if (!(found & 1)) return LoadOutcome::refused("no \"vertex\" element");
    return LoadOutcome::loaded(0);
}

// Reads the body's scalars in the header's format; false at the end of the
// data or on a text value that is no number (a binary one may be infinite
// or not a number).
class Body {
public:
    // Both cursors start at the body: text_ moves for the text format, pos_ for the binary ones,
    // and the other stays where it is.
    Body(std::string_view bytes, const Header& header)
        : bytes_(bytes), format_(header.format), pos_(header.bodyStart), text_(bytes, header.bodyStart)
    {
    }

    bool value(Type type, double& out)
    {
        if (format_ == Format::Ascii) {
            if (isFloat(type)) return text_.readFloat(out);
            std::int64_t v;
            if (!text_.readInteger(v)) return false;
            out = static_cast<double>(v);
            return true;
        }
        const std::size_t size = sizeOf(type);
        // pos_ never passes the end, so this subtraction cannot wrap.
        if (bytes_.size() - pos_ < size) return false;
        unsigned char b[8];
        std::memcpy(b, bytes_.data() + pos_, size);
        pos_ += size;
        // Turns a big-endian value into the little-endian order that the cases below expect: 00 00
        // 01 02 becomes 02 01 00 00, which reads as 258. For one byte, size / 2 is 0 and nothing
        // is swapped.
        if (format_ == Format::Big)
            for (std::size_t i = 0; i < size / 2; ++i) std::swap(b[i], b[size - 1 - i]);
        switch (type) {
        case Type::Int8: out = static_cast<std::int8_t>(b[0]); break;
        case Type::UInt8: out = b[0]; break;
        case Type::Int16: out = static_cast<std::int16_t>(b[0] | b[1] << 8); break;
        case Type::UInt16: out = static_cast<std::uint16_t>(b[0] | b[1] << 8); break;
        case Type::Int32:
        case Type::UInt32: {
            // Each byte is widened to unsigned before its shift, as b[3] << 24 in int could run
            // into the sign bit. A double holds every 32-bit integer exactly, so walkBody gets
            // counts and indices back without loss.
            const std::uint32_t u = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                    std::uint32_t(b[3]) << 24;
            out = type == Type::Int32 ? static_cast<double>(static_cast<std::int32_t>(u)) : static_cast<double>(u);
            break;
        }
        case Type::Float32: {
            float f;
            std::memcpy(&f, b, 4);
            out = f;
            break;
        }
        case Type::Float64: std::memcpy(&out, b, 8); break;
        }
        return true;
    }
    // Bytes (binary) or, at two characters a value, text left.
    std::int64_t left() const
    {
        const std::size_t at = format_ == Format::Ascii ? text_.position() : pos_;
        return static_cast<std::int64_t>(bytes_.size() - std::min(at, bytes_.size()));
    }
    bool ascii() const { return format_ == Format::Ascii; }

private:
    std::string_view bytes_;
    Format format_;
    std::size_t pos_;
    MeshText text_;
};

// Integer colours are divided by the largest unsigned value of their width: a uchar of 51 gives
// 0.2 and 255 gives 1. Floating-point colours pass through unchanged and are not clamped here.
double colorOf(Type type, double v)
{
    switch (type) {
    case Type::UInt8:
    case Type::Int8: return v / 255.0;
    case Type::UInt16:
    case Type::Int16: return v / 65535.0;
    case Type::Int32:
    case Type::UInt32: return v / 4294967295.0;
    default: return v;
    }
}

// One walk of the body; with `shape` null it checks the data and counts
// the triangles, otherwise it fills the shape.
LoadOutcome walkBody(std::string_view bytes, const Header& header, SceneShape* shape, std::int64_t& triangles)
{
    // Each call makes its own Body, so the second walk starts again at bodyStart, and the triangle
    // count starts again from 0.
    Body body(bytes, header);
    triangles = 0;
    const char* cutShort = "a value is missing or no number in element \"";
    for (const Element& element : header.elements) {
        auto refuse = [&element](const std::string& what) {
            return LoadOutcome::refused(what + element.name.substr(0, 40) + "\"");
        };
        for (std::int64_t item = 0; item < element.count; ++item) {
            // One slot per Role, indexed by the enum's value from None at 0 to Indices at 10, so a
            // new role needs a larger array. Properties without a role share slot 0, which is
            // never used.
            double values[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            Type colorType = Type::UInt8;
            for (const Property& p : element.properties) {
                if (!p.list) {
                    double v;
                    // Infinity and NaN are refused only in a property that has a role; elsewhere
                    // they are read and ignored.
                    if (!body.value(p.type, v) || (p.role != Role::None && !std::isfinite(v))) return refuse(cutShort);
                    values[static_cast<int>(p.role)] = v;
                    if (p.role == Role::Red) colorType = p.type;
                    continue;
                }
                double countValue;
                if (!body.value(p.countType, countValue) || countValue < 0) return refuse(cutShort);
                const std::int64_t count = static_cast<std::int64_t>(countValue);
                const std::int64_t least = body.ascii() ? 2 : static_cast<std::int64_t>(sizeOf(p.type));
                // Tested before any entry is read, so a false count cannot start a long loop: a
                // list of 1000 binary ints with 400 bytes left is refused, as only 100 fit.
                if (count > body.left() / least)
                    return LoadOutcome::refused("item " + std::to_string(item + 1) + " of \"" + element.name.substr(0, 40) +
                                                "\" lists " + std::to_string(count) + " values, more than the file holds");
                // A list the mesh does not use is still read entry by entry, to bring the cursor
                // to the next property. countValue is free for reuse, since count already holds
                // its value.
                if (p.role != Role::Indices) {
                    for (std::int64_t k = 0; k < count; ++k)
                        if (!body.value(p.type, countValue)) return refuse(cutShort);
                    continue;
                }
                if (count >= 3) {
                    // A polygon of n corners makes n - 2 triangles: 3 corners give 1, 6 give 4.
                    // Shorter lists add none, but their indices are still checked below.
                    triangles += count - 2;
                    if (triangles > MeshBuilder::kMaxTriangles)
                        return LoadOutcome::refused(MeshBuilder::tooManyTriangles());
                }
                std::int64_t first = 0, previous = 0;
                for (std::int64_t k = 0; k < count; ++k) {
                    double v;
                    if (!body.value(p.type, v)) return refuse(cutShort);
                    // Indices count from 0, so with 8 vertices 7 is the last one allowed. The
                    // limit comes from the header, so the check does not need the vertices to have
                    // been read.
                    if (v < 0 || v >= static_cast<double>(header.vertices))
                        return LoadOutcome::refused("face " + std::to_string(item + 1) + " names vertex " +
                                                    std::to_string(static_cast<long long>(v)) + " of " +
                                                    std::to_string(header.vertices));
                    const std::int64_t index = static_cast<std::int64_t>(v);
                    // From the third index on, each one closes a triangle with the first and the
                    // previous: the face 5 6 7 8 gives 5 6 7 and 5 7 8.
                    if (k >= 2 && shape) {
                        for (std::int64_t corner : {first, previous, index}) {
                            const int c = static_cast<int>(corner);
                            // Normals and colours are added once per vertex, in vertex order, so
                            // the vertex index serves for them too.
                            shape->addCorner(c, header.normals ? c : SceneShape::kAbsent, SceneShape::kAbsent, 0,
                                             header.colors ? c : SceneShape::kAbsent);
                        }
                    }
                    if (k == 0) first = index;
                    previous = index;
                }
            }
            // The vertex is added after the property loop, because its properties may be declared
            // in any order, with others in between.
            if (element.isVertex && shape) {
                shape->addVertex(values[int(Role::X)], values[int(Role::Y)], values[int(Role::Z)]);
                const double s = SceneShape::kDocumentNormalScale;
                if (header.normals)
                    shape->addNormal(values[int(Role::NX)] * s, values[int(Role::NY)] * s, values[int(Role::NZ)] * s);
                if (header.colors)
                    shape->addColor(colorOf(colorType, values[int(Role::Red)]), colorOf(colorType, values[int(Role::Green)]),
                                    colorOf(colorType, values[int(Role::Blue)]));
            }
        }
    }
    return LoadOutcome::loaded(triangles);
}

}  // namespace

// The order of the steps matters: the header gives the vertex count and the start of the body, the
// first walk gives the triangle count, allocate needs both counts, and the second walk writes into
// the allocated shape.
LoadOutcome readPly(const std::string& path, SceneModel& model, ErrorLog& log)
{
    MeshFile file;
    MeshBuilder mesh(model, log, path);
    if (!file.load(path)) return LoadOutcome::failed(kCannotOpenReason);
    const std::string_view bytes = file.bytes();
    Header header;
    std::int64_t triangles = 0;
    LoadOutcome outcome = readHeader(bytes, header);
    if (outcome.isLoaded()) outcome = walkBody(bytes, header, nullptr, triangles);
    if (outcome.isLoaded())
        outcome = mesh.allocate(header.vertices, header.normals ? header.vertices : 0,
                                header.colors ? header.vertices : 0, triangles);
    if (outcome.isLoaded()) outcome = walkBody(bytes, header, &mesh.shape(), triangles);
    if (outcome.isLoaded()) outcome = mesh.finish();
    // Asked after all reading, and put above any other result: if the file changed meanwhile,
    // neither a refusal nor a loaded mesh can be relied on.
    if (file.changed()) outcome = LoadOutcome::failed(kFileChangedReason);
    // A step that failed late may have left part of a mesh behind, so the model is reset.
    if (!outcome.isLoaded()) model.reset();
    return outcome;
}
