// Where the data of one mesh comes from: its "source" elements (a float array
// read through an accessor), its "vertices" element and the inputs of its
// primitives, gathered in the counting pass and turned into a plan for the
// data pass. A mesh whose VERTEX input leads through "vertices" to a
// POSITION source of its own is read by its sources: positions, normals,
// texture coordinates and colours each come from the arrays their inputs
// name, read with the accessor's count, stride, offset and param positions,
// several sources of one kind one after the other; the numbers of a source
// are kept once however many roles read them. Any other mesh is read by
// the order of its float arrays (positions, normals, texture coordinates).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "collada/References.h"

namespace collada {

enum class Role { Position = 0, Normal, TexCoord, Color };
constexpr int kRoles = 4;

// How the elements of a source are read from its float array.
struct Accessor {
    std::int64_t count = -1;  // announced elements; -1 when not given
    std::int64_t stride = 0;  // numbers per element; 0 when not given
    std::int64_t offset = 0;  // number at which the first element starts
    // Position in an element of each param; named params first, in order.
    std::vector<int> named;
    int params = 0;  // params of any kind
};

struct MeshSource {
    std::string arrayId;
    std::int64_t arrayCount = 0;  // the float array's announced "count"
    std::int64_t numbers = 0;     // numbers its text holds
    int arrayOrdinal = -1;        // which float array of the mesh; -1: none
    bool hasAccessor = false;
    Accessor accessor;

    // Elements of `width` numbers the source gives: the accessor's count
    // (or the array's count over the stride), never beyond the numbers
    // present.
    std::int64_t elements(int width) const;
    std::int64_t stride(int width) const;
    // The number at which the first element starts.
    std::int64_t start() const;
    // Number positions in an element for `width` components: the named
    // params, else the first positions.
    std::array<int, 4> components(int width) const;
};

// One input of a primitive or of "vertices".
struct InputRef {
    std::string semantic;
    std::string source;  // the id, '#' removed
    int offset = 0;
    int set = -1;  // -1 when not given
};

// A source read into one role of the shape, at `base` in the role's
// elements.
struct SourceUse {
    Role role;
    std::string source;
    std::int64_t base = 0;
    std::int64_t count = 0;
};

// A source whose numbers the shape keeps, once however many roles read it:
// the first `numbers` numbers of its float array (the `arrayOrdinal`-th of
// the mesh). `normalsOnly` when normals are all that read it.
struct StoredSource {
    std::string id;
    int arrayOrdinal = -1;
    std::int64_t numbers = 0;
    bool normalsOnly = false;
};

// Where a role's index stands in a corner and which part of the role's array
// it indexes.
struct RoleIndex {
    bool present = false;
    int offset = 0;
    std::int64_t base = 0;
    std::int64_t count = 0;
};

class MeshSources {
public:
    // Forgets the previous mesh.
    void clear();

    // --- Gathered in the counting pass, in document order ---
    void beginSource(const std::string& id);
    void endSource();
    void floatArray(const std::string& id, std::int64_t count, std::int64_t numbers);
    void accessor(std::int64_t count, std::int64_t stride, std::int64_t offset);
    void param(bool named);
    void beginVertices(const std::string& id);
    void endVertices();
    // An input inside "vertices" (read while one is open) or of a primitive.
    void input(const InputRef& input);
    bool inVertices() const { return inVertices_; }
    bool inSource() const { return inSource_; }

    // Settles the plan once the mesh has been gathered: whether it is read by
    // its sources and, if so, which sources feed which role at which base.
    // Linear in the inputs, sources and "vertices" inputs gathered.
    void plan();
    bool bySources() const { return bySources_; }
    // Elements of the role's array (read by sources only).
    std::int64_t capacity(Role role) const { return capacity_[static_cast<int>(role)]; }
    // Every use, by role and in base order within a role.
    const std::vector<SourceUse>& uses() const { return uses_; }
    // The sources whose numbers are kept, in array order, and the one whose
    // array is the mesh's `ordinal`-th float array (its index in
    // storedSources(), or -1: no role reads that array).
    const std::vector<StoredSource>& storedSources() const { return stored_; }
    int storedOfArray(int ordinal) const;
    // The index in storedSources() of the source with this id, or -1.
    int storedOfSource(const std::string& id) const;
    const MeshSource* source(const std::string& id) const;

    // The role indices of a primitive with these inputs, reading texture
    // coordinates from the TEXCOORD input of set `texSet` (else the first).
    // Positions come through the VERTEX input's "vertices"; so do normals,
    // texture coordinates and colours that "vertices" holds, unless the
    // primitive has inputs of its own for them. Linear in the inputs.
    std::array<RoleIndex, kRoles> roleIndices(const std::vector<InputRef>& inputs, int texSet) const;
    // Steps the plan and the role indices took since clear(): one for every
    // input, "vertices" input and use they looked at.
    std::int64_t work() const { return work_; }

private:
    struct Vertices {
        std::vector<InputRef> inputs;
        // The first input of each role's semantic, or -1.
        std::array<int, kRoles> firstOfRole{-1, -1, -1, -1};
    };
    // The role a semantic fills, or -1.
    static int roleOf(std::string_view semantic);
    // The first input of the role in the "vertices" with this id, or null.
    const InputRef* verticesInput(const std::string& verticesId, int role) const;
    RoleIndex indexOf(Role role, const std::string& source, int offset) const;

    std::map<std::string, MeshSource> sources_;
    std::map<std::string, Vertices> vertices_;
    std::vector<InputRef> primitiveInputs_;
    std::string currentSource_;
    std::string currentVertices_;
    bool inSource_ = false;
    bool inVertices_ = false;
    int arrays_ = 0;

    bool bySources_ = false;
    std::array<std::int64_t, kRoles> capacity_{};
    std::vector<SourceUse> uses_;
    // The use of each role by source id: its index in uses_.
    std::array<std::unordered_map<std::string, std::size_t>, kRoles> useOfSource_;
    std::vector<StoredSource> stored_;
    std::vector<int> storedOfArray_;  // by array ordinal
    std::unordered_map<std::string, int> storedOfSource_;
    mutable std::int64_t work_ = 0;
};

}  // namespace collada
