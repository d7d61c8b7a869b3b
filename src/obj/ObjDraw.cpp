/*
 * Draws an OBJ model through fixed-function OpenGL, either corner by corner or from vertex arrays
 * prepared beforehand. glmDraw and glmDrawTextured both run drawModel, which settles the mode once
 * and then walks the group list, sending one or two triangle blocks per group.
 * glmMakeSmoothColourArrays flattens the same walk for the smooth, coloured mode into runs of
 * vertices and indices, and glmDrawSmoothColourArrays replays those runs. The array drawing does
 * nothing until the arrays were made successfully. Both routes filter triangles through drawable,
 * so they skip the same ones.
 */
#include "obj/ObjDraw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/GlBuffers.h"
#include "base/GlStateGuard.h"

namespace {

// Whole entries only: the division drops a partial entry at the end. With 12 floats and stride 3
// there are 4 entries, so 0 to 3 pass and 4 fails; an empty array accepts nothing.
bool inRange(std::int32_t index, const ZeroedFloats& array, std::size_t stride)
{
    return index >= 0 && static_cast<std::size_t>(index) < array.size() / stride;
}

// True when every index the mode uses names an entry of its array.
bool drawable(const ObjModel* model, const ObjTriangle& triangle, unsigned mode)
{
    if ((mode & ModeFlat) && !inRange(triangle.facetNormalIndex, model->facetNormals, 3)) return false;
    for (int k = 0; k < 3; ++k) {
        // Vertex index 0 is refused although entry 0 exists, while normals and texture coordinates
        // may be 0. glmMakeSmoothColourArrays depends on this, as it uses vertex 0 to mean "none
        // yet".
        if (triangle.vertexIndices[k] <= 0 || !inRange(triangle.vertexIndices[k], model->vertices, 3)) return false;
        if ((mode & ModeSmooth) && !inRange(triangle.normalIndices[k], model->normals, 3)) return false;
        if ((mode & ModeTexture) && !inRange(triangle.texCoordIndices[k], model->texCoords, 2)) return false;
    }
    return true;
}

// The mode with every bit whose data is missing (or that clashes) dropped,
// each with its warning on stdout.
unsigned checkedMode(const ObjModel* model, unsigned mode)
{
    // Missing data is dropped before clashes are judged, so a bit without data cannot push out a
    // usable one. Flat with smooth is 3: without vertex normals it becomes 1 and stays flat; with
    // both kinds of normals it reaches the clash test and becomes 2.
    if ((mode & ModeFlat) && model->facetNormals.empty()) {
        std::printf("glmDraw() warning: flat render mode requested with no facet normals defined.\n");
        mode &= ~ModeFlat;
    }
    if ((mode & ModeSmooth) && model->normals.empty()) {
        std::printf("glmDraw() warning: smooth render mode requested with no normals defined.\n");
        mode &= ~ModeSmooth;
    }
    if ((mode & ModeTexture) && model->texCoords.empty()) {
        std::printf("glmDraw() warning: texture render mode requested with no texture coordinates defined.\n");
        mode &= ~ModeTexture;
    }
    if ((mode & ModeFlat) && (mode & ModeSmooth)) {
        std::printf("glmDraw() warning: flat render mode requested and smooth render mode requested (using smooth).\n");
        mode &= ~ModeFlat;
    }
    if ((mode & ModeColor) && model->materials.empty()) {
        std::printf("glmDraw() warning: color render mode requested with no materials defined.\n");
        mode &= ~ModeColor;
    }
    if ((mode & ModeMaterial) && model->materials.empty()) {
        std::printf("glmDraw() warning: material render mode requested with no materials defined.\n");
        mode &= ~ModeMaterial;
    }
    // Reached with both bits only when there are materials: 8 + 16 = 24 becomes 16. Callers can
    // therefore count on at most one of the two being set.
    if ((mode & ModeColor) && (mode & ModeMaterial)) {
        std::printf("glmDraw() warning: color and material render mode requested using only material mode.\n");
        mode &= ~ModeColor;
    }
    return mode;
}

// One GL_TRIANGLES block of the group's triangles that `take` accepts.
template <typename Take>
void drawTriangles(const ObjModel* model, const ObjGroup* group, unsigned mode, Take take)
{
    // GL accepts per-vertex calls but no enabling or texture binding before glEnd, so the caller
    // must have set all such state already.
    glBegin(GL_TRIANGLES);
    const std::size_t stored = std::min<std::size_t>(group->triangleCount, group->triangles.size());
    for (std::size_t i = 0; i < stored; ++i) {
        // A negative stored index becomes a huge unsigned value here, so the single comparison
        // below rejects it along with those past the end.
        const std::size_t t = static_cast<std::size_t>(group->triangles[i]);
        if (t >= model->triangles.size()) continue;
        const ObjTriangle& triangle = model->triangles[t];
        // The whole triangle is judged before its first corner is sent. Dropping out after one or
        // two corners would shift the corners of every later triangle in the block.
        if (!take(triangle) || !drawable(model, triangle, mode)) continue;
        if (mode & ModeFlat) glNormal3fv(&model->facetNormals[3 * static_cast<std::size_t>(triangle.facetNormalIndex)]);
        // glVertex3fv takes the current normal and texture coordinate with it, so both must be set
        // before it. The flat normal, set once above, stays current for all three corners.
        for (int k = 0; k < 3; ++k) {
            if (mode & ModeSmooth) {
                glNormal3fv(&model->normals[3 * static_cast<std::size_t>(triangle.normalIndices[k])]);
            }
            if (mode & ModeTexture) {
                glTexCoord2fv(&model->texCoords[2 * static_cast<std::size_t>(triangle.texCoordIndices[k])]);
            }
            glVertex3fv(&model->vertices[3 * static_cast<std::size_t>(triangle.vertexIndices[k])]);
        }
    }
    glEnd();
}

bool hasTexCoords(const ObjTriangle& triangle)
{
    // 0 marks a corner for which the face gave no coordinate. drawable would let it through,
    // because entry 0 exists, so it has to be told apart here.
    return triangle.texCoordIndices[0] > 0 && triangle.texCoordIndices[1] > 0 && triangle.texCoordIndices[2] > 0;
}

// The GL texture of the group's material, 0 for none.
unsigned groupTexture(const ObjModel* model, const ObjGroup* group, const std::vector<unsigned>& textures)
{
    // The test for empty texCoords matters because drawModel adds ModeTexture after checkedMode
    // has run, so nothing else drops the bit for such a model.
    if (model->texCoords.empty() || group->material >= textures.size()) return 0;
    return textures[group->material];
}

// glmDraw's state set-up and group walk; with `textures`, the groups whose
// material has a texture are drawn textured (see glmDrawTextured).
void drawModel(ObjModel* model, unsigned mode, const std::vector<unsigned>* textures)
{
    mode = checkedMode(model, mode);
    if (mode & ModeColor) {
        glEnable(GL_COLOR_MATERIAL);
    } else if (mode & ModeMaterial) {
        // With colour tracking left on, the current colour would override parts of the material
        // set for each group. When neither bit is set, the state is left as it was found.
        glDisable(GL_COLOR_MATERIAL);
    }

    for (const ObjGroup* group = model->groups.get(); group; group = group->next.get()) {
        // A group whose material index lies beyond the list gets null: no colour or material is
        // set, and it is drawn with whatever the group before it left.
        const ObjMaterial* material =
            group->material < model->materials.size() ? &model->materials[group->material] : nullptr;
        if ((mode & ModeMaterial) && material) {
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material->ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material->diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material->specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material->shininess);
        }
        const unsigned texture = textures ? groupTexture(model, group, *textures) : 0;
        if (texture == 0) {
            if ((mode & ModeColor) && material) glColor3fv(material->diffuse);
            drawTriangles(model, group, mode, [](const ObjTriangle&) { return true; });
            continue;
        }
        // The map gives the colour, lit as the untextured colours are;
        // triangles without texture coordinates keep the diffuse colour.
        if (mode & ModeColor) glColor3f(1.0f, 1.0f, 1.0f);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The two passes use opposite tests, so no triangle is drawn twice. One with positive but
        // out-of-range texture coordinates falls to this pass, where drawable rejects it.
        drawTriangles(model, group, mode | ModeTexture, hasTexCoords);
        glDisable(GL_TEXTURE_2D);
        // Set even if the second pass turns out empty, so that the white used for the map does not
        // stay current for a following group without a material.
        if ((mode & ModeColor) && material) glColor3fv(material->diffuse);
        drawTriangles(model, group, mode, [](const ObjTriangle& t) { return !hasTexCoords(t); });
    }
}

}  // namespace

void glmDraw(ObjModel* model, unsigned mode)
{
    drawModel(model, mode, nullptr);
}

// A group whose material has no entry in the list counts as untextured, so an empty list draws
// just what glmDraw does.
void glmDrawTextured(ObjModel* model, unsigned mode, const std::vector<unsigned>& textures)
{
    drawModel(model, mode, &textures);
}

bool glmMakeSmoothColourArrays(const ObjModel* model, ObjDrawArrays& arrays)
{
    constexpr unsigned mode = ModeSmooth | ModeColor;
    // Cleared first, so every early return leaves the caller with arrays that are not ready.
    arrays = ObjDrawArrays();
    if (model->normals.empty() || model->materials.empty()) return false;

    // The runs, each a list of groups in drawing order: one per material,
    // in the order the materials are first met, when every group names one;
    // else one per group, each drawn in the colour left current before it.
    const std::size_t materials = model->materials.size();
    // One group without a valid material turns merging off for the whole model: it inherits the
    // colour of the group before it, and regrouping would change which group that is.
    bool byMaterial = true;
    std::uint32_t lastMaterial = 0;
    for (const ObjGroup* group = model->groups.get(); group; group = group->next.get()) {
        byMaterial = byMaterial && group->material < materials;
        // Ends as the material of the last group in the list, which need not be that of the last
        // run. Groups with materials 2, 1, 2 give the runs 2 then 1, yet glmDraw would leave the
        // colour of 2 current.
        lastMaterial = group->material;
    }
    std::vector<std::vector<const ObjGroup*>> runGroups;
    // SIZE_MAX means the material has no run yet. The table is empty when runs are per group, and
    // the loop below then never indexes it.
    std::vector<std::size_t> runOfMaterial(byMaterial ? materials : 0, SIZE_MAX);
    for (const ObjGroup* group = model->groups.get(); group; group = group->next.get()) {
        if (!byMaterial) {
            runGroups.push_back({group});
            continue;
        }
        std::size_t& run = runOfMaterial[group->material];
        if (run == SIZE_MAX) {
            run = runGroups.size();
            runGroups.emplace_back();
        }
        runGroups[run].push_back(group);
    }

    const std::size_t entries = model->normals.size() / 3;
    // Per normal index: its vertex (checked to be one), and the run that
    // last took it with its place there.
    ZeroedVector<std::int32_t> vertexOf;
    assignZeroed(vertexOf, entries);
    ZeroedVector<std::uint32_t> takenBy;
    assignZeroed(takenBy, entries);
    ZeroedVector<std::uint32_t> place;
    assignZeroed(place, entries);
    // Built apart from the caller's arrays and moved over only at the end, so a model given up
    // half-way leaves no partial data behind.
    ObjDrawArrays made;
    made.positions.reserve(entries * 3);
    made.normals.reserve(entries * 3);
    made.indices.reserve(3 * static_cast<std::size_t>(model->triangleCount));
    std::uint32_t run = 0;
    for (const std::vector<const ObjGroup*>& groups : runGroups) {
        // Runs are numbered from 1, leaving 0 in takenBy to mean that no run has used the normal.
        ++run;
        const std::size_t runStart = made.positions.size() / 3;
        for (const ObjGroup* group : groups) {
            const std::size_t stored = std::min<std::size_t>(group->triangleCount, group->triangles.size());
            for (std::size_t i = 0; i < stored; ++i) {
                const std::size_t t = static_cast<std::size_t>(group->triangles[i]);
                if (t >= model->triangles.size()) continue;
                const ObjTriangle& triangle = model->triangles[t];
                if (!drawable(model, triangle, mode)) continue;
                for (int k = 0; k < 3; ++k) {
                    const std::size_t n = static_cast<std::size_t>(triangle.normalIndices[k]);
                    const std::int32_t v = triangle.vertexIndices[k];
                    // A normal index stands for a complete corner, so it may go with one position
                    // only, across all runs. If normal 5 is met with vertex 2 and later with
                    // vertex 7, the model does not suit.
                    if (vertexOf[n] == 0) {
                        vertexOf[n] = v;
                    } else if (vertexOf[n] != v) {
                        return false;
                    }
                    // Comparing run numbers saves clearing the table between runs. A normal used
                    // by two runs is copied into each, because indices cannot reach outside their
                    // own run.
                    if (takenBy[n] != run) {
                        takenBy[n] = run;
                        // Must be computed before the insert, while the size still gives the slot
                        // about to be filled. If the run starts at vertex 100 and 102 are stored,
                        // the place is 2.
                        place[n] = static_cast<std::uint32_t>(made.positions.size() / 3 - runStart);
                        const float* p = &model->vertices[3 * static_cast<std::size_t>(v)];
                        made.positions.insert(made.positions.end(), p, p + 3);
                        const float* normal = &model->normals[3 * n];
                        made.normals.insert(made.normals.end(), normal, normal + 3);
                    }
                    made.indices.push_back(place[n]);
                }
            }
        }
        // The first group's material speaks for all, since a run holds groups of one material or a
        // single group. Runs without triangles are kept too, so that their colour is still set
        // when drawing. indexEnd counts from the start of the whole index array, unlike the
        // indices themselves.
        made.runs.push_back({groups.front()->material, runStart, made.indices.size()});
    }
    made.lastMaterial = lastMaterial;
    made.ready = true;
    arrays = std::move(made);
    return true;
}

void glmDrawSmoothColourArrays(const ObjModel* model, const ObjDrawArrays& arrays, GlBufferSet* buffers)
{
    if (!arrays.ready) return;
    GlStateGuard clientArrays;
    clientArrays.enableArray(GL_VERTEX_ARRAY);
    clientArrays.enableArray(GL_NORMAL_ARRAY);
    // If left enabled, these arrays would be read through pointers set elsewhere, and a colour
    // array would override the run's glColor3fv.
    clientArrays.disableArray(GL_COLOR_ARRAY);
    clientArrays.disableArray(GL_TEXTURE_COORD_ARRAY);

    // The arrays go into buffers at the first drawing in a context that has
    // them; where that fails, client arrays as before.
    const std::size_t floatBytes = sizeof(float);
    // The order of this list fixes the numbers used in the binds below: 0 positions, 1 normals, 2
    // indices.
    if (buffers && !buffers->usable() && !buffers->refused() && glBufferCalls()) {
        buffers->make({{arrays.positions.data(), arrays.positions.size() * floatBytes},
                       {arrays.normals.data(), arrays.normals.size() * floatBytes},
                       {arrays.indices.data(), arrays.indices.size() * sizeof(std::uint32_t), true}});
    }
    // Asked again after make, so a failed attempt falls through to client arrays in this same
    // call.
    const bool buffered = buffers && buffers->usable();
    // Where a run's data lies: in the bound buffer, offsets from 0.
    const auto at = [buffered](const void* data, std::size_t offset) -> const void* {
        // While a buffer is bound, GL reads the pointer argument as a byte offset into it, not as
        // an address.
        if (buffered) return reinterpret_cast<const void*>(offset);
        return static_cast<const char*>(data) + offset;
    };
    if (buffered) buffers->bind(2, true);

    glEnable(GL_COLOR_MATERIAL);
    const std::size_t vertices = std::min(arrays.positions.size(), arrays.normals.size()) / 3;
    std::size_t start = 0;
    for (const ObjDrawArrays::Run& run : arrays.runs) {
        // Comes before the test for an empty run, so the colour carries on to a following run
        // without a material, as it does in glmDraw.
        if (run.material < model->materials.size()) glColor3fv(model->materials[run.material].diffuse);
        const std::size_t end = std::min(run.indexEnd, arrays.indices.size());
        const std::size_t base = run.vertexStart;
        if (end > start && base < vertices) {
            if (buffered) buffers->bind(0);
            // The pointers are moved to the run's first vertex because its indices count from
            // there: vertexStart 100 gives 3 * 100 * 4 = 1200 bytes. Each pointer call picks up
            // the buffer bound at that moment, hence the separate binds for positions and normals.
            glVertexPointer(3, GL_FLOAT, 0, at(arrays.positions.data(), 3 * base * floatBytes));
            if (buffered) buffers->bind(1);
            glNormalPointer(GL_FLOAT, 0, at(arrays.normals.data(), 3 * base * floatBytes));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(end - start), GL_UNSIGNED_INT,
                           at(arrays.indices.data(), start * sizeof(std::uint32_t)));
            countGlDraw();
        }
        // Never moves backwards, so the next run begins where the indices consumed so far end.
        start = std::max(start, end);
    }
    // A buffer left bound would make later client-array pointers elsewhere be taken as offsets.
    if (buffered) GlBufferSet::unbind();
    // The colour of the group drawn last stays current, as after glmDraw.
    if (arrays.lastMaterial < model->materials.size()) glColor3fv(model->materials[arrays.lastMaterial].diffuse);
}
