#include "scene/SceneShape.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace {

void addCapacity(std::int64_t& capacity, std::int64_t n)
{
    if (n > 0) capacity += n;
}

// Components per element of each role: x y z, x y z, s t, r g b.
constexpr int kWidth[SceneShape::kRoles] = {3, 3, 2, 3};

// The unit normal of the triangle's plane at the document's normal scale;
// zero for a degenerate triangle.
std::array<double, 3> facetNormal(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                  const std::array<float, 3>& c)
{
    double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0) return {0.0, 0.0, 0.0};
    double f = SceneShape::kDocumentNormalScale / length;
    return {n[0] * f, n[1] * f, n[2] * f};
}

// What makes a drawn vertex: the corner's position, normal, texture
// coordinate and colour indices (-1 for none). A corner drawn with its
// facet normal has no normal index and names its triangle's positions
// instead, in order: the facet is theirs.
struct CornerKey {
    int position, normal, texCoord, color;
    int a, b, c;
    bool operator==(const CornerKey& o) const
    {
        return position == o.position && normal == o.normal && texCoord == o.texCoord && color == o.color &&
               a == o.a && b == o.b && c == o.c;
    }
};

std::uint64_t hashOf(const CornerKey& k)
{
    const auto word = [](int high, int low) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 | static_cast<std::uint32_t>(low);
    };
    std::uint64_t h = word(k.position, k.normal) * 0x9E3779B97F4A7C15ull;
    h ^= word(k.texCoord, k.color) * 0xC2B2AE3D27D4EB4Full;
    h ^= word(k.a, k.b) * 0x165667B19E3779F9ull;
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.c)) * 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 29) ^ (h >> 47);
}

}  // namespace

// The arrays drawArrays() draws from. Normals are handed to GL times the
// current factor, each made from its corner's normal (or facet normal, in
// double) and rounded to float exactly as draw() rounds them.
struct SceneShape::DrawArrays {
    bool usable = false;
    std::vector<float> positions;   // 3 a vertex
    std::vector<unsigned> origins;  // the corner each vertex was made from
    std::vector<float> normals;     // 3 a vertex, times normalsFactor
    double normalsFactor = 0.0;
    bool normalsMade = false;
    std::vector<float> texCoords;   // 2 a vertex, when some corner has them
    std::vector<float> colors;      // 3 a vertex, when the shape has colours
    std::vector<unsigned> indices;
    // Triangles of one run and one corner material, in document order.
    struct Stretch {
        std::size_t run;  // runs_.size() before the first run
        int material;
        std::size_t first;
        std::size_t count;
    };
    std::vector<Stretch> stretches;
    std::int64_t probes = 0;
};

SceneShape::SceneShape() = default;
SceneShape::~SceneShape() = default;

void SceneShape::addVertexCapacity(std::int64_t n) { addCapacity(vertexCapacity_, n); }
void SceneShape::addNormalCapacity(std::int64_t n) { addCapacity(normalCapacity_, n); }
void SceneShape::addTexCoordCapacity(std::int64_t n) { addCapacity(texCoordCapacity_, n); }
void SceneShape::addTriangleCapacity(std::int64_t n) { addCapacity(triangleCapacity_, n); }
void SceneShape::addColorCapacity(std::int64_t n) { addCapacity(colorCapacity_, n); }

std::int64_t SceneShape::capacityOf(Role role) const
{
    const int r = static_cast<int>(role);
    if (viewed(role)) return views_[r].count;
    const std::int64_t own[kRoles] = {vertexCapacity_, normalCapacity_, texCoordCapacity_, colorCapacity_};
    return own[r];
}

std::size_t SceneShape::storageBytes() const
{
    const auto bytes = [](std::int64_t n, std::size_t size) {
        return static_cast<std::size_t>(std::max<std::int64_t>(n, 0)) * size + alignof(std::max_align_t);
    };
    std::size_t total = bytes(vertexCapacity_, sizeof(positions_[0])) + bytes(normalCapacity_, sizeof(normals_[0])) +
                        bytes(texCoordCapacity_, sizeof(texCoords_[0])) + bytes(3 * triangleCapacity_, sizeof(Corner));
    for (const Source& source : sources_) total += bytes(source.size, sizeof(float));
    return total;
}

void SceneShape::allocate(BlockArena* arena)
{
    // Arrays still empty go to the arena; ones already holding data keep
    // their storage.
    const auto intoArena = [arena](auto& array) {
        using Array = std::decay_t<decltype(array)>;
        if (arena && array.capacity() == 0) array = Array(typename Array::allocator_type(arena));
    };
    intoArena(positions_);
    intoArena(normals_);
    intoArena(texCoords_);
    intoArena(corners_);
    for (Source& source : sources_) {
        intoArena(source.numbers);
        source.numbers.reserve(static_cast<std::size_t>(source.size));
    }
    positions_.reserve(static_cast<std::size_t>(vertexCapacity_));
    normals_.reserve(static_cast<std::size_t>(normalCapacity_));
    texCoords_.reserve(static_cast<std::size_t>(texCoordCapacity_));
    corners_.reserve(static_cast<std::size_t>(3 * triangleCapacity_));
    if (hasColors()) {
        colors_.reserve(static_cast<std::size_t>(colorCapacity_));
        cornerColors_.reserve(static_cast<std::size_t>(3 * triangleCapacity_));
    }
}

int SceneShape::addSource(std::int64_t numbers, bool normalsOnly)
{
    Source source;
    source.size = std::max<std::int64_t>(numbers, 0);
    source.normalsOnly = normalsOnly;
    sources_.push_back(std::move(source));
    return static_cast<int>(sources_.size()) - 1;
}

void SceneShape::addSourceView(Role role, const SourceView& view)
{
    if (view.source < 0 || static_cast<std::size_t>(view.source) >= sources_.size() || view.count <= 0 ||
        view.stride <= 0 || view.start < 0)
        return;
    Views& views = views_[static_cast<int>(role)];
    views.firsts.push_back(views.count);
    views.views.push_back(view);
    views.count += view.count;
    views.size = static_cast<int>(std::min<std::int64_t>(views.count, INT_MAX));
}

void SceneShape::outOfRange()
{
    throw std::out_of_range("SceneShape: no such element");
}

void SceneShape::addSourceNumber(int source, double value)
{
    ++numbersOffered_;
    if (source < 0 || static_cast<std::size_t>(source) >= sources_.size()) return;
    Source& kept = sources_[static_cast<std::size_t>(source)];
    if (static_cast<std::int64_t>(kept.numbers.size()) >= kept.size) return;
    kept.numbers.push_back(static_cast<float>(kept.normalsOnly ? value * kDocumentNormalScale : value));
}

std::array<double, 3> SceneShape::facetOf(std::size_t t) const
{
    return facetNormal(vertex(corners_[3 * t].position), vertex(corners_[3 * t + 1].position),
                       vertex(corners_[3 * t + 2].position));
}

void SceneShape::addVertex(double x, double y, double z)
{
    if (static_cast<std::int64_t>(positions_.size()) >= vertexCapacity_) return;
    positions_.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
}

void SceneShape::addNormal(double x, double y, double z)
{
    if (static_cast<std::int64_t>(normals_.size()) >= normalCapacity_) return;
    normals_.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
}

void SceneShape::addTexCoord(double u, double v)
{
    if (static_cast<std::int64_t>(texCoords_.size()) >= texCoordCapacity_) return;
    texCoords_.push_back({u, v});
}

void SceneShape::addColor(double r, double g, double b)
{
    if (static_cast<std::int64_t>(colors_.size()) >= colorCapacity_) return;
    colors_.push_back({static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)});
}

void SceneShape::addCorner(int positionIndex, int normalIndex, int texCoordIndex, int materialIndex, int colorIndex)
{
    if (static_cast<std::int64_t>(corners_.size()) >= 3 * triangleCapacity_) return;
    corners_.push_back({positionIndex, normalIndex, texCoordIndex, materialIndex});
    if (hasColors()) cornerColors_.push_back(colorIndex);
}

void SceneShape::beginRun(int slot, int material)
{
    if (slot < 0) slot = 0;
    if (!runs_.empty() && runs_.back().firstCorner == corners_.size()) runs_.pop_back();  // an empty run
    const std::size_t s = static_cast<std::size_t>(slot);
    // Slots a reader skipped have no runs: no material of their own.
    if (s >= symbolMaterials_.size()) symbolMaterials_.resize(s + 1, kNoSlotMaterial);
    int& slotMaterial = symbolMaterials_[s];
    if (slotMaterial == kNoSlotMaterial) slotMaterial = material;
    else if (slotMaterial != material) slotMaterial = -1;
    runs_.push_back({corners_.size(), slot});
}

int SceneShape::slotMaterial(int s) const
{
    if (s < 0 || static_cast<std::size_t>(s) >= symbolMaterials_.size()) return -1;
    const int material = symbolMaterials_[static_cast<std::size_t>(s)];
    return material == kNoSlotMaterial ? -1 : material;
}

bool SceneShape::hasIndexOutOfRange(const std::vector<SceneMaterial>& materials) const
{
    const std::size_t triangles = corners_.size() / 3;
    const bool colored = hasColors();
    for (std::size_t t = 0; t < triangles; ++t) {
        int material = corners_[3 * t].material;
        if (material < 0 || material >= static_cast<int>(materials.size())) return true;
        bool textured = materials.at(material).texture != SceneMaterial::kNoTexture;
        for (std::size_t k = 0; k < 3; ++k) {
            const Corner& c = corners_[3 * t + k];
            if (!has(Role::Position, c.position)) return true;
            if (c.normal != kAbsent && !has(Role::Normal, c.normal)) return true;
            if (textured && c.texCoord != kAbsent && !has(Role::TexCoord, c.texCoord)) return true;
            if (colored && cornerColors_[3 * t + k] != kAbsent && !has(Role::Color, cornerColors_[3 * t + k]))
                return true;
        }
    }
    return false;
}

void SceneShape::draw(const std::vector<SceneMaterial>& materials, double zoom, double normalScale, bool batched,
                      const RunBinding* runMaterials) const
{
    const double normalFactor = normalScale * zoom;
    const std::size_t triangles = corners_.size() / 3;
    const bool colored = hasColors() && cornerColors_.size() == corners_.size();
    int runMaterial = -1;  // material of the open glBegin run, batched only
    std::size_t run = 0;   // the primitive run of triangle t, with runMaterials
    int rebound = -1;      // the material runMaterials gives that run, or -1
    if (runMaterials && runMaterials->empty()) runMaterials = nullptr;
    if (runMaterials && !runs_.empty()) rebound = runMaterials->materialOf(runs_[0].symbolNumber);

    for (std::size_t t = 0; t < triangles; ++t) {
        const Corner* corner = &corners_[3 * t];
        int materialIndex = corner[0].material;
        if (runMaterials) {
            while (run + 1 < runs_.size() && runs_[run + 1].firstCorner <= 3 * t) {
                ++run;
                rebound = runMaterials->materialOf(runs_[run].symbolNumber);
            }
            if (!runs_.empty() && runs_[run].firstCorner <= 3 * t && rebound >= 0) materialIndex = rebound;
        }
        if (materialIndex < 0 || materialIndex >= static_cast<int>(materials.size())) continue;
        if (!has(Role::Position, corner[0].position) || !has(Role::Position, corner[1].position) ||
            !has(Role::Position, corner[2].position))
            continue;
        const SceneMaterial& material = materials.at(materialIndex);
        const bool textured = material.texture != SceneMaterial::kNoTexture;

        if (!batched || materialIndex != runMaterial) {
            if (runMaterial >= 0) {
                glEnd();
                glEnable(GL_TEXTURE_2D);
            }
            if (textured) {
                glColor3f(1.0f, 1.0f, 1.0f);
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, material.texture);
            } else {
                glColor3f(material.red, material.green, material.blue);
                glDisable(GL_TEXTURE_2D);
            }
            glBegin(GL_TRIANGLES);
            runMaterial = materialIndex;
        }

        std::array<double, 3> facet{};
        bool facetMade = false;
        for (int k = 0; k < 3; ++k) {
            const Corner& c = corner[k];
            if (colored && !textured) {
                const int ci = cornerColors_[3 * t + k];
                if (has(Role::Color, ci)) {
                    const std::array<float, 3> rgb = color(ci);
                    glColor3f(rgb[0], rgb[1], rgb[2]);
                } else {
                    glColor3f(material.red, material.green, material.blue);
                }
            }
            if (textured) {
                if (has(Role::TexCoord, c.texCoord)) {
                    const std::array<double, 2> st = texCoord(c.texCoord);
                    glTexCoord2d(st[0], st[1]);
                } else {
                    glTexCoord2d(0.0, 0.0);
                }
            }
            if (has(Role::Normal, c.normal)) {
                const std::array<float, 3> n = normal(c.normal);
                glNormal3f(static_cast<float>(n[0] * normalFactor), static_cast<float>(n[1] * normalFactor),
                           static_cast<float>(n[2] * normalFactor));
            } else {
                if (!facetMade) {
                    facet = facetOf(t);
                    facetMade = true;
                }
                glNormal3f(static_cast<float>(facet[0] * normalFactor), static_cast<float>(facet[1] * normalFactor),
                           static_cast<float>(facet[2] * normalFactor));
            }
            const std::array<float, 3> p = vertex(c.position);
            glVertex3f(p[0], p[1], p[2]);
        }

        if (!batched) {
            glEnd();
            glEnable(GL_TEXTURE_2D);
            runMaterial = -1;
        }
    }
    if (runMaterial >= 0) {
        glEnd();
        glEnable(GL_TEXTURE_2D);
    }
}

void SceneShape::makeDrawArrays() const
{
    drawArrays_ = std::make_unique<DrawArrays>();
    DrawArrays& arrays = *drawArrays_;
    const bool colored = hasColors() && cornerColors_.size() == corners_.size();
    const std::size_t triangles = corners_.size() / 3;
    const auto complete = [this](std::size_t t) {
        return has(Role::Position, corners_[3 * t].position) && has(Role::Position, corners_[3 * t + 1].position) &&
               has(Role::Position, corners_[3 * t + 2].position);
    };
    // Texture coordinates are kept from the first drawn corner that has
    // them on: without, a textured material draws (0, 0) at every corner.
    bool hasTexCoords = false;

    const int normals = countOf(Role::Normal);
    const int texCoords = countOf(Role::TexCoord);
    const auto keyOf = [&](std::size_t corner) {
        const Corner& c = corners_[corner];
        CornerKey key{c.position, -1, c.texCoord >= 0 && c.texCoord < texCoords ? c.texCoord : -1, -1, -1, -1, -1};
        if (colored) key.color = cornerColors_[corner];
        if (c.normal >= 0 && c.normal < normals) {
            key.normal = c.normal;
        } else {
            const std::size_t first = corner - corner % 3;
            key.a = corners_[first].position;
            key.b = corners_[first + 1].position;
            key.c = corners_[first + 2].position;
        }
        return key;
    };
    // The vertex of each distinct corner by the hash of its key: open
    // addressing, at most half full. A slot holds 32 bits of the hash (which
    // also place it when the table grows) and the vertex number plus one.
    // Most shapes draw about one vertex for each position they keep; room
    // for that many is made at once.
    const std::size_t expected = std::min(corners_.size(), static_cast<std::size_t>(countOf(Role::Position)));
    std::size_t tableSize = 1024;
    while (tableSize < 2 * expected) tableSize *= 2;
    std::vector<std::uint64_t> slots(tableSize, 0);
    std::size_t mask = slots.size() - 1;
    std::int64_t probes = 0;
    arrays.indices.reserve(corners_.size());
    std::vector<CornerKey> keys;  // of each vertex, while the table is in use
    keys.reserve(expected);
    arrays.origins.reserve(expected);
    arrays.positions.reserve(3 * expected);
    std::size_t run = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        if (!complete(t)) continue;
        const Corner* corner = &corners_[3 * t];
        while (run + 1 < runs_.size() && runs_[run + 1].firstCorner <= 3 * t) ++run;
        const std::size_t runOf = !runs_.empty() && runs_[run].firstCorner <= 3 * t ? run : runs_.size();
        if (arrays.stretches.empty() || arrays.stretches.back().run != runOf ||
            arrays.stretches.back().material != corner[0].material)
            arrays.stretches.push_back({runOf, corner[0].material, arrays.indices.size(), 0});
        arrays.stretches.back().count += 3;

        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t at = 3 * t + k;
            if (colored && !has(Role::Color, cornerColors_[at])) {
                arrays.probes = probes;
                return;  // the material's colour: draw() shows it
            }
            const CornerKey key = keyOf(at);
            const std::uint64_t hash = hashOf(key) & 0xFFFFFFFFull;
            std::size_t i = static_cast<std::size_t>(hash) & mask;
            int vertex = -1;
            for (;; i = (i + 1) & mask) {
                ++probes;
                const std::uint64_t slot = slots[i];
                if (slot == 0) break;
                if ((slot >> 32) == hash && keys[(slot & 0xFFFFFFFFull) - 1] == key) {
                    vertex = static_cast<int>((slot & 0xFFFFFFFFull) - 1);
                    break;
                }
            }
            if (vertex < 0) {
                vertex = static_cast<int>(arrays.origins.size());
                slots[i] = hash << 32 | static_cast<std::uint64_t>(vertex + 1);
                arrays.origins.push_back(static_cast<unsigned>(at));
                keys.push_back(key);
                const std::array<float, 3> p = this->vertex(key.position);
                arrays.positions.insert(arrays.positions.end(), p.begin(), p.end());
                if (key.texCoord >= 0 && !hasTexCoords) {
                    hasTexCoords = true;
                    arrays.texCoords.reserve(2 * std::max(expected, arrays.origins.size()));
                    arrays.texCoords.assign(2 * (arrays.origins.size() - 1), 0.0f);
                }
                if (hasTexCoords) {
                    const std::array<double, 2> uv = key.texCoord >= 0 ? texCoord(key.texCoord) : std::array<double, 2>{};
                    arrays.texCoords.push_back(static_cast<float>(uv[0]));
                    arrays.texCoords.push_back(static_cast<float>(uv[1]));
                }
                if (colored) {
                    const std::array<float, 3> rgb = color(key.color);
                    arrays.colors.insert(arrays.colors.end(), rgb.begin(), rgb.end());
                }
                if (2 * arrays.origins.size() > slots.size()) {
                    std::vector<std::uint64_t> grown(2 * slots.size(), 0);
                    mask = grown.size() - 1;
                    for (const std::uint64_t held : slots) {
                        if (held == 0) continue;
                        std::size_t j = static_cast<std::size_t>(held >> 32) & mask;
                        while (grown[j] != 0) j = (j + 1) & mask;
                        grown[j] = held;
                    }
                    slots.swap(grown);
                }
            }
            arrays.indices.push_back(static_cast<unsigned>(vertex));
        }
    }
    arrays.probes = probes;
    arrays.usable = true;
    // Corners that share their data leave room unused: it goes.
    const auto fit = [](auto& array) {
        if (array.capacity() > array.size() + array.size() / 4) array.shrink_to_fit();
    };
    fit(arrays.origins);
    fit(arrays.positions);
    fit(arrays.texCoords);
    arrays.normals.reserve(3 * arrays.origins.size());  // made at each drawing scale, never larger
}

bool SceneShape::drawArrays(const std::vector<SceneMaterial>& materials, double zoom, double normalScale,
                            const RunBinding* runMaterials) const
{
    if (!drawArrays_) {
        try {
            makeDrawArrays();
        } catch (const std::bad_alloc&) {
            // No room for the arrays: draw() shows the shape without them.
            drawArrays_ = std::make_unique<DrawArrays>();
        }
    }
    DrawArrays& arrays = *drawArrays_;
    if (!arrays.usable) return false;
    if (arrays.indices.empty()) return true;
    if (runMaterials && runMaterials->empty()) runMaterials = nullptr;

    const double normalFactor = normalScale * zoom;
    if (!arrays.normalsMade || arrays.normalsFactor != normalFactor) {
        // Each vertex's normal again from its corner: its own, or its
        // triangle's facet normal.
        arrays.normals.resize(3 * arrays.origins.size());
        for (std::size_t v = 0; v < arrays.origins.size(); ++v) {
            const std::size_t at = arrays.origins[v];
            const Corner& c = corners_[at];
            float* out = &arrays.normals[3 * v];
            if (has(Role::Normal, c.normal)) {
                const std::array<float, 3> n = normal(c.normal);
                for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(n[k] * normalFactor);
            } else {
                const std::array<double, 3> facet = facetOf(at / 3);
                for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(facet[k] * normalFactor);
            }
        }
        arrays.normalsFactor = normalFactor;
        arrays.normalsMade = true;
    }

    const GLboolean vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    const GLboolean normalArray = glIsEnabled(GL_NORMAL_ARRAY);
    const GLboolean colorArray = glIsEnabled(GL_COLOR_ARRAY);
    const GLboolean texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, arrays.positions.data());
    glNormalPointer(GL_FLOAT, 0, arrays.normals.data());
    if (!arrays.texCoords.empty()) glTexCoordPointer(2, GL_FLOAT, 0, arrays.texCoords.data());
    if (!arrays.colors.empty()) glColorPointer(3, GL_FLOAT, 0, arrays.colors.data());

    int current = -1;
    for (const DrawArrays::Stretch& stretch : arrays.stretches) {
        int materialIndex = stretch.material;
        if (runMaterials && stretch.run < runs_.size()) {
            const int rebound = runMaterials->materialOf(runs_[stretch.run].symbolNumber);
            if (rebound >= 0) materialIndex = rebound;
        }
        if (materialIndex < 0 || materialIndex >= static_cast<int>(materials.size())) continue;
        if (materialIndex != current) {
            const SceneMaterial& material = materials.at(materialIndex);
            if (material.texture != SceneMaterial::kNoTexture) {
                glColor3f(1.0f, 1.0f, 1.0f);
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, material.texture);
                glDisableClientState(GL_COLOR_ARRAY);
                if (arrays.texCoords.empty()) {
                    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                    glTexCoord2f(0.0f, 0.0f);
                } else {
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                }
            } else {
                glColor3f(material.red, material.green, material.blue);
                glDisable(GL_TEXTURE_2D);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                if (arrays.colors.empty()) glDisableClientState(GL_COLOR_ARRAY);
                else glEnableClientState(GL_COLOR_ARRAY);
            }
            current = materialIndex;
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(stretch.count), GL_UNSIGNED_INT,
                       arrays.indices.data() + stretch.first);
    }
    if (current >= 0) glEnable(GL_TEXTURE_2D);

    const auto restore = [](GLenum array, GLboolean enabled) {
        if (enabled) glEnableClientState(array);
        else glDisableClientState(array);
    };
    restore(GL_VERTEX_ARRAY, vertexArray);
    restore(GL_NORMAL_ARRAY, normalArray);
    restore(GL_COLOR_ARRAY, colorArray);
    restore(GL_TEXTURE_COORD_ARRAY, texCoordArray);
    return true;
}

std::int64_t SceneShape::drawArrayProbes() const
{
    return drawArrays_ ? drawArrays_->probes : 0;
}

std::int64_t SceneShape::drawArrayVertices() const
{
    return drawArrays_ ? static_cast<std::int64_t>(drawArrays_->origins.size()) : 0;
}
