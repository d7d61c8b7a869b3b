#include "obj/ObjNormals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/ParallelWork.h"

namespace {

bool isZero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// Position of a 1-based vertex, or null when the index names none.
const float* vertexAt(const ObjModel* model, std::int32_t index)
{
    if (index <= 0 || static_cast<std::size_t>(index) >= model->vertices.size() / 3) return nullptr;
    return &model->vertices[3 * static_cast<std::size_t>(index)];
}

}  // namespace

void glmVecCross(const float* u, const float* v, float* out)
{
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

void glmVecUnit(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) v[0] = v[1] = v[2] = 0.0f;
}

float glmVecDot(const float* u, const float* v)
{
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

void glmTriangleNormals(ObjModel* model)
{
    const std::size_t count = model->triangles.size();
    model->facetNormalCount = static_cast<std::uint32_t>(count);
    assignZeroed(model->facetNormals, (count + 1) * 3);
    // Each triangle's normal is its own: runs of triangles on several threads.
    const unsigned pieces = static_cast<unsigned>(
        std::min<std::size_t>(parallel::piecesFor(count * sizeof(ObjTriangle)), std::max<std::size_t>(count, 1)));
    parallel::runPieces(pieces, [&](unsigned k) {
        const std::size_t end = k + 1 == pieces ? count : count / pieces * (k + 1);
        for (std::size_t i = count / pieces * k; i < end; ++i) {
            ObjTriangle& triangle = model->triangles[i];
            triangle.facetNormalIndex = static_cast<std::int32_t>(i + 1);
            const float* p0 = vertexAt(model, triangle.vertexIndices[0]);
            const float* p1 = vertexAt(model, triangle.vertexIndices[1]);
            const float* p2 = vertexAt(model, triangle.vertexIndices[2]);
            if (!p0 || !p1 || !p2) continue;
            const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const float v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            float* normal = &model->facetNormals[3 * (i + 1)];
            glmVecCross(u, v, normal);
            glmVecUnit(normal);
        }
    });
}

void glmVertexNormals(ObjModel* model, float angle)
{
    const float cosAngle = static_cast<float>(std::cos(angle * 3.14159265 / 180.0));
    const std::size_t triangleCount = model->triangles.size();
    const std::size_t vertexEntries = model->vertices.size() / 3;

    // Per vertex, a list of the corners that use it, newest first. Entry
    // 3 * t + k is corner k of triangle t; -1 ends a list.
    // (`next` is written for every corner that is linked, and only those are
    // read, so it needs no filling.)
    std::vector<std::int32_t> head(vertexEntries, -1);
    ZeroedVector<std::int32_t> next;
    assignZeroed(next, 3 * triangleCount);
    ZeroedVector<char> averaged;
    assignZeroed(averaged, 3 * triangleCount);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        ObjTriangle& triangle = model->triangles[t];
        for (int k = 0; k < 3; ++k) {
            triangle.normalIndices[k] = 0;  // entry 0: for corners without a vertex
            const std::int32_t v = triangle.vertexIndices[k];
            if (v <= 0 || static_cast<std::size_t>(v) >= vertexEntries) continue;
            const std::size_t e = 3 * t + static_cast<std::size_t>(k);
            next[e] = head[v];
            head[v] = static_cast<std::int32_t>(e);
        }
    }

    auto facetOf = [&](std::int32_t e) {
        const std::int32_t index = model->triangles[static_cast<std::size_t>(e) / 3].facetNormalIndex;
        static const float zero[3] = {0, 0, 0};
        if (index <= 0 || static_cast<std::size_t>(index) >= model->facetNormals.size() / 3) return zero;
        return static_cast<const float*>(&model->facetNormals[3 * static_cast<std::size_t>(index)]);
    };

    // The walks below go vertex by vertex, each vertex touching only its own
    // corners, so runs of vertices are walked on several threads at once;
    // each run's normals take the places the runs before it leave.
    const unsigned pieces = vertexEntries > 1
        ? static_cast<unsigned>(std::min<std::size_t>(
              parallel::piecesFor(triangleCount * sizeof(ObjTriangle)), vertexEntries - 1))
        : 1;
    std::vector<std::size_t> runStart(pieces + 1, vertexEntries);
    for (unsigned k = 0; k < pieces; ++k) runStart[k] = 1 + (vertexEntries - 1) / pieces * k;

    // First walk: which corners join their vertex's average, and so how many
    // normals there will be; the array is then allocated once at that size.
    std::vector<std::size_t> runNormals(pieces, 0);
    parallel::runPieces(pieces, [&](unsigned k) {
        std::size_t count = 0;
        for (std::size_t v = runStart[k]; v < runStart[k + 1]; ++v) {
            if (head[v] < 0) continue;
            // The reference is the newest face using the vertex; a face of zero
            // area has no direction, so the newest face with an area stands in,
            // and zero-area faces take part in no average.
            std::int32_t reference = head[v];
            while (reference >= 0 && isZero(facetOf(reference))) reference = next[reference];
            bool anyAveraged = false;
            for (std::int32_t e = head[v]; e >= 0; e = next[e]) {
                const float* facet = facetOf(e);
                const bool take = reference >= 0 && !isZero(facet) &&
                                  (e == reference || glmVecDot(facet, facetOf(reference)) > cosAngle);
                averaged[e] = take;
                anyAveraged = anyAveraged || take;
                if (!take) ++count;
            }
            if (anyAveraged) ++count;
        }
        runNormals[k] = count;
    });
    std::size_t normalTotal = 0;
    std::vector<std::size_t> runFirstNormal(pieces, 1);
    for (unsigned k = 0; k < pieces; ++k) {
        runFirstNormal[k] = normalTotal + 1;
        normalTotal += runNormals[k];
    }

    // Second walk: each vertex's averaged normal first, then its sharp
    // corners in list order.
    ZeroedFloats& normals = model->normals;
    assignZeroed(normals, (normalTotal + 1) * 3);
    std::vector<std::size_t> unused(pieces, 0);  // vertices without a triangle, by run
    parallel::runPieces(pieces, [&](unsigned k) {
        std::size_t nextNormal = runFirstNormal[k];
        auto pushNormal = [&](const float* n) {
            std::copy_n(n, 3, &normals[3 * nextNormal]);
            return static_cast<std::int32_t>(nextNormal++);
        };
        for (std::size_t v = runStart[k]; v < runStart[k + 1]; ++v) {
            if (head[v] < 0) {
                ++unused[k];
                continue;
            }
            float sum[3] = {0, 0, 0};
            bool anyAveraged = false;
            for (std::int32_t e = head[v]; e >= 0; e = next[e]) {
                if (!averaged[e]) continue;
                const float* facet = facetOf(e);
                sum[0] += facet[0];
                sum[1] += facet[1];
                sum[2] += facet[2];
                anyAveraged = true;
            }
            std::int32_t averagedIndex = 0;
            if (anyAveraged) {
                glmVecUnit(sum);
                averagedIndex = pushNormal(sum);
            }
            for (std::int32_t e = head[v]; e >= 0; e = next[e]) {
                // Each list entry is one corner, so a face naming the vertex
                // twice gives both of its corners a normal.
                ObjTriangle& triangle = model->triangles[static_cast<std::size_t>(e) / 3];
                triangle.normalIndices[e % 3] = averaged[e] ? averagedIndex : pushNormal(facetOf(e));
            }
        }
    });
    // Said once per such vertex, as a walk in order says it.
    for (std::size_t count : unused)
        for (std::size_t i = 0; i < count; ++i) std::fprintf(stderr, "glmVertexNormals(): vertex w/o a triangle\n");

    model->normalCount = static_cast<std::uint32_t>(normals.size() / 3 - 1);
}
