// Fills a scene with one mesh of triangles, as the STL, PLY and OFF readers
// read them: one shape under one grey "default" material entry, placed by
// one root node under the default (z up) base transform, units as given.
// Normals and colours are per element the reader adds; a corner without a
// normal is drawn with its facet normal.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "base/LoadOutcome.h"

class ErrorLog;
class SceneModel;
class SceneShape;

class MeshBuilder {
public:
    // Corner indices are ints: three corners a triangle.
    static constexpr std::int64_t kMaxTriangles = INT_MAX / 3;
    // The document's default entry.
    static constexpr float kDefaultGrey = 0.7f;

    // The model is emptied and named after the path; `log` (the model's)
    // takes the load's entries.
    MeshBuilder(SceneModel& model, ErrorLog& log, const std::string& path);

    // Reserves the arrays at these counts (each at most what the reader
    // checked against the file's size); a refusal when the triangles are
    // more than kMaxTriangles or the vertices more than INT_MAX.
    LoadOutcome allocate(std::int64_t vertices, std::int64_t normals, std::int64_t colors, std::int64_t triangles);
    SceneShape& shape() { return *shape_; }
    // Places the shape and counts its triangles; "No triangles found" in
    // the log for a mesh without one, as for a document.
    LoadOutcome finish();

    // "more than N triangles".
    static std::string tooManyTriangles();

private:
    SceneModel& model_;
    ErrorLog& log_;
    std::string path_;
    SceneShape* shape_ = nullptr;
    std::int64_t triangles_ = 0;
};
