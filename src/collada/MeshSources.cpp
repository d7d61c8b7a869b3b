/*
 * Collects the float arrays, accessors and inputs of one mesh as they are met, then works out
 * which of them feed each role and at which base. The gathering calls write into the record of the
 * open source or "vertices"; plan() turns those records into uses_, capacity_ and stored_;
 * roleIndices() then looks them up for a primitive. The order is therefore clear(), gathering,
 * plan(), lookups. plan() adds to its results instead of replacing them, so another run needs a
 * clear() first.
 */
#include "collada/MeshSources.h"

#include <algorithm>
#include <unordered_set>

namespace collada {

namespace {

// Offsets beyond this are taken for it, as the primitive reader does.
constexpr int kMaxOffset = 255;

// Components per element of each role: x y z, x y z, s t, r g b.
constexpr int kWidth[kRoles] = {3, 3, 2, 3};

// Rounds up, so a last element with numbers missing still counts: 10 numbers at stride 3 give (10
// + 2) / 3 = 4. Needs a >= 0 and b > 0.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

}  // namespace

// --- One source ---

std::int64_t MeshSource::stride(int width) const
{
    // Without a stride of its own the accessor's params decide, and without params the role's
    // width. The result is positive for a positive width, which elements() needs because it
    // divides by it.
    if (hasAccessor && accessor.stride > 0) return accessor.stride;
    if (hasAccessor && accessor.params > 0) return accessor.params;
    return width;
}

std::int64_t MeshSource::start() const
{
    return hasAccessor ? std::max<std::int64_t>(accessor.offset, 0) : 0;
}

std::int64_t MeshSource::elements(int width) const
{
    if (arrayOrdinal < 0) return 0;
    const std::int64_t step = stride(width);
    const std::int64_t first = start();
    // With 11 numbers, offset 2 and stride 3 this is ceilDiv(9, 3) = 3, so an announced count of 5
    // is cut to 3. An offset at or past the end gives 0.
    const std::int64_t available = numbers > first ? ceilDiv(numbers - first, step) : 0;
    const std::int64_t announced =
        hasAccessor && accessor.count >= 0 ? accessor.count : std::max<std::int64_t>(arrayCount, 0) / step;
    return std::min(announced, available);
}

std::array<int, 4> MeshSource::components(int width) const
{
    std::array<int, 4> at{-1, -1, -1, -1};
    const std::int64_t step = stride(width);
    // Names are used only when there are enough for the whole width: at stride 4, names at 0, 2
    // and 3 give x, y, z and skip 1. A position at or past the stride becomes -1, because it would
    // fall into the next element.
    if (hasAccessor && static_cast<int>(accessor.named.size()) >= width) {
        for (int k = 0; k < width; ++k) at[k] = accessor.named[k] < step ? accessor.named[k] : -1;
        return at;
    }
    for (int k = 0; k < width; ++k) at[k] = k < step ? k : -1;
    return at;
}

// --- Gathering ---

void MeshSources::clear()
{
    sources_.clear();
    vertices_.clear();
    primitiveInputs_.clear();
    currentSource_.clear();
    currentVertices_.clear();
    inSource_ = false;
    inVertices_ = false;
    arrays_ = 0;
    bySources_ = false;
    capacity_ = {};
    uses_.clear();
    for (auto& uses : useOfSource_) uses.clear();
    stored_.clear();
    storedOfArray_.clear();
    storedOfSource_.clear();
    work_ = 0;
}

void MeshSources::beginSource(const std::string& id)
{
    currentSource_ = id;
    inSource_ = true;
    sources_.emplace(id, MeshSource{});  // the first source of an id holds
}

void MeshSources::endSource()
{
    inSource_ = false;
}

void MeshSources::floatArray(const std::string& id, std::int64_t count, std::int64_t numbers)
{
    // An array outside a source, or a second one inside it, takes an ordinal too, so ordinals stay
    // in step with the arrays' order in the mesh when storedOfArray() is asked.
    const int ordinal = arrays_++;
    if (!inSource_) return;
    MeshSource& source = sources_[currentSource_];
    if (source.arrayOrdinal >= 0) return;  // a source holds one array
    source.arrayId = id;
    source.arrayCount = count;
    source.numbers = numbers;
    source.arrayOrdinal = ordinal;
}

void MeshSources::accessor(std::int64_t count, std::int64_t stride, std::int64_t offset)
{
    if (!inSource_) return;
    MeshSource& source = sources_[currentSource_];
    if (source.hasAccessor) return;
    source.hasAccessor = true;
    source.accessor.count = count;
    source.accessor.stride = stride;
    source.accessor.offset = offset;
}

void MeshSources::param(bool named)
{
    if (!inSource_) return;
    Accessor& accessor = sources_[currentSource_].accessor;
    // The position is noted before the count moves on, and unnamed params move it too: named,
    // unnamed, named gives named = {0, 2} and params = 3.
    if (named) accessor.named.push_back(accessor.params);
    ++accessor.params;
}

void MeshSources::beginVertices(const std::string& id)
{
    currentVertices_ = id;
    inVertices_ = true;
    vertices_.emplace(id, Vertices{});
}

void MeshSources::endVertices()
{
    inVertices_ = false;
}

void MeshSources::input(const InputRef& input)
{
    if (!inVertices_) {
        primitiveInputs_.push_back(input);
        return;
    }
    Vertices& vertices = vertices_[currentVertices_];
    const int role = roleOf(input.semantic);
    // Noted before the push, so it is the place this input is about to take. An index stays right
    // when the vector grows, where a pointer would not.
    if (role >= 0 && vertices.firstOfRole[role] < 0) vertices.firstOfRole[role] = static_cast<int>(vertices.inputs.size());
    vertices.inputs.push_back(input);
}

// --- The plan ---

int MeshSources::roleOf(std::string_view semantic)
{
    if (semantic == "POSITION") return static_cast<int>(Role::Position);
    if (semantic == "NORMAL") return static_cast<int>(Role::Normal);
    if (semantic == "TEXCOORD") return static_cast<int>(Role::TexCoord);
    if (semantic == "COLOR") return static_cast<int>(Role::Color);
    return -1;
}

// The pointer leads into the gathered inputs, so it holds only until that "vertices" gets another
// input or clear() runs. The role is not checked and must lie in 0 to kRoles - 1.
const InputRef* MeshSources::verticesInput(const std::string& verticesId, int role) const
{
    auto vertices = vertices_.find(verticesId);
    if (vertices == vertices_.end()) return nullptr;
    const int first = vertices->second.firstOfRole[role];
    return first < 0 ? nullptr : &vertices->second.inputs[static_cast<std::size_t>(first)];
}

const MeshSource* MeshSources::source(const std::string& id) const
{
    auto found = sources_.find(id);
    // A source that never got a float array counts as unknown, so plan() can use arrayOrdinal as
    // an index without checking it.
    return found == sources_.end() || found->second.arrayOrdinal < 0 ? nullptr : &found->second;
}

// Collects the distinct pairs, lays the sources of each role end to end, then merges the pairs by
// array to settle what is stored. The pairs hold pointers into the gathered maps and lists, so
// nothing may be gathered while this runs.
void MeshSources::plan()
{
    // Every (role, source) pair an input reaches, first-seen order. A
    // "vertices" element gives the same pairs however often it is named.
    struct Used {
        int role;
        const MeshSource* source;
        const std::string* id;
    };
    std::vector<Used> used;
    std::array<std::unordered_set<std::string>, kRoles> seen;
    auto use = [&](int role, const std::string& id) {
        ++work_;
        if (role < 0) return;
        const MeshSource* s = source(id);
        // Seen ids are kept per role: one source may serve several roles but takes a single
        // stretch in each.
        if (!s || !seen[role].insert(id).second) return;
        used.push_back({role, s, &id});
    };
    std::unordered_set<std::string> expanded;
    for (const InputRef& in : primitiveInputs_) {
        ++work_;
        if (in.semantic == "VERTEX") {
            auto vertices = vertices_.find(in.source);
            // Without this check 1000 primitives sharing one "vertices" of 3 inputs would walk
            // 3000 held inputs instead of 3.
            if (vertices == vertices_.end() || !expanded.insert(in.source).second) continue;
            for (const InputRef& held : vertices->second.inputs) use(roleOf(held.semantic), held.source);
            const InputRef* position = verticesInput(in.source, static_cast<int>(Role::Position));
            // One POSITION that resolves is enough to switch the whole mesh to reading by sources.
            if (position && source(position->source)) bySources_ = true;
        } else if (in.semantic != "POSITION") {
            use(roleOf(in.semantic), in.source);
        }
    }
    if (!bySources_) return;

    // Sorting by array within a role makes the bases follow the arrays' order in the mesh, not the
    // order in which primitives name them.
    std::stable_sort(used.begin(), used.end(), [](const Used& a, const Used& b) {
        if (a.role != b.role) return a.role < b.role;
        return a.source->arrayOrdinal < b.source->arrayOrdinal;
    });
    for (const Used& u : used) {
        ++work_;
        const std::int64_t count = u.source->elements(kWidth[u.role]);
        useOfSource_[u.role].emplace(*u.id, uses_.size());
        // The base is the role's total so far: position sources of 8 and 4 elements get bases 0
        // and 8 and leave a capacity of 12.
        uses_.push_back({static_cast<Role>(u.role), *u.id, capacity_[u.role], count});
        capacity_[u.role] += count;
    }
    // Each source read once, as far as its furthest element reaches.
    std::vector<const Used*> byArray;
    for (const Used& u : used) byArray.push_back(&u);
    std::stable_sort(byArray.begin(), byArray.end(), [](const Used* a, const Used* b) {
        return a->source->arrayOrdinal < b->source->arrayOrdinal;
    });
    storedOfArray_.assign(static_cast<std::size_t>(arrays_), -1);
    for (const Used* u : byArray) {
        ++work_;
        const MeshSource& s = *u->source;
        const int width = kWidth[u->role];
        const std::int64_t count = s.elements(width);
        // Offset 2, stride 3 and 4 elements reach 2 + 12 = 14 numbers. The min covers a last
        // element that is only partly there.
        const std::int64_t reach = count > 0 ? std::min(s.numbers, s.start() + count * s.stride(width)) : 0;
        int& index = storedOfArray_[static_cast<std::size_t>(s.arrayOrdinal)];
        if (index < 0) {
            index = static_cast<int>(stored_.size());
            stored_.push_back({*u->id, s.arrayOrdinal, 0, true});
            storedOfSource_.emplace(*u->id, index);
        }
        // Roles reading the same array widen one entry to the furthest reach. normalsOnly starts
        // true, and any other role turns it off for good.
        StoredSource& kept = stored_[static_cast<std::size_t>(index)];
        kept.numbers = std::max(kept.numbers, reach);
        kept.normalsOnly = kept.normalsOnly && u->role == static_cast<int>(Role::Normal);
    }
}

int MeshSources::storedOfArray(int ordinal) const
{
    // The table is empty unless plan() chose reading by sources, so this check answers for that
    // case as well.
    if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= storedOfArray_.size()) return -1;
    return storedOfArray_[static_cast<std::size_t>(ordinal)];
}

int MeshSources::storedOfSource(const std::string& id) const
{
    auto found = storedOfSource_.find(id);
    return found == storedOfSource_.end() ? -1 : found->second;
}

RoleIndex MeshSources::indexOf(Role role, const std::string& source, int offset) const
{
    RoleIndex index;
    const auto& uses = useOfSource_[static_cast<int>(role)];
    auto found = uses.find(source);
    if (found == uses.end()) return index;
    const SourceUse& u = uses_[found->second];
    index.present = true;
    index.offset = std::clamp(offset, 0, kMaxOffset);
    index.base = u.base;
    index.count = u.count;
    return index;
}

std::array<RoleIndex, kRoles> MeshSources::roleIndices(const std::vector<InputRef>& inputs, int texSet) const
{
    std::array<RoleIndex, kRoles> roles{};
    auto at = [&roles](Role role) -> RoleIndex& { return roles[static_cast<int>(role)]; };
    const InputRef* vertex = nullptr;
    const InputRef* normal = nullptr;
    const InputRef* texCoord = nullptr;
    const InputRef* texCoordOfSet = nullptr;
    const InputRef* color = nullptr;
    for (const InputRef& in : inputs) {
        ++work_;
        if (in.semantic == "VERTEX" && !vertex) vertex = &in;
        else if (in.semantic == "NORMAL" && !normal) normal = &in;
        else if (in.semantic == "COLOR" && !color) color = &in;
        else if (in.semantic == "TEXCOORD") {
            if (!texCoord) texCoord = &in;
            if (texSet >= 0 && in.set == texSet && !texCoordOfSet) texCoordOfSet = &in;
        }
    }
    if (texCoordOfSet) texCoord = texCoordOfSet;
    // What "vertices" holds is filled in first, at the VERTEX offset, so the primitive's own
    // inputs can overwrite it below. They do so even when the plan did not take their source, and
    // the role is then absent.
    if (vertex) {
        for (int role = 0; role < kRoles; ++role) {
            if (const InputRef* held = verticesInput(vertex->source, role))
                at(static_cast<Role>(role)) = indexOf(static_cast<Role>(role), held->source, vertex->offset);
        }
    }
    if (normal) at(Role::Normal) = indexOf(Role::Normal, normal->source, normal->offset);
    if (texCoord) at(Role::TexCoord) = indexOf(Role::TexCoord, texCoord->source, texCoord->offset);
    if (color) at(Role::Color) = indexOf(Role::Color, color->source, color->offset);
    return roles;
}

}  // namespace collada
