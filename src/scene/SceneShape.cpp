#include "scene/SceneShape.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "scene/SceneModel.h"

namespace {

template <typename Array>
bool inRange(int index, const Array& array)
{
    return index >= 0 && static_cast<std::size_t>(index) < array.size();
}

void addCapacity(std::int64_t& capacity, std::int64_t n)
{
    if (n > 0) capacity += n;
}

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

}  // namespace

void SceneShape::addVertexCapacity(std::int64_t n) { addCapacity(vertexCapacity_, n); }
void SceneShape::addNormalCapacity(std::int64_t n) { addCapacity(normalCapacity_, n); }
void SceneShape::addTexCoordCapacity(std::int64_t n) { addCapacity(texCoordCapacity_, n); }
void SceneShape::addTriangleCapacity(std::int64_t n) { addCapacity(triangleCapacity_, n); }
void SceneShape::addColorCapacity(std::int64_t n) { addCapacity(colorCapacity_, n); }

std::size_t SceneShape::storageBytes() const
{
    const auto bytes = [](std::int64_t n, std::size_t size) {
        return static_cast<std::size_t>(std::max<std::int64_t>(n, 0)) * size + alignof(std::max_align_t);
    };
    return bytes(vertexCapacity_, sizeof(positions_[0])) + bytes(normalCapacity_, sizeof(normals_[0])) +
           bytes(texCoordCapacity_, sizeof(texCoords_[0])) + bytes(3 * triangleCapacity_, sizeof(Corner));
}

void SceneShape::allocate(BlockArena* arena)
{
    // Arrays still empty go to the arena; ones already holding data keep
    // their storage.
    if (arena) {
        const auto intoArena = [arena](auto& array) {
            using Array = std::decay_t<decltype(array)>;
            if (array.capacity() == 0) array = Array(typename Array::allocator_type(arena));
        };
        intoArena(positions_);
        intoArena(normals_);
        intoArena(texCoords_);
        intoArena(corners_);
    }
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
    if (colorCapacity_ > 0) cornerColors_.push_back(colorIndex);
}

void SceneShape::beginRun(const std::string& symbol)
{
    if (!runs_.empty() && runs_.back().firstCorner == corners_.size()) runs_.pop_back();  // an empty run
    runs_.push_back({corners_.size(), symbol});
}

bool SceneShape::hasIndexOutOfRange(const SceneModel& model) const
{
    const std::size_t triangles = corners_.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        int material = corners_[3 * t].material;
        if (material < 0 || material >= model.materialCount()) return true;
        bool textured = model.materialAt(material).texture != SceneMaterial::kNoTexture;
        for (std::size_t k = 0; k < 3; ++k) {
            const Corner& c = corners_[3 * t + k];
            if (!inRange(c.position, positions_)) return true;
            if (c.normal != kAbsent && !inRange(c.normal, normals_)) return true;
            if (textured && c.texCoord != kAbsent && !inRange(c.texCoord, texCoords_)) return true;
            if (colorCapacity_ > 0 && cornerColors_[3 * t + k] != kAbsent && !inRange(cornerColors_[3 * t + k], colors_))
                return true;
        }
    }
    return false;
}

void SceneShape::draw(const SceneModel& model, double zoom, double normalScale, bool batched,
                      const std::vector<int>* runMaterials) const
{
    const double normalFactor = normalScale * zoom;
    const std::size_t triangles = corners_.size() / 3;
    const bool colored = colorCapacity_ > 0 && cornerColors_.size() == corners_.size();
    int runMaterial = -1;  // material of the open glBegin run, batched only
    std::size_t run = 0;   // the primitive run of triangle t, with runMaterials
    if (runMaterials && runMaterials->size() != runs_.size()) runMaterials = nullptr;

    for (std::size_t t = 0; t < triangles; ++t) {
        const Corner* corner = &corners_[3 * t];
        int materialIndex = corner[0].material;
        if (runMaterials) {
            while (run + 1 < runs_.size() && runs_[run + 1].firstCorner <= 3 * t) ++run;
            if (!runs_.empty() && runs_[run].firstCorner <= 3 * t && (*runMaterials)[run] >= 0)
                materialIndex = (*runMaterials)[run];
        }
        if (materialIndex < 0 || materialIndex >= model.materialCount()) continue;
        if (!inRange(corner[0].position, positions_) || !inRange(corner[1].position, positions_) ||
            !inRange(corner[2].position, positions_))
            continue;
        const SceneMaterial& material = model.materialAt(materialIndex);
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
                glNormal3f(static_cast<float>(n[0] * normalFactor), static_cast<float>(n[1] * normalFactor),
                           static_cast<float>(n[2] * normalFactor));
            } else {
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
            runMaterial = -1;
        }
    }
    if (runMaterial >= 0) {
        glEnd();
        glEnable(GL_TEXTURE_2D);
    }
}
