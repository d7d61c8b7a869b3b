/*
 * Gathers a mesh's sources, "vertices" and primitive inputs, then works out where each source's
 * elements go in the arrays of the shape. The gathering calls rely on the open source or
 * "vertices" set by the begin methods. plan then turns the inputs into uses with a base and a
 * count, adding to what is there, so it runs once after clear and the gathering. After that
 * usesOfArray tells which uses a float array feeds, and roleIndices tells a primitive where its
 * indices stand and which range they address.
 */
#include "collada/MeshSources.h"

#include <algorithm>

namespace collada {

namespace {

// Offsets beyond this are taken for it, as the primitive reader does.
constexpr int kMaxOffset = 255;

// Components per element of each role: x y z, x y z, s t, r g b.
constexpr int kWidth[kRoles] = {3, 3, 2, 3};

// Rounds up, so a started last element counts: 8 numbers at stride 3 make 3 elements. Needs a
// non-negative a and a positive b.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

}  // namespace

// --- One source ---

std::int64_t MeshSource::stride(int width) const
{
    // Falls from the given stride to the number of params to the role's own width. Zero or
    // negative strides are passed over, so elements can divide by the result.
    if (hasAccessor && accessor.stride > 0) return accessor.stride;
    if (hasAccessor && accessor.params > 0) return accessor.params;
    return width;
}

std::int64_t MeshSource::start() const
{
    // A negative offset is read as 0.
    return hasAccessor ? std::max<std::int64_t>(accessor.offset, 0) : 0;
}

std::int64_t MeshSource::elements(int width) const
{
    if (arrayOrdinal < 0) return 0;
    const std::int64_t step = stride(width);
    const std::int64_t first = start();
    // With 11 numbers, offset 2 and stride 3 there are 9 numbers left and 3 elements. An offset at
    // or past the end leaves none.
    const std::int64_t available = numbers > first ? ceilDiv(numbers - first, step) : 0;
    // An accessor count of 0 is taken as given and yields no elements; a negative one falls back
    // to the array's count over the stride.
    const std::int64_t announced =
        hasAccessor && accessor.count >= 0 ? accessor.count : std::max<std::int64_t>(arrayCount, 0) / step;
    return std::min(announced, available);
}

std::array<int, 4> MeshSource::components(int width) const
{
    // -1 marks a component that the element does not hold.
    std::array<int, 4> at{-1, -1, -1, -1};
    const std::int64_t step = stride(width);
    // The named positions are used only when there are enough for the whole width. With stride 3
    // and names at 1 and 2, a width of 2 reads positions 1 and 2.
    if (hasAccessor && static_cast<int>(accessor.named.size()) >= width) {
        for (int k = 0; k < width; ++k) at[k] = accessor.named[k] < step ? accessor.named[k] : -1;
        return at;
    }
    // A stride of 2 read at width 3 gives 0, 1 and -1.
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
    // plan only ever sets this flag and adds to the capacities, so both must start afresh for each
    // mesh.
    bySources_ = false;
    capacity_ = {};
    uses_.clear();
    byArray_.clear();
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
    // Arrays outside a source, or refused below, are numbered too, so the ordinal stays the
    // array's place among all those reported for the mesh.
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
    // Unnamed params still take up a position: named, unnamed, named records 0 and 2 and leaves
    // params at 3.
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
    // The same call serves both places; the open "vertices" decides which list receives the input.
    if (inVertices_) vertices_[currentVertices_].inputs.push_back(input);
    else primitiveInputs_.push_back(input);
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

const InputRef* MeshSources::verticesInput(const std::string& verticesId, std::string_view semantic) const
{
    auto vertices = vertices_.find(verticesId);
    if (vertices == vertices_.end()) return nullptr;
    // The first input of a semantic holds when "vertices" has several.
    for (const InputRef& in : vertices->second.inputs)
        if (in.semantic == semantic) return &in;
    return nullptr;
}

const MeshSource* MeshSources::source(const std::string& id) const
{
    // A source without a float array counts as missing, so callers may use the ordinal of what
    // they get.
    auto found = sources_.find(id);
    return found == sources_.end() || found->second.arrayOrdinal < 0 ? nullptr : &found->second;
}

// Collects the sources the inputs reach, sorts them by role and document order, and lays each
// role's sources end to end.
void MeshSources::plan()
{
    // Every (role, source) pair an input reaches, first-seen order.
    std::vector<std::pair<int, std::string>> used;
    // Drops unknown semantics, sources without an array and repeated pairs. Two primitives sharing
    // a normal source thus store it once, while one source in two roles gets a use in each.
    auto use = [&](int role, const std::string& id) {
        if (role < 0 || !source(id)) return;
        for (const auto& [r, s] : used)
            if (r == role && s == id) return;
        used.emplace_back(role, id);
    };
    for (const InputRef& in : primitiveInputs_) {
        if (in.semantic == "VERTEX") {
            auto vertices = vertices_.find(in.source);
            if (vertices != vertices_.end()) {
                for (const InputRef& held : vertices->second.inputs) use(roleOf(held.semantic), held.source);
                // A POSITION whose source has no array does not switch the mesh to reading by
                // sources.
                if (const InputRef* position = verticesInput(in.source, "POSITION"); position && source(position->source))
                    bySources_ = true;
            }
        } else if (in.semantic != "POSITION") {
            // A POSITION input directly on a primitive is passed over; positions are reached
            // through "vertices".
            use(roleOf(in.semantic), in.source);
        }
    }
    // The capacities stay 0 and the use lists empty for a mesh read by array order.
    if (!bySources_) return;

    std::stable_sort(used.begin(), used.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return source(a.second)->arrayOrdinal < source(b.second)->arrayOrdinal;
    });
    for (const auto& [role, id] : used) {
        const std::int64_t count = source(id)->elements(kWidth[role]);
        // The capacity so far is the base of the next source: normal sources of 8 and 4 elements
        // get bases 0 and 8, and the capacity ends at 12.
        uses_.push_back({static_cast<Role>(role), id, capacity_[role], count});
        capacity_[role] += count;
    }
    // Each array's uses in base order within a role: the data pass appends
    // them as it meets the arrays, in document order.
    std::vector<const SourceUse*> byOrdinal;
    // The pointers stay valid because uses_ does not grow any more.
    for (const SourceUse& u : uses_) byOrdinal.push_back(&u);
    std::stable_sort(byOrdinal.begin(), byOrdinal.end(), [this](const SourceUse* a, const SourceUse* b) {
        return source(a->source)->arrayOrdinal < source(b->source)->arrayOrdinal;
    });
    for (const SourceUse* u : byOrdinal) byArray_[source(u->source)->arrayId].push_back(*u);
}

const std::vector<SourceUse>* MeshSources::usesOfArray(const std::string& arrayId) const
{
    auto found = byArray_.find(arrayId);
    return found == byArray_.end() ? nullptr : &found->second;
}

const SourceUse* MeshSources::useOf(Role role, const std::string& source) const
{
    for (const SourceUse& u : uses_)
        if (u.role == role && u.source == source) return &u;
    return nullptr;
}

RoleIndex MeshSources::indexOf(Role role, const std::string& source, int offset) const
{
    RoleIndex index;
    const SourceUse* u = useOf(role, source);
    if (!u) return index;
    index.present = true;
    // Uses the same limits as the primitive reader's stride, so the offset stays within a corner:
    // 300 becomes 255 and -1 becomes 0.
    index.offset = std::clamp(offset, 0, kMaxOffset);
    index.base = u->base;
    index.count = u->count;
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
        if (in.semantic == "VERTEX" && !vertex) vertex = &in;
        else if (in.semantic == "NORMAL" && !normal) normal = &in;
        else if (in.semantic == "COLOR" && !color) color = &in;
        else if (in.semantic == "TEXCOORD") {
            if (!texCoord) texCoord = &in;
            if (texSet >= 0 && in.set == texSet && !texCoordOfSet) texCoordOfSet = &in;
        }
    }
    // An input of the wanted set outranks the first TEXCOORD; without a match the first stands.
    if (texCoordOfSet) texCoord = texCoordOfSet;
    if (vertex) {
        static constexpr std::pair<Role, const char*> kHeld[] = {
            {Role::Position, "POSITION"}, {Role::Normal, "NORMAL"}, {Role::TexCoord, "TEXCOORD"}, {Role::Color, "COLOR"}};
        // Everything held by "vertices" shares the VERTEX index, hence the vertex offset for all
        // four roles.
        for (const auto& [role, semantic] : kHeld) {
            if (const InputRef* held = verticesInput(vertex->source, semantic))
                at(role) = indexOf(role, held->source, vertex->offset);
        }
    }
    // These run after the "vertices" roles so that the primitive's own inputs replace them. An own
    // input whose source is not in the plan leaves the role absent.
    if (normal) at(Role::Normal) = indexOf(Role::Normal, normal->source, normal->offset);
    if (texCoord) at(Role::TexCoord) = indexOf(Role::TexCoord, texCoord->source, texCoord->offset);
    if (color) at(Role::Color) = indexOf(Role::Color, color->source, color->offset);
    return roles;
}

}  // namespace collada
