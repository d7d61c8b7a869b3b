/*
 * Stores a triangle mesh as indexed arrays and draws it through fixed-function OpenGL, either
 * corner by corner or from vertex arrays. Capacities are added up first, allocate() reserves to
 * them, and the add methods then fill the arrays without checking any index. Indices are judged
 * only when read: a triangle with a bad position or material is skipped, while a bad normal,
 * texture coordinate or colour has a fallback. draw() works from the stored corners directly;
 * drawArrays() works from a merged copy made once, so the mesh has to be complete before its first
 * call.
 */
#include "scene/SceneShape.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

namespace {

// kAbsent is negative, so it fails this test like any bad index; the drawing code relies on that
// to reach its fallbacks with one check.
template <typename Array>
bool inRange(int index, const Array& array)
{
    return index >= 0 && static_cast<std::size_t>(index) < array.size();
}

// Amounts accumulate over calls: 4, then -1, then 3 leaves a capacity of 7.
void addCapacity(std::int64_t& capacity, std::int64_t n)
{
    if (n > 0) capacity += n;
}

// The unit normal of the triangle's plane at the document's normal scale;
// zero for a degenerate triangle.
std::array<double, 3> facetNormal(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                  const std::array<float, 3>& c)
{
    // The differences are taken in double, so subtracting nearby float positions loses no further
    // precision.
    double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    // The cross product of b - a and c - a points to the side from which a, b, c run
    // counter-clockwise. For (0,0,0), (2,0,0), (0,2,0) it is (0,0,4), of length 4, so f is 0.0025
    // and the result (0,0,0.01).
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Coinciding or collinear corners have no plane; returning here avoids a division by zero that
    // would put NaN into the normals.
    if (length == 0.0) return {0.0, 0.0, 0.0};
    double f = SceneShape::kDocumentNormalScale / length;
    return {n[0] * f, n[1] * f, n[2] * f};
}

}  // namespace

// The arrays drawArrays() draws from. Normals are kept in double at the
// document's normal scale and handed to GL times the current factor, each
// rounded to float exactly as draw() rounds them.
struct SceneShape::DrawArrays {
    // Stays false when the building stops early or runs out of memory. drawArrays() then returns
    // false on each call without trying to build again.
    bool usable = false;
    std::vector<float> positions;     // 3 a vertex
    std::vector<double> normalSource; // 3 a vertex
    std::vector<float> normals;       // normalSource times normalsFactor
    // The factor `normals` was last computed for; another zoom or normal scale makes drawArrays()
    // recompute them.
    double normalsFactor = 0.0;
    std::vector<float> texCoords;     // 2 a vertex, when the shape has any
    std::vector<float> colors;        // 3 a vertex, when the shape has colours
    // Three per triangle; each selects the same vertex in all the per-vertex arrays above.
    std::vector<unsigned> indices;
    // Triangles of one run and one corner material, in document order.
    struct Stretch {
        std::size_t run;  // runs_.size() before the first run
        int material;
        // Offset into `indices`, counted in indices and not in triangles, as is `count`.
        std::size_t first;
        std::size_t count;
    };
    std::vector<Stretch> stretches;
};

// Constructor and destructor are defined here, where DrawArrays is complete; the unique_ptr to it
// could not be destroyed where the header only declares it.
SceneShape::SceneShape() = default;
SceneShape::~SceneShape() = default;

void SceneShape::addVertexCapacity(std::int64_t n) { addCapacity(vertexCapacity_, n); }
void SceneShape::addNormalCapacity(std::int64_t n) { addCapacity(normalCapacity_, n); }
void SceneShape::addTexCoordCapacity(std::int64_t n) { addCapacity(texCoordCapacity_, n); }
void SceneShape::addTriangleCapacity(std::int64_t n) { addCapacity(triangleCapacity_, n); }
void SceneShape::addColorCapacity(std::int64_t n) { addCapacity(colorCapacity_, n); }

// Covers only the four arrays that allocate() can place in an arena; the colour arrays use
// ordinary vectors and are left out.
std::size_t SceneShape::storageBytes() const
{
    const auto bytes = [](std::int64_t n, std::size_t size) {
        // Each array gets one maximal alignment on top as room for padding. With an alignment of
        // 16, four vertices of 12 bytes count as 48 + 16 = 64.
        return static_cast<std::size_t>(std::max<std::int64_t>(n, 0)) * size + alignof(std::max_align_t);
    };
    return bytes(vertexCapacity_, sizeof(positions_[0])) + bytes(normalCapacity_, sizeof(normals_[0])) +
           bytes(texCoordCapacity_, sizeof(texCoords_[0])) + bytes(3 * triangleCapacity_, sizeof(Corner));
}

// Call after the capacities are counted and before the data is added, since the reservations use
// the totals reached so far.
void SceneShape::allocate(BlockArena* arena)
{
    // Arrays still empty go to the arena; ones already holding data keep
    // their storage.
    if (arena) {
        const auto intoArena = [arena](auto& array) {
            using Array = std::decay_t<decltype(array)>;
            // Tests the capacity and not the size, so an array that was reserved but is still
            // empty also keeps its storage.
            if (array.capacity() == 0) array = Array(typename Array::allocator_type(arena));
        };
        intoArena(positions_);
        intoArena(normals_);
        intoArena(texCoords_);
        intoArena(corners_);
    }
    // The add methods stop at these same capacities, so appending after this does not reallocate
    // unless a capacity is raised later.
    positions_.reserve(static_cast<std::size_t>(vertexCapacity_));
    normals_.reserve(static_cast<std::size_t>(normalCapacity_));
    texCoords_.reserve(static_cast<std::size_t>(texCoordCapacity_));
    corners_.reserve(static_cast<std::size_t>(3 * triangleCapacity_));
    if (colorCapacity_ > 0) {
        colors_.reserve(static_cast<std::size_t>(colorCapacity_));
        cornerColors_.reserve(static_cast<std::size_t>(3 * triangleCapacity_));
    }
}

void SceneShape::addVertex(double x, double y, double z)
{
    // A dropped vertex leaves no trace here; corners that refer to it are out of range, and their
    // triangles are skipped when drawing.
    if (static_cast<std::int64_t>(positions_.size()) >= vertexCapacity_) return;
    positions_.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
}

void SceneShape::addNormal(double x, double y, double z)
{
    if (static_cast<std::int64_t>(normals_.size()) >= normalCapacity_) return;
    // Stored as passed, without applying kDocumentNormalScale: the values must already be at that
    // scale to match the facet normals.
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

// Indices are stored unchecked, so corners may be added before the data they refer to.
void SceneShape::addCorner(int positionIndex, int normalIndex, int texCoordIndex, int materialIndex, int colorIndex)
{
    if (static_cast<std::int64_t>(corners_.size()) >= 3 * triangleCapacity_) return;
    corners_.push_back({positionIndex, normalIndex, texCoordIndex, materialIndex});
    // Keeps cornerColors_ parallel to corners_. The colour capacity must therefore be set before
    // the first corner; otherwise the lengths differ and both drawing methods ignore the colours.
    if (colorCapacity_ > 0) cornerColors_.push_back(colorIndex);
}

void SceneShape::beginRun(const std::string& symbol)
{
    // Dropping it keeps firstCorner strictly increasing, which the run search in drawing depends
    // on. Two runs begun at corner 0 leave only the second, so count entries for runMaterials from
    // runs() and not from the calls made here.
    if (!runs_.empty() && runs_.back().firstCorner == corners_.size()) runs_.pop_back();  // an empty run
    runs_.push_back({corners_.size(), symbol});
}

bool SceneShape::hasIndexOutOfRange(const std::vector<SceneMaterial>& materials) const
{
    // The division leaves out an unfinished last triangle: 8 corners make 2 triangles, and the
    // last 2 corners are not examined.
    const std::size_t triangles = corners_.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        // The first corner's material decides for the whole triangle, as in draw(); the material
        // indices of the other two are not looked at.
        int material = corners_[3 * t].material;
        if (material < 0 || material >= static_cast<int>(materials.size())) return true;
        bool textured = materials.at(material).texture != SceneMaterial::kNoTexture;
        for (std::size_t k = 0; k < 3; ++k) {
            const Corner& c = corners_[3 * t + k];
            if (!inRange(c.position, positions_)) return true;
            // Only kAbsent is excused here. Another negative index, such as -1, is reported
            // although it is drawn with the same facet normal.
            if (c.normal != kAbsent && !inRange(c.normal, normals_)) return true;
            if (textured && c.texCoord != kAbsent && !inRange(c.texCoord, texCoords_)) return true;
            if (colorCapacity_ > 0 && cornerColors_[3 * t + k] != kAbsent && !inRange(cornerColors_[3 * t + k], colors_))
                return true;
        }
    }
    return false;
}

void SceneShape::draw(const std::vector<SceneMaterial>& materials, double zoom, double normalScale, bool batched,
                      const std::vector<int>* runMaterials) const
{
    const double normalFactor = normalScale * zoom;
    const std::size_t triangles = corners_.size() / 3;
    // The length check guards the reads of cornerColors_ below, which use corner numbers without a
    // bounds check.
    const bool colored = colorCapacity_ > 0 && cornerColors_.size() == corners_.size();
    int runMaterial = -1;  // material of the open glBegin run, batched only
    std::size_t run = 0;   // the primitive run of triangle t, with runMaterials
    // A list that does not match the runs one to one is ignored as a whole, which also keeps the
    // index by run in bounds.
    if (runMaterials && runMaterials->size() != runs_.size()) runMaterials = nullptr;

    for (std::size_t t = 0; t < triangles; ++t) {
        const Corner* corner = &corners_[3 * t];
        int materialIndex = corner[0].material;
        // Triangles and runs are both in corner order, so `run` only moves forward. With runs
        // starting at corners 0, 6 and 12, triangle 2 starts at corner 6 and belongs to run 1.
        // Corners before the first run, and runs with a negative entry, keep their own material.
        if (runMaterials) {
            while (run + 1 < runs_.size() && runs_[run + 1].firstCorner <= 3 * t) ++run;
            if (!runs_.empty() && runs_[run].firstCorner <= 3 * t && (*runMaterials)[run] >= 0)
                materialIndex = (*runMaterials)[run];
        }
        // Skipped triangles are rejected before any GL call, so in batched drawing an open glBegin
        // stays open and the next triangle of the same material continues it.
        if (materialIndex < 0 || materialIndex >= static_cast<int>(materials.size())) continue;
        if (!inRange(corner[0].position, positions_) || !inRange(corner[1].position, positions_) ||
            !inRange(corner[2].position, positions_))
            continue;
        const SceneMaterial& material = materials.at(materialIndex);
        const bool textured = material.texture != SceneMaterial::kNoTexture;

        if (!batched || materialIndex != runMaterial) {
            // glEnd has to come first: GL does not allow glEnable or glBindTexture between glBegin
            // and glEnd.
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
            // The colour is set for every corner, including the fallback, because GL would
            // otherwise keep the previous corner's colour.
            if (colored && !textured) {
                const int ci = cornerColors_[3 * t + k];
                if (inRange(ci, colors_)) glColor3f(colors_[ci][0], colors_[ci][1], colors_[ci][2]);
                else glColor3f(material.red, material.green, material.blue);
            }
            if (textured) {
                if (inRange(c.texCoord, texCoords_))
                    glTexCoord2d(texCoords_[c.texCoord][0], texCoords_[c.texCoord][1]);
                else
                    glTexCoord2d(0.0, 0.0);
            }
            if (inRange(c.normal, normals_)) {
                const std::array<float, 3>& n = normals_[c.normal];
                // Multiplied in double and rounded once; drawArrays() uses the same expression so
                // that both give identical floats.
                glNormal3f(static_cast<float>(n[0] * normalFactor), static_cast<float>(n[1] * normalFactor),
                           static_cast<float>(n[2] * normalFactor));
            } else {
                // Computed at the first corner that needs it and shared by the rest of the
                // triangle.
                if (!facetMade) {
                    facet = facetNormal(positions_[corner[0].position], positions_[corner[1].position],
                                        positions_[corner[2].position]);
                    facetMade = true;
                }
                glNormal3f(static_cast<float>(facet[0] * normalFactor), static_cast<float>(facet[1] * normalFactor),
                           static_cast<float>(facet[2] * normalFactor));
            }
            const std::array<float, 3>& p = positions_[c.position];
            glVertex3f(p[0], p[1], p[2]);
        }

        if (!batched) {
            glEnd();
            glEnable(GL_TEXTURE_2D);
            // Marks that no glBegin is open, so neither the next triangle nor the end of the
            // method calls glEnd again.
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
    // Stored before it is filled, so a return halfway leaves an object that exists but is not
    // usable.
    drawArrays_ = std::make_unique<DrawArrays>();
    DrawArrays& arrays = *drawArrays_;
    const bool colored = colorCapacity_ > 0 && cornerColors_.size() == corners_.size();
    const bool hasTexCoords = !texCoords_.empty();
    // Distinct corners: those of one position are chained from it and told
    // apart by their normal, texture-coordinate and colour indices. A corner
    // drawn with its facet normal is a vertex of its own.
    struct Key {
        int normal, texCoord, color;
        bool operator==(const Key& o) const { return normal == o.normal && texCoord == o.texCoord && color == o.color; }
    };
    // Per position, `head` holds the newest vertex and `next` the one before it, with -1 as the
    // end. If position 5 became vertex 3 and later vertex 8 with another normal, head[5] is 8,
    // next[8] is 3 and next[3] is -1.
    std::vector<int> head(positions_.size(), -1);
    std::vector<int> next;
    std::vector<Key> keys;
    const std::size_t triangles = corners_.size() / 3;
    std::size_t run = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const Corner* corner = &corners_[3 * t];
        if (!inRange(corner[0].position, positions_) || !inRange(corner[1].position, positions_) ||
            !inRange(corner[2].position, positions_))
            continue;
        while (run + 1 < runs_.size() && runs_[run + 1].firstCorner <= 3 * t) ++run;
        // A stretch also ends where the run changes but the material does not, because
        // runMaterials can give the two runs different materials in a later call.
        const std::size_t runOf = !runs_.empty() && runs_[run].firstCorner <= 3 * t ? run : runs_.size();
        if (arrays.stretches.empty() || arrays.stretches.back().run != runOf ||
            arrays.stretches.back().material != corner[0].material)
            arrays.stretches.push_back({runOf, corner[0].material, arrays.indices.size(), 0});
        arrays.stretches.back().count += 3;

        std::array<double, 3> facet{};
        bool facetMade = false;
        for (int k = 0; k < 3; ++k) {
            const Corner& c = corner[k];
            const bool ownNormal = inRange(c.normal, normals_);
            // Bad indices all become -1, so corners that share the (0, 0) fallback can still be
            // merged.
            Key key{ownNormal ? c.normal : -1, inRange(c.texCoord, texCoords_) ? c.texCoord : -1, -1};
            if (colored) {
                key.color = cornerColors_[3 * t + k];
                if (!inRange(key.color, colors_)) return;  // the material's colour: draw() shows it
            }
            int vertex = -1;
            if (ownNormal) {
                for (int v = head[static_cast<std::size_t>(c.position)]; v >= 0; v = next[static_cast<std::size_t>(v)])
                    if (keys[static_cast<std::size_t>(v)] == key) {
                        vertex = v;
                        break;
                    }
            }
            if (vertex < 0) {
                vertex = static_cast<int>(keys.size());
                keys.push_back(key);
                next.push_back(-1);
                if (ownNormal) {
                    next.back() = head[static_cast<std::size_t>(c.position)];
                    head[static_cast<std::size_t>(c.position)] = vertex;
                }
                const std::array<float, 3>& p = positions_[static_cast<std::size_t>(c.position)];
                // Every array is extended together with `keys`, so the vertex number is valid in
                // all of them.
                arrays.positions.insert(arrays.positions.end(), p.begin(), p.end());
                if (ownNormal) {
                    const std::array<float, 3>& n = normals_[static_cast<std::size_t>(c.normal)];
                    arrays.normalSource.insert(arrays.normalSource.end(), n.begin(), n.end());
                } else {
                    if (!facetMade) {
                        facet = facetNormal(positions_[corner[0].position], positions_[corner[1].position],
                                            positions_[corner[2].position]);
                        facetMade = true;
                    }
                    arrays.normalSource.insert(arrays.normalSource.end(), facet.begin(), facet.end());
                }
                if (hasTexCoords) {
                    const std::array<double, 2> uv =
                        key.texCoord >= 0 ? texCoords_[static_cast<std::size_t>(key.texCoord)] : std::array<double, 2>{};
                    arrays.texCoords.push_back(static_cast<float>(uv[0]));
                    arrays.texCoords.push_back(static_cast<float>(uv[1]));
                }
                if (colored) {
                    const std::array<float, 3>& rgb = colors_[static_cast<std::size_t>(key.color)];
                    arrays.colors.insert(arrays.colors.end(), rgb.begin(), rgb.end());
                }
            }
            arrays.indices.push_back(static_cast<unsigned>(vertex));
        }
    }
    // Set last, once every triangle has been taken in.
    arrays.usable = true;
}

bool SceneShape::drawArrays(const std::vector<SceneMaterial>& materials, double zoom, double normalScale,
                            const std::vector<int>* runMaterials) const
{
    // Made once from the data present now; vertices or corners added later do not appear in these
    // arrays.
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
    // No triangle has valid positions, so draw() would show nothing either; true keeps the caller
    // from trying it.
    if (arrays.indices.empty()) return true;
    if (runMaterials && runMaterials->size() != runs_.size()) runMaterials = nullptr;

    const double normalFactor = normalScale * zoom;
    // The size check forces the first computation even when the factor equals the initial 0.0;
    // after that the normals are reused while the factor stays the same.
    if (arrays.normals.size() != arrays.normalSource.size() || arrays.normalsFactor != normalFactor) {
        arrays.normals.resize(arrays.normalSource.size());
        for (std::size_t i = 0; i < arrays.normalSource.size(); ++i)
            arrays.normals[i] = static_cast<float>(arrays.normalSource[i] * normalFactor);
        arrays.normalsFactor = normalFactor;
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

    // Material whose state is set, -1 before the first. Skipped stretches leave it alone, so
    // neighbours of one material share one state change.
    int current = -1;
    for (const DrawArrays::Stretch& stretch : arrays.stretches) {
        int materialIndex = stretch.material;
        if (runMaterials && stretch.run < runs_.size() && (*runMaterials)[stretch.run] >= 0)
            materialIndex = (*runMaterials)[stretch.run];
        if (materialIndex < 0 || materialIndex >= static_cast<int>(materials.size())) continue;
        if (materialIndex != current) {
            const SceneMaterial& material = materials.at(materialIndex);
            if (material.texture != SceneMaterial::kNoTexture) {
                glColor3f(1.0f, 1.0f, 1.0f);
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, material.texture);
                // With the colour array off, GL uses the white set above for every vertex, just as
                // draw() ignores vertex colours under a texture.
                glDisableClientState(GL_COLOR_ARRAY);
                if (arrays.texCoords.empty()) {
                    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                    // With the array off, every vertex takes this current coordinate, matching the
                    // fallback in draw().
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
    // draw() leaves texturing on after drawing anything and untouched otherwise; `current` tells
    // the two cases apart here.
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
